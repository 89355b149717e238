/* Hand-written instruction sequences that compilers rarely emit: accesses of
   different widths to the same bytes, multiple and string moves, condition
   register logic, XER moves, carry chains, shifts that set the carry, and
   arithmetic and conversions in every rounding mode. Prints every result. */
#include "ppcprog.h"

/* Runs five groups of hand-written PowerPC sequences in a fixed order and prints each result as a
   labelled hex word: mixed-width stores and loads over the same bytes, multiple and string moves,
   condition-register logic and XER-to-CR moves, carry and overflow chains with algebraic shifts,
   and floating operations under each rounding mode. The volatile seed words give the integer
   groups inputs the compiler cannot fold. Several blocks zero XER after using it, and
   rounding_modes restores round-to-nearest at its end. */
typedef unsigned u32;
typedef unsigned long long u64;

static void put(const char* label, u32 v) {
  kw_puts(label);
  kw_puts(" ");
  kw_put_hex(v);
  kw_puts("\n");
}

static volatile u32 seed[8] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210,
                               0xffffffff, 0x80000000, 0x7fffffff, 0x00000001};

/* Stores of one width followed by loads of another over the same bytes. */
static void overlapping(void) {
  static u32 buf[4];
  u32 r;
  /* sth puts 0x1234 in bytes 2-3, then stw overwrites bytes 0-3, so lhz from byte 2 must return
     0x7788 from the later, wider store. */
  __asm__ volatile(
      "addi 4,%1,2\n\t"
      "li 7,0x1234\n\t"
      "lis 5,0x5566\n\t"
      "ori 5,5,0x7788\n\t"
      "sth 7,0(4)\n\t"
      "stw 5,0(%1)\n\t"
      "lhz %0,0(4)"
      : "=&r"(r) : "b"(buf) : "r4", "r5", "r7", "memory");
  put("sth-stw-lhz", r);
  /* Bytes 4-7 go from 11 22 33 44 to 11 22 AB 44 and then FF FE AB 44, so lwz expects 0xfffeab44. */
  __asm__ volatile(
      "lis 5,0x1122\n\t"
      "ori 5,5,0x3344\n\t"
      "stw 5,4(%1)\n\t"
      "li 7,0xAB\n\t"
      "stb 7,6(%1)\n\t"
      "li 7,-2\n\t"
      "sth 7,4(%1)\n\t"
      "lwz %0,4(%1)"
      : "=&r"(r) : "b"(buf) : "r5", "r7", "memory");
  put("stw-stb-sth-lwz", r);
  double d;
  u32 hi, lo;
  __asm__ volatile(
      "lis 5,0x4009\n\t"
      "ori 5,5,0x21FB\n\t"
      "stw 5,8(%3)\n\t"
      "lis 5,0x5444\n\t"
      "ori 5,5,0x2D18\n\t"
      "stw 5,12(%3)\n\t"
      "lfd %0,8(%3)\n\t"
      "fadd %0,%0,%0\n\t"
      "stfd %0,8(%3)\n\t"
      "lwz %1,8(%3)\n\t"
      "lhz %2,14(%3)"
      : "=&f"(d), "=&r"(hi), "=&r"(lo) : "b"(buf) : "r5", "memory");
  put("stw-lfd-stfd-lwz", hi);
  put("stfd-lhz", lo);
  float f;
  /* stb replaces the top byte of 0x3FC00000 with 0x40; lfs and stfs carry the changed float to
     byte 4, so lbz reads 0x40. */
  __asm__ volatile(
      "lis 5,0x3FC0\n\t"
      "stw 5,0(%2)\n\t"
      "lfs %0,0(%2)\n\t"
      "li 5,0x40\n\t"
      "stb 5,0(%2)\n\t"
      "lfs %0,0(%2)\n\t"
      "stfs %0,4(%2)\n\t"
      "lbz %1,4(%2)"
      : "=&f"(f), "=&r"(r) : "b"(buf) : "r5", "memory");
  put("stb-lfs-stfs-lbz", r);
}

