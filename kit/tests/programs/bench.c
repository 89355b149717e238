/* A compute-bound workload for run-speed comparisons, built for the PowerPC
   and natively from the same source: integer hashing, small calls, a switch
   over a jump table, array traffic and a single-precision filter. Prints one
   checksum line per part. KW_ROUNDS scales the run (default: several seconds
   natively). */
#include "bench_io.h"

#ifndef KW_ROUNDS
#define KW_ROUNDS 400
#endif

#define N 4096
static unsigned data[N];
static unsigned work[N];
static float signal[N];
static float filtered[N];

static void put_hex(const char* label, unsigned v) {
  char buf[9];
  unsigned n = 0;
  while (label[n]) ++n;
  kw_write(1, label, n);
  kw_write(1, " ", 1);
  for (int i = 0; i < 8; ++i) buf[i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  buf[8] = '\n';
  kw_write(1, buf, 9);
}

static unsigned hash(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

/* Small calls the compiler may not inline. */
__attribute__((noinline)) static unsigned mix2(unsigned a, unsigned b) { return (a ^ (b << 7)) + (b >> 3); }
__attribute__((noinline)) static unsigned step(unsigned a, int k) { return k & 1 ? mix2(a, (unsigned)k) : a + (unsigned)k; }
__attribute__((noinline)) static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

/* A dense switch: a jump table in both builds. */
__attribute__((noinline)) static unsigned interpret(const unsigned* code, int n, unsigned acc) {
  for (int pc = 0; pc < n; ++pc) {
    unsigned op = code[pc];
    switch (op & 15) {
      case 0: acc += op >> 4; break;
      case 1: acc -= op >> 8; break;
      case 2: acc ^= op; break;
      case 3: acc = acc * 33 + 1; break;
      case 4: acc = (acc << 3) | (acc >> 29); break;
      case 5: acc += (unsigned)clampi((int)(op >> 4) - 50000, -1000, 1000); break;
      case 6: acc = ~acc; break;
      case 7: acc += acc >> 5; break;
      case 8: acc = step(acc, (int)(op >> 28)); break;
      case 9: acc ^= acc >> 11; break;
      case 10: acc = acc * 0x9e3779b1u; break;
      case 11: acc -= op; break;
      case 12: acc += 0x1234567u; break;
      case 13: acc = (acc >> 1) ^ (-(acc & 1) & 0xedb88320u); break;
      case 14: acc |= op & 0xff; break;
      default: acc &= 0xfffffffeu | (op >> 31); break;
    }
  }
  return acc;
}

/* Array traffic: a shell sort and a prefix sum with a stride. */
static void sort(unsigned* a, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i) {
      unsigned t = a[i];
      int j = i;
      for (; j >= gap && a[j - gap] > t; j -= gap) a[j] = a[j - gap];
      a[j] = t;
    }
}

/* Single precision: a biquad low-pass and a 5-tap smoothing filter. */
static unsigned filter(int round) {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  const float b0 = 0.0675f, b1 = 0.135f, b2 = 0.0675f, a1 = -1.143f, a2 = 0.4128f;
  for (int i = 0; i < N; ++i) {
    float x = signal[i];
    float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    filtered[i] = y;
  }
  unsigned sum = 0;
  for (int i = 2; i < N - 2; ++i) {
    float s = 0.1f * filtered[i - 2] + 0.2f * filtered[i - 1] + 0.4f * filtered[i] + 0.2f * filtered[i + 1] +
              0.1f * filtered[i + 2];
    sum = sum * 3 + (unsigned)(int)(s * 64.0f);
  }
  return sum + (unsigned)round;
}

int main(void) {
  unsigned h = 0, calls = 0, vm = 0, arr = 0, flt = 0;
  for (int i = 0; i < N; ++i) signal[i] = (float)((int)(hash((unsigned)i) & 1023) - 512) * (1.0f / 512.0f);
  for (int round = 0; round < KW_ROUNDS; ++round) {
    for (int i = 0; i < N; ++i) data[i] = hash((unsigned)(i + round * N));
    for (int i = 0; i < N; i += 16) h = h * 31 + data[i];

    unsigned c = (unsigned)round;
    for (int i = 0; i < N; ++i) c = step(c, i) + mix2(c, data[i]);
    calls += c;

    vm = interpret(data, N, vm);

    if (round % 8 == 0) {
      for (int i = 0; i < N; ++i) work[i] = data[i] >> 8;
      sort(work, N);
      for (int i = 64; i < N; ++i) work[i] += work[i - 64];
      arr = arr * 7 + work[N - 1] + work[N / 2];
    }

    if (round % 2 == 0) flt = flt * 5 + filter(round);
  }
  put_hex("hash", h);
  put_hex("calls", calls);
  put_hex("switch", vm);
  put_hex("arrays", arr);
  put_hex("filter", flt);
  return 0;
}
