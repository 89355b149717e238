/* Freestanding stand-in for the runtime that csmith's programs include: the
   checksum, a small printf over the Linux write call, and "safe" arithmetic
   that returns the left operand wherever C leaves the result undefined. The
   exact fallbacks do not matter here: qemu and the recompiled code run the
   same PowerPC binary. Only for one-file test programs (defines memcpy). */
#ifndef KW_CSMITH_H
#define KW_CSMITH_H

#include <stdarg.h>
#include <stdint.h>

#include "ppcprog.h"

/* The copy runs forward one byte at a time. These functions are not static, which is why only one
   translation unit may include this header. */
void* memcpy(void* d, const void* s, unsigned long n) {
  unsigned char* dp = (unsigned char*)d;
  const unsigned char* sp = (const unsigned char*)s;
  while (n--) *dp++ = *sp++;
  return d;
}
void* memset(void* d, int c, unsigned long n) {
  unsigned char* dp = (unsigned char*)d;
  while (n--) *dp++ = (unsigned char)c;
  return d;
}
/* Bytes are compared as unsigned char, so a byte of 0x80 or above sorts after ASCII. */
int strcmp(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return (unsigned char)*a - (unsigned char)*b;
}

/* 24 bytes hold the 20 decimal digits of the largest 64-bit value. The do-while writes "0" for v
   == 0. The digit table covers radices up to 16. */
static void kw_out_u64(unsigned long long v, unsigned radix, int upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[24];
  int i = sizeof buf;
  do {
    buf[--i] = digits[v % radix];
    v /= radix;
  } while (v);
  kw_write(1, buf + i, sizeof buf - i);
}

/* Handles only the l length modifier and the d, i, u, x, X, s, c and % conversions, with no width
   or precision. An unknown conversion stops printing. It always returns 0. */
static int printf(const char* f, ...) {
  va_list ap;
  va_start(ap, f);
  for (; *f; ++f) {
    if (*f != '%') {
      kw_write(1, f, 1);
      continue;
    }
    int longs = 0;
    ++f;
    while (*f == 'l') ++longs, ++f;
    unsigned long long u;
    long long s;
    switch (*f) {
      case 'd':
      case 'i':
        /* Reads the argument at the width the number of l's calls for: int, long, or long long for
           two or more. */
        s = longs >= 2 ? va_arg(ap, long long) : longs ? va_arg(ap, long) : va_arg(ap, int);
        if (s < 0) {
          kw_write(1, "-", 1);
          /* Negating in unsigned arithmetic keeps the most negative value right. For
             -9223372036854775808, u becomes 2^63 and prints without overflow. */
          u = 0ull - (unsigned long long)s;
        } else {
          u = (unsigned long long)s;
        }
        kw_out_u64(u, 10, 0);
        break;
      case 'u':
      case 'x':
      case 'X':
        u = longs >= 2 ? va_arg(ap, unsigned long long) : longs ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
        /* Only X selects upper-case hex digits. */
        kw_out_u64(u, *f == 'u' ? 10 : 16, *f == 'X');
        break;
      case 's': kw_puts(va_arg(ap, const char*)); break;
      case 'c': {
        char c = (char)va_arg(ap, int);
        kw_write(1, &c, 1);
        break;
      }
      case '%': kw_write(1, "%", 1); break;
      default: va_end(ap); return 0;
    }
  }
  va_end(ap);
  return 0;
}

/* Empty until crc32_gentab fills it, which has to happen before any byte is hashed. */
static uint32_t crc32_tab[256];
/* The running state starts with all bits set. Every printed checksum is this state XORed with all
   ones. */
static uint32_t crc32_context = 0xFFFFFFFFUL;

static void crc32_gentab(void) {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t crc = i;
    /* Each entry is i put through eight shift-and-XOR steps, so that crc32_byte can process a
       whole byte with one table lookup. */
    for (int j = 8; j > 0; j--) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320UL : crc >> 1;
    crc32_tab[i] = crc;
  }
}
static void crc32_byte(uint8_t b) { crc32_context = ((crc32_context >> 8) & 0x00FFFFFF) ^ crc32_tab[(crc32_context ^ b) & 0xFF]; }
static void crc32_8bytes(uint64_t val) {
  /* Hashes the least significant byte first whatever the host's byte order, so qemu and the
     recompiled code see the same sequence of bytes. */
  for (int i = 0; i < 8; i++) crc32_byte((uint8_t)(val >> (i * 8)));
}
static void transparent_crc(uint64_t val, const char* vname, int flag) {
  crc32_8bytes(val);
  if (flag) printf("...checksum after hashing %s : %lX\n", vname, (unsigned long)(crc32_context ^ 0xFFFFFFFFUL));
}
static void transparent_crc_bytes(char* ptr, int nbytes, const char* vname, int flag) {
  /* char may be signed; the cast to uint8_t keeps the bit pattern of each byte. */
  for (int i = 0; i < nbytes; i++) crc32_byte((uint8_t)ptr[i]);
  if (flag) printf("...checksum after hashing %s : %lX\n", vname, (unsigned long)(crc32_context ^ 0xFFFFFFFFUL));
}
static void platform_main_begin(void) {}
/* The flag is ignored, and crc is printed as the caller passes it. */
static void platform_main_end(uint32_t crc, int flag) { printf("checksum = %X\n", (unsigned)crc); }

