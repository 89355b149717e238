// Floating-point and paired-single instructions of the runtime (included by
// ppc/recomp.h). Results are exact to the architecture in round-to-nearest:
// single-precision results are rounded once from the exact value (through
// round-to-odd when a double intermediate could round twice), fused forms go
// through a fused multiply-add, and NaNs propagate in the PowerPC order (frA, frB, frC)
// with the PowerPC default NaN. Other FPSCR rounding modes take an
// out-of-line path that runs the operation in that host rounding mode.
//
// On Windows the fused double-precision forms in a directed rounding mode
// round to nearest: mingw's fma ignores the host rounding mode.
//
// FPSCR keeps its control bits and what the FPSCR instructions and compares
// write; arithmetic does not raise the sticky exception bits or set FPRF.
#pragma once

// The compiler's builtins instead of <cmath>, which would cost every
// generated source 25 MB and a sixth of a second to parse.

namespace ppc {
namespace fp {

inline u64 bits(double d) {
  u64 b;
  std::memcpy(&b, &d, 8);
  return b;
}
inline double from_bits(u64 b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}
inline bool is_nan(double d) { return d != d; }

// lfs: single to double per the architecture, bit-exact for NaNs (no quieting).
inline double from_single_bits(u32 w) {
  u32 exp = (w >> 23) & 0xFF;
  u64 top = u64(w & 0xC0000000u) << 32;
  u64 low = u64(w & 0x3FFFFFFFu) << 29;
  if (exp > 0 && exp < 255) {
    u64 mid = (w & 0x40000000u) ? 0 : (u64(7) << 59);
    return from_bits(top | mid | low);
  }
  if (exp == 255 || (w & 0x7FFFFFFFu) == 0) {
    u64 mid = (w & 0x40000000u) ? (u64(7) << 59) : 0;
    return from_bits(top | mid | low);
  }
  // Denormal single: exact in double.
  double v = __builtin_ldexp(double(w & 0x7FFFFFu), -149);
  return (w & 0x80000000u) ? -v : v;
}

// stfs: double to single per the architecture (bits taken, not rounded).
inline u32 to_single_bits(double d) {
  u64 b = bits(d);
  u32 exp = u32(b >> 52) & 0x7FF;
  if (exp > 896 || (b & 0x7FFFFFFFFFFFFFFFull) == 0 || exp == 0x7FF) {
    return u32((b >> 32) & 0xC0000000u) | u32((b >> 29) & 0x3FFFFFFFu);
  }
  // Denormalise into the single format, truncating.
  u32 sign = u32(b >> 32) & 0x80000000u;
  if (exp < 874) return sign;
  u64 frac = (b & 0xFFFFFFFFFFFFFull) | (u64(1) << 52);
  u32 shift = 897 - exp;  // 1..23 places below the smallest normal exponent
  return sign | u32((frac >> (29 + shift)) & 0x7FFFFF);
}

inline bool is_single(double x) { return double(float(x)) == x; }
inline double round_single(double x) { return double(float(x)); }

inline double quiet(double nan) { return from_bits(bits(nan) | 0x0008000000000000ull); }
inline constexpr u64 kDefaultNan = 0x7FF8000000000000ull;

// The NaN the architecture gives when the host result is a NaN.
inline double nan_result(double a, double b, double c) {
  if (is_nan(a)) return quiet(a);
  if (is_nan(b)) return quiet(b);
  if (is_nan(c)) return quiet(c);
  return from_bits(kDefaultNan);
}
inline double nan_single(double a, double b, double c) {
  return from_single_bits(to_single_bits(nan_result(a, b, c)));
}

enum Kind : u32 { kAdd, kSub, kMul, kDiv, kMadd, kMsub, kNmadd, kNmsub, kRes, kRsqrte, kRound };

// The operation in the guest's rounding mode (out of line, runtime.cpp).
double slow_op(const Context& ctx, Kind kind, double a, double b, double c, bool single);
// The single result when r, the double result in round-to-nearest, lies on a
// midpoint between two floats or below the normal floats (runtime.cpp).
double near_single(const Context& ctx, Kind kind, double a, double b, double c, double r);

inline bool nearest(const Context& ctx) { return (ctx.fpscr & 3) == 0; }

// Double precision: a op b, or a*c op b for the fused forms.
inline double dop(const Context& ctx, Kind k, double a, double b, double c) {
  if (!nearest(ctx)) [[unlikely]]
    return slow_op(ctx, k, a, b, c, false);
  double r;
  switch (k) {
    case kAdd: r = a + b; break;
    case kSub: r = a - b; break;
    case kMul: r = a * c; break;
    case kDiv: r = a / b; break;
    case kMadd: r = __builtin_fma(a, c, b); break;
    case kMsub: r = __builtin_fma(a, c, -b); break;
    case kNmadd: r = -__builtin_fma(a, c, b); break;
    case kNmsub: r = -__builtin_fma(a, c, -b); break;
    case kRes: r = 1.0 / b; break;
    default: r = 1.0 / __builtin_sqrt(b); break;
  }
  if (is_nan(r)) [[unlikely]]
    r = k == kMul ? nan_result(a, c, b) : nan_result(a, b, c);
  return r;
}

// Single precision, rounded once from the exact result. r is the exact
// result rounded to double; rounding r again to single gives the same float
// unless r sits on a midpoint between two floats (or below the smallest
// normal float, where the midpoints lie lower), so only then does the result
// go out of line, where it is still rounded directly when r is exact.
inline double sop(const Context& ctx, Kind k, double a, double b, double c) {
  if (!nearest(ctx)) [[unlikely]]
    return slow_op(ctx, k, a, b, c, true);
  double r;
  switch (k) {
    case kAdd: r = a + b; break;
    case kSub: r = a - b; break;
    case kMul: r = a * c; break;
    case kDiv: r = a / b; break;
    case kRes: r = 1.0 / b; break;
    case kRsqrte: r = 1.0 / __builtin_sqrt(b); break;
    default: {
      // The product of two singles is exact in double.
      if (!(is_single(a) && is_single(c))) [[unlikely]]
        return slow_op(ctx, k, a, b, c, true);
      double p = a * c;
      r = (k == kMadd || k == kNmadd) ? p + b : p - b;
      break;
    }
  }
  if (is_nan(r)) [[unlikely]]
    return k == kMul ? nan_single(a, c, b) : nan_single(a, b, c);
  if (k != kRes && k != kRsqrte) {
    u64 rb = bits(r);
    if ((rb & 0x1FFFFFFFu) == 0x10000000u || u32((rb >> 52) & 0x7FF) - 1 < 896u) [[unlikely]]
      return near_single(ctx, k, a, b, c, r);
  }
  double s = round_single(r);
  return (k == kNmadd || k == kNmsub) ? -s : s;
}

inline void record(Context& ctx, u32 rc) {
  if (rc) op::detail::set_cr_field(ctx, 1, ctx.fpscr >> 28);
}

// Compare: FL FG FE FU into the CR field and FPCC.
inline void compare(Context& ctx, u32 crf, double a, double b) {
  u32 c = (is_nan(a) || is_nan(b)) ? 1 : a < b ? 8 : a > b ? 4 : 2;
  op::detail::set_cr_field(ctx, crf, c);
  ctx.fpscr = (ctx.fpscr & ~0xF000u) | (c << 12);
}

// FEX and VX are summaries of the other bits.
inline void update_summary(Context& ctx) {
  u32 f = ctx.fpscr & ~0x60000000u;
  if (f & 0x01F80700u) f |= 0x20000000u;
  u32 enabled = ((f & 0x20000000u) && (f & 0x80)) || ((f >> 25) & (f >> 3) & 0xF);
  if (enabled) f |= 0x40000000u;
  ctx.fpscr = f;
}

// Saturating; a NaN gives the most negative word.
inline s32 to_int32(double x, u32 mode) {
  double t;
  switch (mode & 3) {
    case 0: t = __builtin_nearbyint(x); break;
    case 1: t = x; break;  // the conversion below truncates
    case 2: t = __builtin_ceil(x); break;
    default: t = __builtin_floor(x); break;
  }
  if (t >= 2147483648.0) return 0x7FFFFFFF;
  if (!(t > -2147483649.0)) return s32(0x80000000u);
  return s32(t);
}

// Quantized paired-single loads and stores (GQR types 0 float, 4 u8, 5 u16,
// 6 s8, 7 s16; the scale is a signed 6-bit power of two).
inline unsigned quant_size(u32 type) { return (type == 4 || type == 6) ? 1 : (type == 5 || type == 7) ? 2 : 4; }
inline s32 quant_scale(u32 s) { return s32(s << 26) >> 26; }

template <Mem K>
inline double quant_load(u8* base, u32 ea, u32 type, s32 scale) {
  switch (type) {
    case 4: return __builtin_ldexp(double(read<K, u8>(base, ea)), -scale);
    case 5: return round_single(__builtin_ldexp(double(read<K, u16>(base, ea)), -scale));
    case 6: return __builtin_ldexp(double(s8(read<K, u8>(base, ea))), -scale);
    case 7: return round_single(__builtin_ldexp(double(s16(read<K, u16>(base, ea))), -scale));
    default: return from_single_bits(read<K, u32>(base, ea));
  }
}

// Integer types saturate; the scaled value is truncated toward zero.
inline s32 quant_int(double v, s32 scale, s32 lo, s32 hi) {
  double x = __builtin_ldexp(v, scale);
  if (is_nan(x)) return 0;
  if (x <= double(lo)) return lo;
  if (x >= double(hi)) return hi;
  return s32(x);
}

template <Mem K>
inline void quant_store(u8* base, u32 ea, double v, u32 type, s32 scale) {
  switch (type) {
    case 4: write<K, u8>(base, ea, u8(quant_int(v, scale, 0, 255))); break;
    case 5: write<K, u16>(base, ea, u16(quant_int(v, scale, 0, 65535))); break;
    case 6: write<K, u8>(base, ea, u8(quant_int(v, scale, -128, 127))); break;
    case 7: write<K, u16>(base, ea, u16(quant_int(v, scale, -32768, 32767))); break;
    default: write<K, u32>(base, ea, to_single_bits(v)); break;
  }
}

template <Mem K>
inline void psq_load(Context& ctx, u8* base, u32 frd, u32 ea, u32 w, u32 gqr_index) {
  u32 gqr = ctx.spr[kSprGqr0 + (gqr_index & 7)];
  u32 type = (gqr >> 16) & 7;
  s32 scale = quant_scale(gqr >> 24);
  double p0 = quant_load<K>(base, ea, type, scale);
  double p1 = w ? 1.0 : quant_load<K>(base, ea + quant_size(type), type, scale);
  ctx.fpr[frd].ps0 = p0;
  ctx.fpr[frd].ps1 = p1;
}

template <Mem K>
inline void psq_store(Context& ctx, u8* base, u32 frs, u32 ea, u32 w, u32 gqr_index) {
  u32 gqr = ctx.spr[kSprGqr0 + (gqr_index & 7)];
  u32 type = gqr & 7;
  s32 scale = quant_scale(gqr >> 8);
  quant_store<K>(base, ea, ctx.fpr[frs].ps0, type, scale);
  if (!w) quant_store<K>(base, ea + quant_size(type), ctx.fpr[frs].ps1, type, scale);
}

}  // namespace fp

namespace op {

// ---------------------------------------------------------------------------
// Floating-point loads and stores.

#define PPC_FLOAD_OP_(name, body)                                                          \
  PPC_MEM_OP_(name, Context& ctx, u8* base, u32 frd, u32 ra, s32 d) {                      \
    u32 ea = detail::ea_d(ctx, ra, d);                                                     \
    body;                                                                                  \
  }                                                                                        \
  PPC_MEM_OP_(name##u, Context& ctx, u8* base, u32 frd, u32 ra, s32 d) {                   \
    u32 ea = ctx.gpr[ra] + u32(d);                                                         \
    body;                                                                                  \
    ctx.gpr[ra] = ea;                                                                      \
  }                                                                                        \
  PPC_MEM_OP_(name##x, Context& ctx, u8* base, u32 frd, u32 ra, u32 rb) {                  \
    u32 ea = detail::ea_x(ctx, ra, rb);                                                    \
    body;                                                                                  \
  }                                                                                        \
  PPC_MEM_OP_(name##ux, Context& ctx, u8* base, u32 frd, u32 ra, u32 rb) {                 \
    u32 ea = ctx.gpr[ra] + ctx.gpr[rb];                                                    \
    body;                                                                                  \
    ctx.gpr[ra] = ea;                                                                      \
  }
// lfs fills both paired-single slots; lfd only ps0.
PPC_FLOAD_OP_(lfs, {
  double v = fp::from_single_bits(read<K, u32>(base, ea));
  ctx.fpr[frd].ps0 = v;
  ctx.fpr[frd].ps1 = v;
})
PPC_FLOAD_OP_(lfd, (ctx.fpr[frd].ps0 = fp::from_bits(read<K, u64>(base, ea))))
PPC_FLOAD_OP_(stfs, (write<K, u32>(base, ea, fp::to_single_bits(ctx.fpr[frd].ps0))))
PPC_FLOAD_OP_(stfd, (write<K, u64>(base, ea, fp::bits(ctx.fpr[frd].ps0))))
#undef PPC_FLOAD_OP_

PPC_MEM_OP_(stfiwx, Context& ctx, u8* base, u32 frs, u32 ra, u32 rb) {
  write<K, u32>(base, detail::ea_x(ctx, ra, rb), u32(fp::bits(ctx.fpr[frs].ps0)));
}

// Quantized loads and stores.
PPC_MEM_OP_(psq_l, Context& ctx, u8* base, u32 frd, u32 ra, s32 d, u32 w, u32 i) {
  fp::psq_load<K>(ctx, base, frd, detail::ea_d(ctx, ra, d), w, i);
}
PPC_MEM_OP_(psq_lu, Context& ctx, u8* base, u32 frd, u32 ra, s32 d, u32 w, u32 i) {
  u32 ea = ctx.gpr[ra] + u32(d);
  fp::psq_load<K>(ctx, base, frd, ea, w, i);
  ctx.gpr[ra] = ea;
}
PPC_MEM_OP_(psq_lx, Context& ctx, u8* base, u32 frd, u32 ra, u32 rb, u32 w, u32 i) {
  fp::psq_load<K>(ctx, base, frd, detail::ea_x(ctx, ra, rb), w, i);
}
PPC_MEM_OP_(psq_lux, Context& ctx, u8* base, u32 frd, u32 ra, u32 rb, u32 w, u32 i) {
  u32 ea = ctx.gpr[ra] + ctx.gpr[rb];
  fp::psq_load<K>(ctx, base, frd, ea, w, i);
  ctx.gpr[ra] = ea;
}
PPC_MEM_OP_(psq_st, Context& ctx, u8* base, u32 frs, u32 ra, s32 d, u32 w, u32 i) {
  fp::psq_store<K>(ctx, base, frs, detail::ea_d(ctx, ra, d), w, i);
}
PPC_MEM_OP_(psq_stu, Context& ctx, u8* base, u32 frs, u32 ra, s32 d, u32 w, u32 i) {
  u32 ea = ctx.gpr[ra] + u32(d);
  fp::psq_store<K>(ctx, base, frs, ea, w, i);
  ctx.gpr[ra] = ea;
}
PPC_MEM_OP_(psq_stx, Context& ctx, u8* base, u32 frs, u32 ra, u32 rb, u32 w, u32 i) {
  fp::psq_store<K>(ctx, base, frs, detail::ea_x(ctx, ra, rb), w, i);
}
PPC_MEM_OP_(psq_stux, Context& ctx, u8* base, u32 frs, u32 ra, u32 rb, u32 w, u32 i) {
  u32 ea = ctx.gpr[ra] + ctx.gpr[rb];
  fp::psq_store<K>(ctx, base, frs, ea, w, i);
  ctx.gpr[ra] = ea;
}

// ---------------------------------------------------------------------------
// Floating-point arithmetic. Double forms write ps0 only; single forms write
// the rounded result into both slots.

#define PPC_FAB_OP_(name, kind, single)                                              \
  inline void name(Context& ctx, u32 d, u32 a, u32 b, u32 rc) {                     \
    double x = ctx.fpr[a].ps0, y = ctx.fpr[b].ps0;                                  \
    if (single) {                                                                   \
      double r = fp::sop(ctx, fp::kind, x, y, 0);                                   \
      ctx.fpr[d].ps0 = r;                                                           \
      ctx.fpr[d].ps1 = r;                                                           \
    } else {                                                                        \
      ctx.fpr[d].ps0 = fp::dop(ctx, fp::kind, x, y, 0);                             \
    }                                                                               \
    fp::record(ctx, rc);                                                            \
  }
PPC_FAB_OP_(fadd, kAdd, false)
PPC_FAB_OP_(fsub, kSub, false)
PPC_FAB_OP_(fdiv, kDiv, false)
PPC_FAB_OP_(fadds, kAdd, true)
PPC_FAB_OP_(fsubs, kSub, true)
PPC_FAB_OP_(fdivs, kDiv, true)
#undef PPC_FAB_OP_

inline void fmul(Context& ctx, u32 d, u32 a, u32 c, u32 rc) {
  ctx.fpr[d].ps0 = fp::dop(ctx, fp::kMul, ctx.fpr[a].ps0, 0, ctx.fpr[c].ps0);
  fp::record(ctx, rc);
}
inline void fmuls(Context& ctx, u32 d, u32 a, u32 c, u32 rc) {
  double r = fp::sop(ctx, fp::kMul, ctx.fpr[a].ps0, 0, ctx.fpr[c].ps0);
  ctx.fpr[d].ps0 = r;
  ctx.fpr[d].ps1 = r;
  fp::record(ctx, rc);
}

#define PPC_FABC_OP_(name, kind, single)                                                 \
  inline void name(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {                  \
    double x = ctx.fpr[a].ps0, y = ctx.fpr[b].ps0, z = ctx.fpr[c].ps0;                  \
    if (single) {                                                                       \
      double r = fp::sop(ctx, fp::kind, x, y, z);                                       \
      ctx.fpr[d].ps0 = r;                                                               \
      ctx.fpr[d].ps1 = r;                                                               \
    } else {                                                                            \
      ctx.fpr[d].ps0 = fp::dop(ctx, fp::kind, x, y, z);                                 \
    }                                                                                   \
    fp::record(ctx, rc);                                                                \
  }
PPC_FABC_OP_(fmadd, kMadd, false)
PPC_FABC_OP_(fmsub, kMsub, false)
PPC_FABC_OP_(fnmadd, kNmadd, false)
PPC_FABC_OP_(fnmsub, kNmsub, false)
PPC_FABC_OP_(fmadds, kMadd, true)
PPC_FABC_OP_(fmsubs, kMsub, true)
PPC_FABC_OP_(fnmadds, kNmadd, true)
PPC_FABC_OP_(fnmsubs, kNmsub, true)
#undef PPC_FABC_OP_

// Estimates: exact values, well within the architecture's 1/4096 (fres) and
// 1/32 (frsqrte) bounds.
inline void fres(Context& ctx, u32 d, u32 b, u32 rc) {
  double r = fp::sop(ctx, fp::kRes, 0, ctx.fpr[b].ps0, 0);
  ctx.fpr[d].ps0 = r;
  ctx.fpr[d].ps1 = r;
  fp::record(ctx, rc);
}
inline void frsqrte(Context& ctx, u32 d, u32 b, u32 rc) {
  ctx.fpr[d].ps0 = fp::dop(ctx, fp::kRsqrte, 0, ctx.fpr[b].ps0, 0);
  fp::record(ctx, rc);
}

inline void fsel(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  double x = ctx.fpr[a].ps0;
  ctx.fpr[d].ps0 = x >= 0.0 ? ctx.fpr[c].ps0 : ctx.fpr[b].ps0;
  fp::record(ctx, rc);
}

#define PPC_FBITS_OP_(name, expr)                                  \
  inline void name(Context& ctx, u32 d, u32 b, u32 rc) {          \
    u64 v = fp::bits(ctx.fpr[b].ps0);                             \
    ctx.fpr[d].ps0 = fp::from_bits(expr);                         \
    fp::record(ctx, rc);                                          \
  }
PPC_FBITS_OP_(fmr, v)
PPC_FBITS_OP_(fneg, v ^ 0x8000000000000000ull)
PPC_FBITS_OP_(fabs_, v & 0x7FFFFFFFFFFFFFFFull)
PPC_FBITS_OP_(fnabs, v | 0x8000000000000000ull)
#undef PPC_FBITS_OP_

// frsp rounds into both slots.
inline void frsp(Context& ctx, u32 d, u32 b, u32 rc) {
  double x = ctx.fpr[b].ps0;
  double r;
  if (fp::is_nan(x)) r = fp::nan_single(x, 0, 0);
  else if (fp::nearest(ctx)) r = fp::round_single(x);
  else r = fp::slow_op(ctx, fp::kRound, x, 0, 0, true);
  ctx.fpr[d].ps0 = r;
  ctx.fpr[d].ps1 = r;
  fp::record(ctx, rc);
}

// The integer goes into the low word; the high word is what the Gekko leaves.
inline void fctiw(Context& ctx, u32 d, u32 b, u32 rc) {
  ctx.fpr[d].ps0 = fp::from_bits(0xFFF8000000000000ull | u32(fp::to_int32(ctx.fpr[b].ps0, ctx.fpscr)));
  fp::record(ctx, rc);
}
inline void fctiwz(Context& ctx, u32 d, u32 b, u32 rc) {
  ctx.fpr[d].ps0 = fp::from_bits(0xFFF8000000000000ull | u32(fp::to_int32(ctx.fpr[b].ps0, 1)));
  fp::record(ctx, rc);
}

inline void fcmpu(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps0, ctx.fpr[b].ps0); }
inline void fcmpo(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps0, ctx.fpr[b].ps0); }

// ---------------------------------------------------------------------------
// FPSCR.

inline void mffs(Context& ctx, u32 d, u32 rc) {
  ctx.fpr[d].ps0 = fp::from_bits(0xFFF8000000000000ull | ctx.fpscr);
  fp::record(ctx, rc);
}
inline void mtfsf(Context& ctx, u32 fm, u32 b, u32 rc) {
  u32 m = 0;
  for (u32 i = 0; i < 8; ++i)
    if (fm & (0x80u >> i)) m |= 0xF0000000u >> (4 * i);
  ctx.fpscr = (ctx.fpscr & ~m) | (u32(fp::bits(ctx.fpr[b].ps0)) & m);
  fp::update_summary(ctx);
  fp::record(ctx, rc);
}
inline void mtfsfi(Context& ctx, u32 crf, u32 imm, u32 rc) {
  u32 shift = 28 - 4 * (crf & 7);
  ctx.fpscr = (ctx.fpscr & ~(0xFu << shift)) | ((imm & 0xF) << shift);
  fp::update_summary(ctx);
  fp::record(ctx, rc);
}
// Exception bits: FX, OX..XX, VXSNAN..VXVC, VXSOFT..VXCVI.
inline constexpr u32 kFpscrExceptions = 0x9FF80700u;
inline void mtfsb1(Context& ctx, u32 bit, u32 rc) {
  u32 m = 0x80000000u >> (bit & 31);
  if ((m & kFpscrExceptions & ~0x80000000u) && !(ctx.fpscr & m)) ctx.fpscr |= 0x80000000u;
  ctx.fpscr |= m;
  fp::update_summary(ctx);
  fp::record(ctx, rc);
}
inline void mtfsb0(Context& ctx, u32 bit, u32 rc) {
  ctx.fpscr &= ~(0x80000000u >> (bit & 31));
  fp::update_summary(ctx);
  fp::record(ctx, rc);
}
inline void mcrfs(Context& ctx, u32 crfd, u32 crfs) {
  u32 shift = 28 - 4 * (crfs & 7);
  detail::set_cr_field(ctx, crfd, (ctx.fpscr >> shift) & 0xF);
  ctx.fpscr &= ~((0xFu << shift) & kFpscrExceptions);
  fp::update_summary(ctx);
}

// ---------------------------------------------------------------------------
// Paired singles: both slots, each rounded to single.

#define PPC_PS_AB_OP_(name, kind)                                                    \
  inline void name(Context& ctx, u32 d, u32 a, u32 b, u32 rc) {                     \
    PairedSingle x = ctx.fpr[a], y = ctx.fpr[b];                                    \
    ctx.fpr[d].ps0 = fp::sop(ctx, fp::kind, x.ps0, y.ps0, 0);                       \
    ctx.fpr[d].ps1 = fp::sop(ctx, fp::kind, x.ps1, y.ps1, 0);                       \
    fp::record(ctx, rc);                                                            \
  }
PPC_PS_AB_OP_(ps_add, kAdd)
PPC_PS_AB_OP_(ps_sub, kSub)
PPC_PS_AB_OP_(ps_div, kDiv)
#undef PPC_PS_AB_OP_

// c0 and c1 select which slot of frC multiplies each slot (-1: the same slot).
namespace detail {
inline void ps_mul_any(Context& ctx, u32 d, u32 a, u32 c, int c0, int c1, u32 rc) {
  PairedSingle x = ctx.fpr[a], z = ctx.fpr[c];
  double m0 = c0 == 1 ? z.ps1 : z.ps0;
  double m1 = c1 == 0 ? z.ps0 : z.ps1;
  ctx.fpr[d].ps0 = fp::sop(ctx, fp::kMul, x.ps0, 0, m0);
  ctx.fpr[d].ps1 = fp::sop(ctx, fp::kMul, x.ps1, 0, m1);
  fp::record(ctx, rc);
}
inline void ps_fma_any(Context& ctx, fp::Kind k, u32 d, u32 a, u32 c, u32 b, int c0, int c1, u32 rc) {
  PairedSingle x = ctx.fpr[a], y = ctx.fpr[b], z = ctx.fpr[c];
  double m0 = c0 == 1 ? z.ps1 : z.ps0;
  double m1 = c1 == 0 ? z.ps0 : z.ps1;
  ctx.fpr[d].ps0 = fp::sop(ctx, k, x.ps0, y.ps0, m0);
  ctx.fpr[d].ps1 = fp::sop(ctx, k, x.ps1, y.ps1, m1);
  fp::record(ctx, rc);
}
}  // namespace detail

inline void ps_mul(Context& ctx, u32 d, u32 a, u32 c, u32 rc) { detail::ps_mul_any(ctx, d, a, c, 0, 1, rc); }
inline void ps_muls0(Context& ctx, u32 d, u32 a, u32 c, u32 rc) { detail::ps_mul_any(ctx, d, a, c, 0, 0, rc); }
inline void ps_muls1(Context& ctx, u32 d, u32 a, u32 c, u32 rc) { detail::ps_mul_any(ctx, d, a, c, 1, 1, rc); }
inline void ps_madd(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kMadd, d, a, c, b, 0, 1, rc);
}
inline void ps_msub(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kMsub, d, a, c, b, 0, 1, rc);
}
inline void ps_nmadd(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kNmadd, d, a, c, b, 0, 1, rc);
}
inline void ps_nmsub(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kNmsub, d, a, c, b, 0, 1, rc);
}
inline void ps_madds0(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kMadd, d, a, c, b, 0, 0, rc);
}
inline void ps_madds1(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  detail::ps_fma_any(ctx, fp::kMadd, d, a, c, b, 1, 1, rc);
}