static void multiple_and_string(void) {
  static u32 src[5] = {0x10203040, 0x50607080, 0x90a0b0c0, 0xd0e0f000, 0x0badf00d};
  static u32 dst[5];
  u32 sum;
  /* lmw fills r27-r31 from src and stmw stores them after three of them change; sum =
     (0x10203040+0x50607080) + (0xd0e0f000-0x0badf00d) = 0x25b3b0b3 after wrapping. */
  __asm__ volatile(
      "lmw 27,0(%1)\n\t"
      "add 27,27,28\n\t"
      "xor 29,29,30\n\t"
      "subf 31,31,30\n\t"
      "stmw 27,0(%2)\n\t"
      "add %0,27,31"
      : "=&r"(sum) : "b"(src), "b"(dst) : "r27", "r28", "r29", "r30", "r31", "memory");
  for (int i = 0; i < 5; ++i) put("stmw", dst[i]);
  put("lmw", sum);

  static char text[24] = "the quick brown fox!!!";
  static char out[24];
  /* The lswx address is text plus r8=3, so r5-r7 get text bytes 3..12 and stswx writes them to
     out+3, which is the range kw_write prints. */
  u32 w5, w6, w7;
  /* lswx/stswx move XER[25:31] bytes; 10 bytes fill r5, r6 and half of r7. */
  __asm__ volatile(
      "li 8,10\n\t"
      "mtxer 8\n\t"
      "li 8,3\n\t"
      "lswx 5,%3,8\n\t"
      "mr %0,5\n\t"
      "mr %1,6\n\t"
      "mr %2,7\n\t"
      "stswx 5,%4,8\n\t"
      "li 8,0\n\t"
      "mtxer 8"
      : "=&r"(w5), "=&r"(w6), "=&r"(w7) : "b"(text), "b"(out) : "r5", "r6", "r7", "r8", "xer", "memory");
  put("lswx-r5", w5);
  put("lswx-r6", w6);
  put("lswx-r7", w7);
  kw_write(1, out + 3, 10);
  kw_puts("\n");
  /* lswi wraps from r31 to r0... avoided; r9..r11 with a 7-byte count. */
  __asm__ volatile(
      "lswi 9,%3,7\n\t"
      "mr %0,9\n\t"
      "mr %1,10\n\t"
      "li 11,0\n\t"
      "stswi 9,%4,5\n\t"
      "mr %2,11"
      : "=&r"(w5), "=&r"(w6), "=&r"(w7) : "b"(text + 4), "b"(out) : "r9", "r10", "r11", "memory");
  /* lswi from text+4 loads seven bytes, four into r9 and three into r10 with its low byte zeroed;
     stswi then stores the first five to out. */
  put("lswi-r9", w5);
  put("lswi-r10", w6);
  kw_write(1, out, 5);
  kw_puts("\n");
}

