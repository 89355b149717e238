// Single and double precision arithmetic, conversions and fused multiply-add;
// results are printed as bit patterns so they compare exactly.
#include "ppcprog.h"

// Prints the bit patterns of a Newton square root, a float polynomial sum and double-to-int
// conversions. seed is volatile so the conversions happen at run time and are not folded at
// compile time.
static volatile double seed = 1.25;

static unsigned bits_f(float f) {
  union { float f; unsigned u; } v = {f};
  return v.u;
}

__attribute__((noinline)) double newton_sqrt(double x) {
  double g = x > 1.0 ? x / 2.0 : 1.0;
  for (int i = 0; i < 20; ++i) g = 0.5 * (g + x / g);
  return g;
}

__attribute__((noinline)) float poly(float x) { return ((3.0f * x - 2.5f) * x + 0.75f) * x - 1.0f; }

int main(void) {
  double s = newton_sqrt(2.0);
  // On big-endian PowerPC, u[0] holds the sign, the exponent and the high mantissa bits.
  union { double d; unsigned u[2]; } v = {s};
  kw_puts("sqrt(2) ");
  kw_put_hex(v.u[0]);
  kw_puts(" ");
  kw_put_hex(v.u[1]);
  kw_puts("\n");

  float acc = 0.0f;
  for (int i = 0; i < 10; ++i) acc += poly((float)i * 0.1f);
  kw_puts("poly sum ");
  kw_put_hex(bits_f(acc));
  kw_puts("\n");

  double d = seed * 1000.0 + 0.5;
  // d is 1250.5, so the casts truncate toward zero to 1250 and -1250, and the exit code is 1250 %
  // 256 = 226.
  int truncated = (int)d;
  int negative = (int)(-d);
  kw_puts("to int ");
  kw_put_int(truncated);
  kw_puts(" ");
  kw_put_int(negative);
  kw_puts("\n");
  return truncated % 256;
}