inline void ps_sum0(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  double s = fp::sop(ctx, fp::kAdd, ctx.fpr[a].ps0, ctx.fpr[b].ps1, 0);
  double keep = ctx.fpr[c].ps1;
  ctx.fpr[d].ps0 = s;
  ctx.fpr[d].ps1 = keep;
  fp::record(ctx, rc);
}
inline void ps_sum1(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  double s = fp::sop(ctx, fp::kAdd, ctx.fpr[a].ps0, ctx.fpr[b].ps1, 0);
  double keep = ctx.fpr[c].ps0;
  ctx.fpr[d].ps0 = keep;
  ctx.fpr[d].ps1 = s;
  fp::record(ctx, rc);
}
inline void ps_sel(Context& ctx, u32 d, u32 a, u32 c, u32 b, u32 rc) {
  PairedSingle x = ctx.fpr[a], y = ctx.fpr[b], z = ctx.fpr[c];
  ctx.fpr[d].ps0 = x.ps0 >= 0.0 ? z.ps0 : y.ps0;
  ctx.fpr[d].ps1 = x.ps1 >= 0.0 ? z.ps1 : y.ps1;
  fp::record(ctx, rc);
}
inline void ps_res(Context& ctx, u32 d, u32 b, u32 rc) {
  PairedSingle y = ctx.fpr[b];
  ctx.fpr[d].ps0 = fp::sop(ctx, fp::kRes, 0, y.ps0, 0);
  ctx.fpr[d].ps1 = fp::sop(ctx, fp::kRes, 0, y.ps1, 0);
  fp::record(ctx, rc);
}
inline void ps_rsqrte(Context& ctx, u32 d, u32 b, u32 rc) {
  PairedSingle y = ctx.fpr[b];
  ctx.fpr[d].ps0 = fp::sop(ctx, fp::kRsqrte, 0, y.ps0, 0);
  ctx.fpr[d].ps1 = fp::sop(ctx, fp::kRsqrte, 0, y.ps1, 0);
  fp::record(ctx, rc);
}