static void condition_register(void) {
  /* seed[0]^seed[2] is 0xffffffff, so every source bit is set: crand, cror, creqv and crorc set
     their targets, and the other four clear theirs. No op reads a bit another one writes. */
  u32 cr, in = seed[0] ^ seed[2];
  __asm__ volatile(
      "mtcrf 0xFF,%1\n\t"
      "crand 0,1,2\n\t"
      "cror 5,6,7\n\t"
      "crxor 9,10,11\n\t"
      "crnand 12,13,14\n\t"
      "crnor 16,17,18\n\t"
      "creqv 20,21,22\n\t"
      "crandc 24,25,26\n\t"
      "crorc 28,29,30\n\t"
      "mfcr %0"
      : "=&r"(cr) : "r"(in) : "cr0", "cr1", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7");
  put("cr-logic", cr);
  __asm__ volatile(
      "mtcrf 0x81,%1\n\t"
      "mcrf 3,0\n\t"
      "mcrf 6,7\n\t"
      "crset 9\n\t"
      "crclr 31\n\t"
      "mfcr %0"
      : "=&r"(cr) : "r"(seed[1]) : "cr0", "cr1", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7");
  put("mcrf", cr);
  /* As signed, -1 > INT_MIN sets CR1[GT], bit 5, so cror sets bit 0 and the first ori is skipped.
     crnot sets the clear CR1[LT], so bc 4,4 falls through and taken gets bit 2 before CR fields
     0-2 are ORed in. */
  u32 a = seed[4], b = seed[5], taken = 0;
  __asm__ volatile(
      "cmpw 1,%1,%2\n\t"
      "cmplw 2,%1,%2\n\t"
      "cror 0,5,10\n\t"
      "bc 12,0,1f\n\t"
      "ori %0,%0,1\n"
      "1: crnot 4,4\n\t"
      "bc 4,4,2f\n\t"
      "ori %0,%0,2\n"
      "2: mfcr 9\n\t"
      "rlwinm 9,9,0,0,11\n\t"
      "or %0,%0,9"
      : "+r"(taken) : "r"(a), "r"(b) : "r9", "cr0", "cr1", "cr2");
  put("cr-branch", taken);
  u32 xer, cr2;
  /* mcrxr copies SO, OV and CA into a CR field and clears them in XER, so mfxer sees them cleared;
     the masked CR value is 0x00A00E00. */
  __asm__ volatile(
      "lis 8,0xE000\n\t"
      "mtxer 8\n\t"
      "mcrxr 5\n\t"
      "mfxer %0\n\t"
      "lis 8,0xA000\n\t"
      "mtxer 8\n\t"
      "mcrxr 2\n\t"
      "mfcr %1"
      : "=&r"(xer), "=&r"(cr2) : : "r8", "xer", "cr2", "cr5");
  put("mcrxr-xer", xer);
  put("mcrxr-cr", cr2 & 0x00F00F00u);
  /* A record form with XER[SO] set copies SO into CR0. */
  __asm__ volatile(
      "lis 8,0x8000\n\t"
      "mtxer 8\n\t"
      "and. 8,%1,%1\n\t"
      "mfcr %0\n\t"
      "li 8,0\n\t"
      "mtxer 8"
      : "=&r"(cr) : "r"(seed[5]) : "r8", "xer", "cr0");
  put("so-record", cr & 0xF0000000u);
}

static void carries(void) {
  /* 128-bit addition and subtraction through the carry. */
  u32 r0, r1, r2, r3;
  /* Low words are added first: 0xffffffff+1 gives 0 with a carry, then 0x7fffffff+0xfedcba98+1
     gives 0x7edcba98 with a carry, and so on up the words. */
  __asm__ volatile(
      "addc %0,%4,%8\n\t"
      "adde %1,%5,%9\n\t"
      "adde %2,%6,%10\n\t"
      "adde %3,%7,%11"
      : "=&r"(r0), "=&r"(r1), "=&r"(r2), "=&r"(r3)
      : "r"(seed[4]), "r"(seed[6]), "r"(seed[1]), "r"(seed[0]),
        "r"(seed[7]), "r"(seed[2]), "r"(seed[6]), "r"(seed[3])
      : "xer");
  put("add128-0", r0);
  put("add128-1", r1);
  put("add128-2", r2);
  put("add128-3", r3);
  /* subfc computes %4-%8 and clears CA on a borrow, which each subfe then takes from the next
     word; the low word is 1-0xffffffff = 2 with CA clear. */
  __asm__ volatile(
      "subfc %0,%8,%4\n\t"
      "subfe %1,%9,%5\n\t"
      "subfe %2,%10,%6\n\t"
      "subfe %3,%11,%7"
      : "=&r"(r0), "=&r"(r1), "=&r"(r2), "=&r"(r3)
      : "r"(seed[7]), "r"(seed[5]), "r"(seed[3]), "r"(seed[2]),
        "r"(seed[4]), "r"(seed[1]), "r"(seed[0]), "r"(seed[6])
      : "xer");
  put("sub128-0", r0);
  put("sub128-1", r1);
  put("sub128-2", r2);
  put("sub128-3", r3);
  u32 xer;
  /* Each op consumes the CA left by the one before: addze gives 0x80000000, addme 0, subfze
     0xffffffff and subfme 0xfffffffe. subfic then overwrites r1 with 100-0x80000000 = 0x80000064. */
  __asm__ volatile(
      "addic %0,%5,1\n\t"
      "addze %1,%6\n\t"
      "addme %2,%7\n\t"
      "subfze %3,%7\n\t"
      "subfme %0,%0\n\t"
      "subfic %1,%1,100\n\t"
      "mfxer %4"
      : "=&r"(r0), "=&r"(r1), "=&r"(r2), "=&r"(r3), "=&r"(xer)
      : "r"(seed[4]), "r"(seed[6]), "r"(seed[7])
      : "xer");
  put("addze", r1);
  put("addme", r2);
  put("subfze", r3);
  put("subfme", r0);
  put("carry-xer", xer & 0xE0000000u);
  /* Overflow: addo, subfo, mullwo, divwo set OV and the sticky SO. */
  u32 ov1, ov2;
  /* XER is cleared between the two readings that ov2 ORs; at divwo r8 still holds 0, so it divides
     by zero. */
  __asm__ volatile(
      "li 8,0\n\t"
      "mtxer 8\n\t"
      "addo %0,%2,%2\n\t"
      "mfxer %1\n\t"
      "mtxer 8\n\t"
      "mullwo. %0,%3,%3\n\t"
      "divwo 8,%2,8\n\t"
      "mfxer 8\n\t"
      "or %1,%1,8\n\t"
      "li 8,0\n\t"
      "mtxer 8"
      : "=&r"(ov1), "=&r"(ov2) : "r"(seed[6]), "r"(seed[0]) : "r8", "xer", "cr0");
  put("ov-result", ov1);
  put("ov-xer", ov2 & 0xE0000000u);
  /* Algebraic shifts set CA when a negative value loses one bits. */
  u32 s1, s2, s3, x1, x2, x3;
  /* srawi 4 drops nonzero bits of a negative word, so CA is set; a sraw amount of 40 yields all
     sign bits, also with CA; a positive 0x7fffffff gives 0 with CA clear, so shift-ca expects 3. */
  __asm__ volatile(
      "srawi %0,%6,4\n\t"
      "mfxer %3\n\t"
      "sraw %1,%6,%7\n\t"
      "mfxer %4\n\t"
      "srawi %2,%8,31\n\t"
      "mfxer %5"
      : "=&r"(s1), "=&r"(s2), "=&r"(s3), "=&r"(x1), "=&r"(x2), "=&r"(x3)
      : "r"(seed[2]), "r"(40), "r"(seed[6])
      : "xer");
  put("srawi", s1);
  put("sraw-40", s2);
  put("srawi-pos", s3);
  put("shift-ca", (x1 >> 29 & 1) | (x2 >> 28 & 2) | (x3 >> 27 & 4));
}

static volatile double dv[4] = {1.0 / 3.0, -0.7, 1e-310, 123456789.75};
static volatile float fv[3] = {16777217.0f, 0.1f, -3.3f};

static void rounding_modes(void) {
  for (u32 mode = 0; mode < 4; ++mode) {
    u32 hi, lo, fs;
    double a = dv[0], b = dv[1], big = dv[3], r;
    double t;
    switch (mode) {
      /* FPSCR bits 30 and 31 are the RN bits, so each case writes the loop index into the rounding
         mode. */
      case 0: __asm__ volatile("mtfsb0 30\n\tmtfsb0 31"); break;
      case 1: __asm__ volatile("mtfsb0 30\n\tmtfsb1 31"); break;
      case 2: __asm__ volatile("mtfsb1 30\n\tmtfsb0 31"); break;
      default: __asm__ volatile("mtfsb1 30\n\tmtfsb1 31"); break;
    }
    __asm__ volatile("fdiv %0,%1,%2" : "=f"(r) : "f"(a), "f"(b));
    union { double d; u32 w[2]; } u = {r};
    hi = u.w[0];
    lo = u.w[1];
    put("fdiv-hi", hi);
    put("fdiv-lo", lo);
    __asm__ volatile("fadds %0,%1,%2" : "=f"(r) : "f"(a), "f"(b));
    union { float f; u32 w; } s = {(float)r};
    put("fadds", s.w);
    __asm__ volatile("frsp %0,%1" : "=f"(r) : "f"(big));
    s.f = (float)r;
    put("frsp", s.w);
    __asm__ volatile("fmuls %0,%1,%2" : "=f"(r) : "f"(a), "f"((double)fv[2]));
    s.f = (float)r;
    put("fmuls", s.w);
    /* -123456789.75 converts to -123456790 in modes 0 and 3 and to -123456789 in modes 1 and 2;
       fctiwz always truncates to -123456789. */
    __asm__ volatile("fctiw %0,%1" : "=f"(t) : "f"(-big));
    u.d = t;
    put("fctiw", u.w[1]);
    __asm__ volatile("fctiwz %0,%1" : "=f"(t) : "f"(-big));
    u.d = t;
    put("fctiwz", u.w[1]);
    /* mffs returns the FPSCR in the low word, so w[1]&3 is RN and equals mode. */
    __asm__ volatile("mffs %0" : "=f"(t));
    u.d = t;
    put("mffs-rn", u.w[1] & 3);
    fs = u.w[1];
    (void)fs;
  }
  __asm__ volatile("mtfsfi 7,0");
}

int main(void) {
  overlapping();
  multiple_and_string();
  condition_register();
  carries();
  rounding_modes();
  return 0;
}
