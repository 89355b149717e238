// Nested and counted loops over global data: a sieve, a bubble sort and a
// checksum, with the results printed.
#include "ppcprog.h"

#define N 200
static unsigned char composite[N];
static int values[16] = {9, -3, 14, 0, 7, 7, -20, 31, 2, 5, -1, 18, 11, 4, 6, 3};

int main(void) {
  int primes = 0;
  for (int i = 2; i < N; ++i) {
    if (composite[i]) continue;
    ++primes;
    for (int j = i * i; j < N; j += i) composite[j] = 1;
  }
  kw_puts("primes below 200: ");
  kw_put_int(primes);
  kw_puts("\n");

  for (int i = 0; i < 16; ++i)
    for (int j = 0; j + 1 < 16 - i; ++j)
      if (values[j] > values[j + 1]) {
        int t = values[j];
        values[j] = values[j + 1];
        values[j + 1] = t;
      }
  unsigned hash = 2166136261u;
  for (int i = 0; i < 16; ++i) {
    kw_put_int(values[i]);
    kw_puts(i == 15 ? "\n" : " ");
    hash = (hash ^ (unsigned)values[i]) * 16777619u;
  }
  int k = 0;
  do {
    hash = (hash << 5) | (hash >> 27);
  } while (++k < 7);
  kw_puts("hash ");
  kw_put_hex(hash);
  kw_puts("\n");
  return primes;
}
