// A dense switch that the compiler turns into a table of absolute addresses
// dispatched through bctr, plus a sparse one that becomes compare chains.
#include "ppcprog.h"

__attribute__((noinline)) int dense(int op, int x) {
  switch (op) {
    case 0: return x + 1;
    case 1: return x * 3;
    case 2: return x - 7;
    case 3: return x << 2;
    case 4: return x ^ 0x55;
    case 5: return x / 3;
    case 6: return x | 9;
    case 7: return -x;
    default: return 1000 + op;
  }
}

__attribute__((noinline)) int sparse(int key) {
  switch (key) {
    case 3: return 30;
    case 100: return 1;
    case 4096: return 2;
    case -5: return 3;
    default: return 0;
  }
}

int main(void) {
  int sum = 0;
  for (int op = -1; op <= 9; ++op) {
    int r = dense(op, 21);
    kw_put_int(op);
    kw_puts(" -> ");
    kw_put_int(r);
    kw_puts("\n");
    sum += r;
  }
  sum += sparse(3) + sparse(100) + sparse(4096) + sparse(-5) + sparse(7);
  kw_puts("sum ");
  kw_put_int(sum);
  kw_puts("\n");
  return sum & 0xff;
}
