/* Exercises what plain integer code does not: indirect calls, 64-bit
   arithmetic through libgcc, single and double precision with fused
   multiply-add, conversions, FPSCR rounding modes, byte-reversed, string and
   reserved accesses, carries and record forms. Prints everything it computes. */
#include "ppcprog.h"

/* Runs a fixed series of computations and prints each result as a labelled hex line through put or
   put64: indirect calls, 64-bit integer operations, float and double arithmetic, conversions, the
   four FPSCR rounding modes, byte-reversed and string moves, a reserved update, carries and
   overflow-recording forms. Reading from the volatile arrays keeps the compiler from folding the
   arithmetic into constants. The rounding mode is global FPSCR state, changed inside the mode loop
   and reset to nearest before the integer tests. */
typedef unsigned u32;
typedef unsigned long long u64;

static void put(const char* label, unsigned v) {
  kw_puts(label);
  kw_puts(" ");
  kw_put_hex(v);
  kw_puts("\n");
}
static void put64(const char* label, u64 v) {
  kw_puts(label);
  kw_puts(" ");
  kw_put_hex((unsigned)(v >> 32));
  kw_put_hex((unsigned)v);
  kw_puts("\n");
}
static unsigned fbits(float f) {
  union { float f; unsigned u; } x = {f};
  return x.u;
}
static u64 dbits(double d) {
  union { double d; u64 u; } x = {d};
  return x.u;
}

static int add1(int x) { return x + 1; }
static int dbl(int x) { return x * 2; }
static int neg(int x) { return -x; }
static int (*const ops[3])(int) = {add1, dbl, neg};

static volatile float vf[6] = {1.1f, 3.3f, -2.5f, 1e-30f, 3.0e38f, 0.1f};
static volatile double vd[4] = {1.0 / 3.0, 2.718281828459045, -1e300, 7.5};
static volatile int vi[4] = {-7, 1000000007, -2147483647 - 1, 3};

/* mtfsfi 7,n writes n into the lowest FPSCR field, whose low two bits are the RN rounding control;
   any mode above 3 selects 3. */
static void set_rounding(int mode) {
  switch (mode) {
    case 0: __asm__ volatile("mtfsfi 7,0"); break;
    case 1: __asm__ volatile("mtfsfi 7,1"); break;
    case 2: __asm__ volatile("mtfsfi 7,2"); break;
    default: __asm__ volatile("mtfsfi 7,3"); break;
  }
}

