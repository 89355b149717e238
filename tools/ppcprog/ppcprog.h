// Freestanding helpers for the PowerPC test programs: Linux system calls
// (r0 = number, r3..r5 = arguments, "sc") and small output routines.
#pragma once

// Linux system calls and output routines for PowerPC test programs that run without a C library.
// kw_syscall3 binds the call number to r0 and the arguments to r3–r5, traps with sc and returns
// r3, listing the other registers the kernel may change as clobbered. kw_write and kw_exit use
// calls 4 and 1, and the number printers build their digits in a stack buffer and write them in
// one call.
static inline long kw_syscall3(long n, long a, long b, long c) {
  register long r0 __asm__("r0") = n;
  register long r3 __asm__("r3") = a;
  register long r4 __asm__("r4") = b;
  register long r5 __asm__("r5") = c;
  __asm__ volatile("sc"
                   : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5)
                   :
                   : "memory", "cr0", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "ctr", "xer");
  return r3;
}

static inline long kw_write(int fd, const void* buf, unsigned long len) {
  return kw_syscall3(4, fd, (long)buf, (long)len);
}

static inline void kw_exit(int code) {
  kw_syscall3(1, code, 0, 0);
  // Spins if the exit call returns, so this function never returns.
  for (;;) {
  }
}

static inline unsigned long kw_strlen(const char* s) {
  unsigned long n = 0;
  while (s[n]) ++n;
  return n;
}

static inline void kw_puts(const char* s) { kw_write(1, s, kw_strlen(s)); }

static inline void kw_put_uint(unsigned v) {
  char buf[12];
  int i = sizeof buf;
  do {
    buf[--i] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  kw_write(1, buf + i, sizeof buf - i);
}

static inline void kw_put_int(int v) {
  if (v < 0) {
    kw_write(1, "-", 1);
    // Negating in unsigned arithmetic gives the magnitude even for INT_MIN: -2147483648 prints as
    // 2147483648.
    kw_put_uint(0u - (unsigned)v);
  } else {
    kw_put_uint((unsigned)v);
  }
}

static inline void kw_put_hex(unsigned v) {
  static const char digits[] = "0123456789abcdef";
  char buf[10] = {'0', 'x'};
  for (int i = 0; i < 8; ++i) buf[2 + i] = digits[(v >> (28 - 4 * i)) & 15];
  kw_write(1, buf, sizeof buf);
}
