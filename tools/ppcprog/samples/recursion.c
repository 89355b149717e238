// Recursion through the stack and the link register: Fibonacci, Ackermann,
// and two mutually recursive functions.
#include "ppcprog.h"

// Prints fib(20) = 6765, ack(2, 3) = 9 and is_even(37) = 0, each computed through nested calls
// that must preserve their return addresses. The exit code is fib(10) + ack(2, 3) = 55 + 9 = 64.
__attribute__((noinline)) unsigned fib(unsigned n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

__attribute__((noinline)) unsigned ack(unsigned m, unsigned n) {
  if (m == 0) return n + 1;
  if (n == 0) return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}

__attribute__((noinline)) int is_odd(unsigned n);
__attribute__((noinline)) int is_even(unsigned n) { return n == 0 ? 1 : is_odd(n - 1); }
__attribute__((noinline)) int is_odd(unsigned n) { return n == 0 ? 0 : is_even(n - 1); }

int main(void) {
  kw_puts("fib(20) = ");
  kw_put_uint(fib(20));
  kw_puts("\nack(2, 3) = ");
  kw_put_uint(ack(2, 3));
  kw_puts("\nis_even(37) = ");
  kw_put_int(is_even(37));
  kw_puts("\n");
  return (int)(fib(10) + ack(2, 3));
}