#define PPC_PS_BITS_OP_(name, expr)                                              \
  inline void name(Context& ctx, u32 d, u32 b, u32 rc) {                        \
    u64 v0 = fp::bits(ctx.fpr[b].ps0), v1 = fp::bits(ctx.fpr[b].ps1);          \
    u64 v = v0;                                                                 \
    ctx.fpr[d].ps0 = fp::from_bits(expr);                                       \
    v = v1;                                                                     \
    ctx.fpr[d].ps1 = fp::from_bits(expr);                                       \
    fp::record(ctx, rc);                                                        \
  }
PPC_PS_BITS_OP_(ps_mr, v)
PPC_PS_BITS_OP_(ps_neg, v ^ 0x8000000000000000ull)
PPC_PS_BITS_OP_(ps_abs, v & 0x7FFFFFFFFFFFFFFFull)
PPC_PS_BITS_OP_(ps_nabs, v | 0x8000000000000000ull)
#undef PPC_PS_BITS_OP_

#define PPC_PS_MERGE_OP_(name, sa, sb)                                 \
  inline void name(Context& ctx, u32 d, u32 a, u32 b, u32 rc) {       \
    double x = ctx.fpr[a].sa, y = ctx.fpr[b].sb;                      \
    ctx.fpr[d].ps0 = x;                                               \
    ctx.fpr[d].ps1 = y;                                               \
    fp::record(ctx, rc);                                              \
  }
PPC_PS_MERGE_OP_(ps_merge00, ps0, ps0)
PPC_PS_MERGE_OP_(ps_merge01, ps0, ps1)
PPC_PS_MERGE_OP_(ps_merge10, ps1, ps0)
PPC_PS_MERGE_OP_(ps_merge11, ps1, ps1)
#undef PPC_PS_MERGE_OP_

inline void ps_cmpu0(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps0, ctx.fpr[b].ps0); }
inline void ps_cmpo0(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps0, ctx.fpr[b].ps0); }
inline void ps_cmpu1(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps1, ctx.fpr[b].ps1); }
inline void ps_cmpo1(Context& ctx, u32 crf, u32 a, u32 b) { fp::compare(ctx, crf, ctx.fpr[a].ps1, ctx.fpr[b].ps1); }

}  // namespace op
}  // namespace ppc
