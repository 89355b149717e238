/* A compute-bound workload for run-speed comparisons: integer hashing over an
   array, a sort, a small matrix product in single precision and a recursive
   function. Prints one checksum line. */
#include "bench_io.h"

#define N 4096
static unsigned data[N];
static float ma[32][32], mb[32][32], mc[32][32];

static unsigned hash(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

static void sort(unsigned* a, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i) {
      unsigned t = a[i];
      int j = i;
      for (; j >= gap && a[j - gap] > t; j -= gap) a[j] = a[j - gap];
      a[j] = t;
    }
}

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static void put_hex(unsigned v) {
  char buf[9];
  for (int i = 0; i < 8; ++i) buf[i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  buf[8] = '\n';
  kw_write(1, buf, 9);
}

int main(void) {
  unsigned sum = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < N; ++i) data[i] = hash((unsigned)(i + round * N));
    sort(data, N);
    for (int i = 0; i < N; i += 64) sum = sum * 31 + data[i];
  }
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      ma[i][j] = (float)((i * 7 + j) % 13) * 0.25f;
      mb[i][j] = (float)((i + j * 3) % 11) * 0.5f;
    }
  for (int rep = 0; rep < 60; ++rep)
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        float acc = 0;
        for (int k = 0; k < 32; ++k) acc += ma[i][k] * mb[k][j];
        mc[i][j] = acc + mc[i][j] * 0.001f;
      }
  for (int i = 0; i < 32; ++i) sum += (unsigned)(mc[i][i] * 16.0f);
  sum += (unsigned)fib(27);
  put_hex(sum);
  return 0;
}