int main(void) {
  int acc = 5;
  /* Masking the sign bit keeps the index in 0..2 after neg makes acc negative; for example, 5 % 3
     = 2 picks neg, so the first step gives -5. */
  for (int i = 0; i < 9; ++i) acc = ops[(acc & 0x7fffffff) % 3](acc) ^ i;
  put("indirect", (unsigned)acc);

  u64 a = 0x123456789abcdefull, b = 0xfedcba987654321ull;
  put64("mul64", a * b);
  put64("div64", a / 12345u);
  put64("mod64", b % 1000003u);
  long long sa = -(long long)a;
  put64("sdiv64", (u64)(sa / 777));
  put64("shift64", (a << 13) ^ (b >> 7) ^ (u64)(sa >> 21));

  for (int i = 0; i < 6; ++i) {
    float x = vf[i], y = vf[(i + 1) % 6];
    put("fadd", fbits(x + y));
    put("fmul", fbits(x * y));
    put("fdiv", fbits(x / y));
    put("fmadd", fbits(x * y + vf[(i + 2) % 6]));
    put("fmsub", fbits(x * y - vf[(i + 3) % 6]));
  }
  for (int i = 0; i < 4; ++i) {
    double x = vd[i], y = vd[(i + 1) % 4];
    put64("dadd", dbits(x + y));
    put64("dmul", dbits(x * y));
    put64("ddiv", dbits(x / y));
    put64("dmadd", dbits(x * y + vd[(i + 2) % 4]));
    put("d2f", fbits((float)(x * 1e-10)));
    put("d2i", (unsigned)(int)(x * 1000.0));
    put("i2d", (unsigned)(dbits((double)vi[i]) >> 32));
  }
  for (int mode = 0; mode < 4; ++mode) {
    set_rounding(mode);
    put("rn-fadd", fbits(vf[0] + vf[1]));
    put("rn-fdiv", fbits(vf[5] / vf[1]));
    put("rn-fmadd", fbits(vf[0] * vf[1] + vf[5]));
    put64("rn-ddiv", dbits(vd[0] / vd[3]));
    put64("rn-dmadd", dbits(vd[0] * vd[1] + vd[3]));
    int r;
    /* h is 7.5, 7.0, 6.5 and 6.0 across the modes, so fctiw meets a tie in mode 0, where it rounds
       to the even 8, and a half in mode 2, which rounds up to 7. */
    double h = vd[3] - 0.5 * mode;
    __asm__ volatile("fctiw %0,%1" : "=f"(h) : "f"(h));
    union { double d; unsigned w[2]; } cv = {h};
    r = (int)cv.w[1];
    put("rn-fctiw", (unsigned)r);
  }
  set_rounding(0);

  static unsigned words[4] = {0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff00};
  unsigned rev;
  /* Big-endian words read byte-reversed: lwbrx gives 0x88776655, lhbrx gives 0xaa99, and after
     stwbrx a plain read of words[3] gives 0x0df0feca. */
  __asm__ volatile("lwbrx %0,0,%1" : "=r"(rev) : "r"(&words[1]) : "memory");
  put("lwbrx", rev);
  unsigned short hrev;
  __asm__ volatile("lhbrx %0,0,%1" : "=r"(hrev) : "r"(&words[2]) : "memory");
  put("lhbrx", hrev);
  __asm__ volatile("stwbrx %0,0,%1" : : "r"(0xcafef00d), "r"(&words[3]) : "memory");
  put("stwbrx", words[3]);

  static char src[12] = "abcdefghijk", dst[12];
  __asm__ volatile("lswi 5,%0,11\n\tstswi 5,%1,11" : : "b"(src), "b"(dst) : "r5", "r6", "r7", "memory");
  kw_write(1, dst, 11);
  kw_puts("\n");

  unsigned old, ok;
  __asm__ volatile(
      "1: lwarx %0,0,%2\n\t"
      "addi 9,%0,5\n\t"
      "stwcx. 9,0,%2\n\t"
      "mfcr %1\n\t"
      "bne- 1b"
      : "=&r"(old), "=&r"(ok)
      : "r"(&words[0])
      : "r9", "cr0", "memory");
  put("lwarx", old);
  put("stwcx", words[0]);
  put("stwcx-cr", ok & 0xF0000000u);

  /* addic takes -1+1 to 0 with CA set, and adde then sums -1, -1 and the carry, giving 0xffffffff
     with CA set again, so the carry line prints 0xffffffff. */
  unsigned ca, r1, r2;
  __asm__ volatile(
      "li %0,-1\n\t"
      "addic %1,%0,1\n\t"
      "adde %2,%0,%0\n\t"
      "mfxer %0"
      : "=&r"(ca), "=&r"(r1), "=&r"(r2));
  put("carry", r1 ^ r2);
  put("xer", ca & 0xE0000000u);
  unsigned cr;
  /* m is INT_MIN, so doubling it wraps to 0 with OV and SO set, and CR0 records EQ plus the copied
     SO. */
  int m = vi[2];
  __asm__ volatile("addo. %1,%2,%2\n\tmfcr %0" : "=r"(cr), "=r"(r1) : "r"(m) : "cr0", "xer");
  put("addo.", cr & 0xF0000000u);
  __asm__ volatile("mcrxr 2\n\tmfcr %0" : "=r"(cr) : : "cr2");
  put("mcrxr", cr & 0x00F00000u);
  return acc & 0x7f;
}