/* Types narrower than int are promoted before a shift, so their shift limit is 32. For int8_t, 8
   bits become 32, while int64_t keeps 64. */
#define KW_BITS_(T) (sizeof(T) * 8 < 32 ? 32 : (int)(sizeof(T) * 8))

/* Each case C leaves undefined returns a unchanged: overflow, division by zero, MIN / -1, and
   shifts of negative values or by out-of-range counts. */
#define KW_SIGNED_(T, MIN, MAX)                                                                                      \
  static T safe_unary_minus_func_##T##_s(T a) { return a == MIN ? a : (T)-a; }                                        \
  static T safe_add_func_##T##_s_s(T a, T b) { T r; return __builtin_add_overflow(a, b, &r) ? a : r; }                \
  static T safe_sub_func_##T##_s_s(T a, T b) { T r; return __builtin_sub_overflow(a, b, &r) ? a : r; }                \
  static T safe_mul_func_##T##_s_s(T a, T b) { T r; return __builtin_mul_overflow(a, b, &r) ? a : r; }                \
  static T safe_mod_func_##T##_s_s(T a, T b) { return (b == 0 || (a == MIN && b == -1)) ? a : (T)(a % b); }           \
  static T safe_div_func_##T##_s_s(T a, T b) { return (b == 0 || (a == MIN && b == -1)) ? a : (T)(a / b); }           \
  static T safe_lshift_func_##T##_s_s(T a, int b) {                                                                  \
    return (a < 0 || b < 0 || b >= KW_BITS_(T) || a > (MAX >> b)) ? a : (T)(a << b);                                  \
  }                                                                                                                   \
  static T safe_lshift_func_##T##_s_u(T a, unsigned b) {                                                             \
    return (a < 0 || b >= (unsigned)KW_BITS_(T) || a > (MAX >> b)) ? a : (T)(a << b);                                 \
  }                                                                                                                   \
  static T safe_rshift_func_##T##_s_s(T a, int b) { return (a < 0 || b < 0 || b >= KW_BITS_(T)) ? a : (T)(a >> b); } \
  static T safe_rshift_func_##T##_s_u(T a, unsigned b) { return (a < 0 || b >= (unsigned)KW_BITS_(T)) ? a : (T)(a >> b); }

/* The arithmetic is done in unsigned long long, where wraparound is defined, and then truncated
   back to T. For uint8_t, 200 + 100 = 300 becomes 44, and the unary minus of 1 becomes 255. */
#define KW_UNSIGNED_(T)                                                                                               \
  static T safe_unary_minus_func_##T##_u(T a) { return (T)(0u - (unsigned long long)a); }                             \
  static T safe_add_func_##T##_u_u(T a, T b) { return (T)((unsigned long long)a + b); }                               \
  static T safe_sub_func_##T##_u_u(T a, T b) { return (T)((unsigned long long)a - b); }                               \
  static T safe_mul_func_##T##_u_u(T a, T b) { return (T)((unsigned long long)a * b); }                               \
  static T safe_mod_func_##T##_u_u(T a, T b) { return b == 0 ? a : (T)(a % b); }                                      \
  static T safe_div_func_##T##_u_u(T a, T b) { return b == 0 ? a : (T)(a / b); }                                      \
  static T safe_lshift_func_##T##_u_s(T a, int b) { return (b < 0 || b >= KW_BITS_(T)) ? a : (T)((unsigned long long)a << b); } \
  static T safe_lshift_func_##T##_u_u(T a, unsigned b) { return b >= (unsigned)KW_BITS_(T) ? a : (T)((unsigned long long)a << b); } \
  static T safe_rshift_func_##T##_u_s(T a, int b) { return (b < 0 || b >= KW_BITS_(T)) ? a : (T)(a >> b); }          \
  static T safe_rshift_func_##T##_u_u(T a, unsigned b) { return b >= (unsigned)KW_BITS_(T) ? a : (T)(a >> b); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
/* Each line generates names such as safe_add_func_int32_t_s_s, which is the form the generated
   calls use. */
KW_SIGNED_(int8_t, INT8_MIN, INT8_MAX)
KW_SIGNED_(int16_t, INT16_MIN, INT16_MAX)
KW_SIGNED_(int32_t, INT32_MIN, INT32_MAX)
KW_SIGNED_(int64_t, INT64_MIN, INT64_MAX)
KW_UNSIGNED_(uint8_t)
KW_UNSIGNED_(uint16_t)
KW_UNSIGNED_(uint32_t)
KW_UNSIGNED_(uint64_t)
#pragma GCC diagnostic pop

#endif
