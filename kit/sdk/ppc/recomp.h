// Runtime for recompiled Gekko code: the guest context, guest memory access,
// dispatch, hooks and one ::ppc::op function per instruction. The generated
// sources include this header and ppc/module.h and nothing else.
//
// Integer ops and RAM accesses are inline so that the generated code compiles
// down to plain host instructions; anything rare (device memory, checked
// addresses, non-default rounding, traps) goes out of line into runtime.cpp.
#pragma once

// Every generated source parses these: only the cheap C headers, with the
// compiler's builtins for atomics and maths.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ppc {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

// Memory class of a load or store, as the recompiler proved it.
enum class Mem : u8 { Ram, Mmio, GatherPipe, Checked };

// One floating-point register: ps0 is the FPR of the architecture, ps1 the
// second paired-single slot.
struct PairedSingle {
  double ps0;
  double ps1;
};

// Special-purpose register numbers the runtime gives meaning to.
enum Spr : u32 {
  kSprXer = 1,
  kSprLr = 8,
  kSprCtr = 9,
  kSprDec = 22,
  kSprSrr0 = 26,
  kSprSrr1 = 27,
  kSprTbl = 268,
  kSprTbu = 269,
  kSprGqr0 = 912,
  kSprHid2 = 920,
};

struct Context {
  u32 gpr[32];
  u32 lr;
  u32 ctr;
  u32 cr;  // CR0 in the top four bits, as mfcr gives it
  u8 xer_so;
  u8 xer_ov;
  u8 xer_ca;
  u8 xer_bc;  // XER byte count (bits 0-6) for lswx/stswx
  u32 fpscr;
  PairedSingle fpr[32];
  u32 msr;
  u32 sr[16];
  u32 spr[1024];  // every other SPR by number: GQRs, HID2, SRR0/1, SPRGs...
  u32 reserve_addr;
  bool reserved;
  // Set by code that unwinds several guest frames at once (context switches);
  // calls to functions configured as such return when it is set.
  bool exception_return;
};

using GuestFunctionType = void(Context& ctx, u8* base);
using GuestFunction = GuestFunctionType*;

// Hooks the game (or a test) may replace. Every member has a working default.
struct Hooks {
  void (*syscall)(Context& ctx, u8* base, u32 address);
  void (*rfi)(Context& ctx, u8* base, u32 address);
  void (*trap)(Context& ctx, u8* base, u32 address);
  // Pending interrupts (see request_interrupt) are delivered through this one.
  void (*interrupt)(Context& ctx, u8* base);
  // Device registers outside RAM; the defaults keep a plain register file.
  u32 (*mmio_read)(u32 address, unsigned size);
  void (*mmio_write)(u32 address, u32 value, unsigned size);
  // Every write to the gather pipe, as the big-endian bytes written.
  void (*gather_pipe)(const u8* bytes, unsigned size);
  // Entry of every generated function when tracing is compiled in.
  void (*trace)(Context& ctx, u32 address);
};
extern Hooks g_hooks;

[[noreturn]] void fatal(const char* message);
[[noreturn]] void fatalf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Dispatch through the loaded module's function index.
void call(Context& ctx, u8* base, u32 target);
// A dynamic jump without link. Back to our own caller with the stack as it
// came is a return; anything else goes to the function at target. Inline so
// that the remaining call has few enough arguments to stay a sibling call on
// every ABI (Win64 passes a fifth argument on the stack).
void jump_to(Context& ctx, u8* base, u32 target);
inline void jump(Context& ctx, u8* base, u32 target, u32 entry_lr, u32 entry_sp) {
  if (target == (entry_lr & ~3u) && ctx.gpr[1] == entry_sp) return;
  jump_to(ctx, base, target);
}
// The function that starts at address, or null.
GuestFunction find_function(u32 address);

// MSR[EE]: external interrupts enabled.
inline constexpr u32 kMsrEe = 0x8000u;

// Asks the running guest to take an interrupt at its next backward branch
// with MSR[EE] set. The request stays pending until it is taken.
void request_interrupt();
void deliver_interrupts(Context& ctx, u8* base);
namespace detail {
// A relaxed atomic flag from the compiler's builtins: <atomic> alone would
// cost every generated source a third of a second and 45 MB to parse.
class Flag {
 public:
  bool load() const { return __atomic_load_n(&value_, __ATOMIC_RELAXED); }
  void store(bool v) { __atomic_store_n(&value_, v, __ATOMIC_RELAXED); }
  bool exchange(bool v) { return __atomic_exchange_n(&value_, v, __ATOMIC_RELAXED); }

 private:
  bool value_ = false;
};
extern Flag g_interrupt_pending;
}  // namespace detail
inline void check_interrupts(Context& ctx, u8* base) {
  if (detail::g_interrupt_pending.load() && (ctx.msr & kMsrEe)) [[unlikely]]
    deliver_interrupts(ctx, base);
}

// The Linux user-mode calls that qemu-ppc serves, for test programs: r0 = 4
// write(r3 descriptor, r4 buffer, r5 length) and r0 = 1 exit(r3). Anything else
// answers ENOSYS. Install it with g_hooks.syscall = ppc::linux_user_syscall.
void linux_user_syscall(Context& ctx, u8* base, u32 address);

// ---------------------------------------------------------------------------
// Branch conditions.

inline bool cr_bit(const Context& ctx, u32 bit) { return (ctx.cr >> (31 - (bit & 31))) & 1; }

// The condition register as mfcr gives it. Tests and tools go through these,
// so the representation in Context can change without them.
inline u32 cr(const Context& ctx) { return ctx.cr; }
inline void set_cr(Context& ctx, u32 v) { ctx.cr = v; }

// bc and bclr: decrements CTR unless BO says not to.
inline bool bc_cond(Context& ctx, u32 bo, u32 bi) {
  bool ctr_ok = true;
  if (!(bo & 0x04)) {
    ctx.ctr -= 1;
    ctr_ok = (ctx.ctr != 0) != bool(bo & 0x02);
  }
  bool cond_ok = (bo & 0x10) || cr_bit(ctx, bi) == bool(bo & 0x08);
  return ctr_ok && cond_ok;
}

// bcctr never touches CTR.
inline bool bcctr_cond(Context& ctx, u32 bo, u32 bi) {
  return (bo & 0x10) || cr_bit(ctx, bi) == bool(bo & 0x08);
}

// ---------------------------------------------------------------------------
// Guest memory: base + address for RAM, its uncached mirror and the locked
// cache (the runtime maps all three there); everything else out of line.

namespace detail {
inline u16 bswap(u16 v) { return __builtin_bswap16(v); }
inline u32 bswap(u32 v) { return __builtin_bswap32(v); }
inline u64 bswap(u64 v) { return __builtin_bswap64(v); }

// Every guest access goes through one element type, char8_t, whatever its
// width: accesses of different widths to the same bytes then alias each other
// under any aliasing rules, while char8_t (unlike char and u8) does not alias
// the context's registers, so a guest store does not force them to be
// reloaded. GCC and Clang merge the byte sequences below into single wide
// loads and stores with a byte swap.
using GuestByte = char8_t;

template <typename T>
inline T ram_read(const u8* base, u32 ea) {
  const GuestByte* p = reinterpret_cast<const GuestByte*>(base + ea);
  if constexpr (sizeof(T) == 1) {
    return T(p[0]);
  } else if constexpr (sizeof(T) == 2) {
    return T(u32(p[0]) << 8 | u32(p[1]));
  } else if constexpr (sizeof(T) == 4) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
  } else {
    return u64(p[0]) << 56 | u64(p[1]) << 48 | u64(p[2]) << 40 | u64(p[3]) << 32 | u64(p[4]) << 24 |
           u64(p[5]) << 16 | u64(p[6]) << 8 | u64(p[7]);
  }
}
template <typename T>
inline void ram_write(u8* base, u32 ea, T v) {
  GuestByte* p = reinterpret_cast<GuestByte*>(base + ea);
  constexpr unsigned n = sizeof(T);
  if constexpr (n >= 8) p[n - 8] = GuestByte(u64(v) >> 56);
  if constexpr (n >= 8) p[n - 7] = GuestByte(u64(v) >> 48);
  if constexpr (n >= 8) p[n - 6] = GuestByte(u64(v) >> 40);
  if constexpr (n >= 8) p[n - 5] = GuestByte(u64(v) >> 32);
  if constexpr (n >= 4) p[n - 4] = GuestByte(u64(v) >> 24);
  if constexpr (n >= 4) p[n - 3] = GuestByte(u64(v) >> 16);
  if constexpr (n >= 2) p[n - 2] = GuestByte(u64(v) >> 8);
  p[n - 1] = GuestByte(v);
}

u32 slow_read(Mem kind, u8* base, u32 ea, unsigned size);
void slow_write(Mem kind, u8* base, u32 ea, u32 value, unsigned size);
u64 slow_read64(Mem kind, u8* base, u32 ea);
void slow_write64(Mem kind, u8* base, u32 ea, u64 value);
void slow_zero_block(Mem kind, u8* base, u32 ea);
}  // namespace detail

namespace detail {
// RAM or its mirror, the whole access inside the window (bit 30 selects the
// mirror); the locked cache and everything else take the slow path.
inline bool in_ram(u32 ea, u32 size) { return (ea & 0xBFFFFFFFu) - 0x80000000u <= 0x04000000u - size; }
}  // namespace detail

template <Mem K, typename T>
inline T read(u8* base, u32 ea) {
  if constexpr (K == Mem::Ram) {
    return detail::ram_read<T>(base, ea);
  } else if (K == Mem::Checked && detail::in_ram(ea, sizeof(T))) [[likely]] {
    return detail::ram_read<T>(base, ea);
  } else if constexpr (sizeof(T) == 8) {
    return detail::slow_read64(K, base, ea);
  } else {
    return T(detail::slow_read(K, base, ea, sizeof(T)));
  }
}

template <Mem K, typename T>
inline void write(u8* base, u32 ea, T value) {
  if constexpr (K == Mem::Ram) {
    detail::ram_write<T>(base, ea, value);
  } else if (K == Mem::Checked && detail::in_ram(ea, sizeof(T))) [[likely]] {
    detail::ram_write<T>(base, ea, value);
  } else if constexpr (sizeof(T) == 8) {
    detail::slow_write64(K, base, ea, value);
  } else {
    detail::slow_write(K, base, ea, u32(value), sizeof(T));
  }
}

// ---------------------------------------------------------------------------
// Macros the generated sources use.

// Generated functions stay inside the game library (hidden). The forwarders
// are weak so the game's own sources can replace one. PE/COFF has no working
// weak definitions across objects in mingw's linker (references resolve to
// nothing), so on Windows they are ordinary definitions.
#if defined(_WIN32)
#define PPC_HIDDEN_
#define PPC_WEAK_
#else
#define PPC_HIDDEN_ __attribute__((visibility("hidden")))
#define PPC_WEAK_ __attribute__((weak))
#endif

// GCC's dominator, FRE, PRE, VRP and points-to passes and its second
// scheduling pass find next to nothing in generated code and take about a
// fifth of each compile; points-to cannot tell ctx from base, so without it
// the code is the same. Clang does not know several of these options, so the
// generated functions carry them instead of the package's flags: on the
// definitions only, since on every declaration they would cost more memory
// than they save.
#if defined(__GNUC__) && !defined(__clang__)
#define PPC_OPT_                                                                                      \
  __attribute__((optimize("no-tree-dominator-opts", "no-tree-fre", "no-tree-pre", "no-tree-vrp", "no-tree-pta", \
                          "no-schedule-insns2")))
#else
#define PPC_OPT_
#endif

#define PPC_FUNC_IMPL(name) PPC_HIDDEN_ PPC_OPT_ void name(::ppc::Context& ctx, ::ppc::u8* base)
#define PPC_WEAK_FUNC(name) PPC_HIDDEN_ PPC_WEAK_ PPC_OPT_ void name(::ppc::Context& ctx, ::ppc::u8* base)
// The shared header declares every function twice, tens of thousands in a
// game, and each generated source parses all of them: declared through one
// function type and without the visibility attribute they cost a third of the
// memory. The definitions are hidden, so the linker still makes every call
// and address direct.
#define PPC_EXTERN_FUNC(name) extern ::ppc::GuestFunctionType name
#define PPC_HOOK(name) extern ::ppc::GuestFunctionType name
#if defined(PPC_TRACE)
#define PPC_TRACE_ENTER(address) \
  do {                           \
    if (::ppc::g_hooks.trace) ::ppc::g_hooks.trace(ctx, address); \
  } while (0)
#else
#define PPC_TRACE_ENTER(address) ((void)0)
#endif

// An op with a memory class, called as name<K>(ctx, base, ...), is an object
// whose call operator does the work, not a function template: for every call
// of a function template g++ 12 walks every name of the caller's namespace,
// which in a generated source holds all of the game's functions.
#define PPC_MEM_OP_(name, ...)                 \
  template <Mem K>                             \
  struct name##_op_ {                          \
    void operator()(__VA_ARGS__) const;        \
  };                                           \
  template <Mem K>                             \
  inline constexpr name##_op_<K> name{};       \
  template <Mem K>                             \
  inline void name##_op_<K>::operator()(__VA_ARGS__) const

// ---------------------------------------------------------------------------
// Integer instructions.

namespace op {

namespace detail {
inline u32 rotl(u32 v, u32 n) { return (v << (n & 31)) | (v >> (-n & 31)); }
// The PowerPC mask from bit mb to bit me (bit 0 is the MSB), wrapping when me < mb.
// Without a branch: bits mb..me, complemented when the mask wraps.
inline u32 mask(u32 mb, u32 me) {
  return ((0xFFFFFFFFu >> (mb & 31)) ^ ((0xFFFFFFFFu >> (me & 31)) >> 1)) ^ (0u - u32(mb > me));
}
inline void set_cr_field(Context& ctx, u32 field, u32 bits) {
  u32 shift = 28 - 4 * (field & 7);
  ctx.cr = (ctx.cr & ~(0xFu << shift)) | ((bits & 0xF) << shift);
}
inline u32 cr_field(const Context& ctx, u32 field) { return (ctx.cr >> (28 - 4 * (field & 7))) & 0xF; }
inline void record(Context& ctx, u32 result) {
  s32 v = s32(result);
  u32 bits = v < 0 ? 8 : v > 0 ? 4 : 2;
  set_cr_field(ctx, 0, bits | ctx.xer_so);
}
inline void set_ov(Context& ctx, bool ov) {
  ctx.xer_ov = ov;
  ctx.xer_so |= u8(ov);
}
// a + b + carry_in with carry out and signed overflow.
inline u32 add3(Context& ctx, u32 a, u32 b, u32 cin, u32 oe) {
  u64 wide = u64(a) + b + cin;
  u32 r = u32(wide);
  ctx.xer_ca = u8(wide >> 32);
  if (oe) set_ov(ctx, ((a ^ r) & (b ^ r)) >> 31);
  return r;
}
inline u32 zx(u32 v) { return v; }
inline u32 sx16(u16 v) { return u32(s32(s16(v))); }
inline u32 ea_d(const Context& ctx, u32 ra, s32 d) { return (ra ? ctx.gpr[ra] : 0) + u32(d); }
inline u32 ea_x(const Context& ctx, u32 ra, u32 rb) { return (ra ? ctx.gpr[ra] : 0) + ctx.gpr[rb]; }
}  // namespace detail

inline void addi(Context& ctx, u32 rd, u32 ra, s32 simm) { ctx.gpr[rd] = (ra ? ctx.gpr[ra] : 0) + u32(simm); }
inline void addis(Context& ctx, u32 rd, u32 ra, s32 simm) {
  ctx.gpr[rd] = (ra ? ctx.gpr[ra] : 0) + (u32(simm) << 16);
}
// The carry of a + b is r < a; of b - a (that is ~a + b + 1), b >= a. Written
// in 32 bits and without touching xer_ca where the instruction leaves it, so
// that an op with constant oe and rc leaves only its arithmetic.
inline void addic(Context& ctx, u32 rd, u32 ra, s32 simm) {
  u32 a = ctx.gpr[ra];
  u32 r = a + u32(simm);
  ctx.xer_ca = r < a;
  ctx.gpr[rd] = r;
}
inline void addic_rc(Context& ctx, u32 rd, u32 ra, s32 simm) {
  addic(ctx, rd, ra, simm);
  detail::record(ctx, ctx.gpr[rd]);
}
inline void subfic(Context& ctx, u32 rd, u32 ra, s32 simm) {
  u32 a = ctx.gpr[ra];
  ctx.xer_ca = u32(simm) >= a;
  ctx.gpr[rd] = u32(simm) - a;
}
inline void mulli(Context& ctx, u32 rd, u32 ra, s32 simm) { ctx.gpr[rd] = ctx.gpr[ra] * u32(simm); }

namespace detail {
// Signed overflow of r = x + y (+ carry): both operands' signs differ from r's.
inline bool add_ov(u32 x, u32 y, u32 r) { return ((x ^ r) & (y ^ r)) >> 31; }
}  // namespace detail

inline void add(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra], b = ctx.gpr[rb];
  u32 r = a + b;
  if (oe) detail::set_ov(ctx, detail::add_ov(a, b, r));
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void addc(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra], b = ctx.gpr[rb];
  u32 r = a + b;
  ctx.xer_ca = r < a;
  if (oe) detail::set_ov(ctx, detail::add_ov(a, b, r));
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void subf(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra], b = ctx.gpr[rb];
  u32 r = b - a;
  if (oe) detail::set_ov(ctx, detail::add_ov(~a, b, r));
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void subfc(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra], b = ctx.gpr[rb];
  u32 r = b - a;
  ctx.xer_ca = b >= a;
  if (oe) detail::set_ov(ctx, detail::add_ov(~a, b, r));
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}

#define PPC_XO_OP_(name, a_expr, b_expr)                                                \
  inline void name(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {            \
    u32 r = detail::add3(ctx, a_expr, b_expr, ctx.xer_ca, oe);                         \
    ctx.gpr[rd] = r;                                                                   \
    if (rc) detail::record(ctx, r);                                                    \
  }
PPC_XO_OP_(adde, ctx.gpr[ra], ctx.gpr[rb])
PPC_XO_OP_(subfe, ~ctx.gpr[ra], ctx.gpr[rb])
#undef PPC_XO_OP_

#define PPC_XO1_OP_(name, a_expr, b_expr)                                               \
  inline void name(Context& ctx, u32 rd, u32 ra, u32 oe, u32 rc) {                     \
    u32 r = detail::add3(ctx, a_expr, b_expr, ctx.xer_ca, oe);                         \
    ctx.gpr[rd] = r;                                                                   \
    if (rc) detail::record(ctx, r);                                                    \
  }
PPC_XO1_OP_(addze, ctx.gpr[ra], 0u)
PPC_XO1_OP_(addme, ctx.gpr[ra], 0xFFFFFFFFu)
PPC_XO1_OP_(subfze, ~ctx.gpr[ra], 0u)
PPC_XO1_OP_(subfme, ~ctx.gpr[ra], 0xFFFFFFFFu)
#undef PPC_XO1_OP_

inline void neg(Context& ctx, u32 rd, u32 ra, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra];
  u32 r = 0u - a;
  if (oe) detail::set_ov(ctx, a == 0x80000000u);
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void mullw(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  s64 p = s64(s32(ctx.gpr[ra])) * s32(ctx.gpr[rb]);
  u32 r = u32(p);
  if (oe) detail::set_ov(ctx, p != s64(s32(r)));
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void mulhw(Context& ctx, u32 rd, u32 ra, u32 rb, u32 rc) {
  u32 r = u32(u64(s64(s32(ctx.gpr[ra])) * s32(ctx.gpr[rb])) >> 32);
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void mulhwu(Context& ctx, u32 rd, u32 ra, u32 rb, u32 rc) {
  u32 r = u32((u64(ctx.gpr[ra]) * ctx.gpr[rb]) >> 32);
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
// Division by zero and 0x80000000 / -1 are undefined by the architecture; the
// Gekko gives all ones for a negative dividend and 0 otherwise.
inline void divw(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  s32 a = s32(ctx.gpr[ra]), b = s32(ctx.gpr[rb]);
  bool bad = b == 0 || (a == s32(0x80000000u) && b == -1);
  u32 r = bad ? (a < 0 ? 0xFFFFFFFFu : 0u) : u32(a / b);
  if (oe) detail::set_ov(ctx, bad);
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}
inline void divwu(Context& ctx, u32 rd, u32 ra, u32 rb, u32 oe, u32 rc) {
  u32 a = ctx.gpr[ra], b = ctx.gpr[rb];
  u32 r = b ? a / b : 0u;
  if (oe) detail::set_ov(ctx, b == 0);
  ctx.gpr[rd] = r;
  if (rc) detail::record(ctx, r);
}

#define PPC_LOGIC_OP_(name, expr)                                         \
  inline void name(Context& ctx, u32 ra, u32 rs, u32 rb, u32 rc) {       \
    u32 s = ctx.gpr[rs], b = ctx.gpr[rb];                                \
    u32 r = (expr);                                                      \
    ctx.gpr[ra] = r;                                                     \
    if (rc) detail::record(ctx, r);                                      \
  }
PPC_LOGIC_OP_(and_, s & b)
PPC_LOGIC_OP_(andc, s & ~b)
PPC_LOGIC_OP_(or_, s | b)
PPC_LOGIC_OP_(orc, s | ~b)
PPC_LOGIC_OP_(xor_, s ^ b)
PPC_LOGIC_OP_(nand, ~(s & b))
PPC_LOGIC_OP_(nor, ~(s | b))
PPC_LOGIC_OP_(eqv, ~(s ^ b))
PPC_LOGIC_OP_(slw, (b & 0x20) ? 0u : s << (b & 31))
PPC_LOGIC_OP_(srw, (b & 0x20) ? 0u : s >> (b & 31))
#undef PPC_LOGIC_OP_

inline void sraw(Context& ctx, u32 ra, u32 rs, u32 rb, u32 rc) {
  s32 s = s32(ctx.gpr[rs]);
  u32 n = ctx.gpr[rb] & 0x3F;
  u32 r;
  if (n >= 32) {
    r = u32(s >> 31);
    ctx.xer_ca = s < 0;
  } else {
    r = u32(s >> n);
    ctx.xer_ca = s < 0 && n && (u32(s) << (32 - n)) != 0;
  }
  ctx.gpr[ra] = r;
  if (rc) detail::record(ctx, r);
}
inline void srawi(Context& ctx, u32 ra, u32 rs, u32 sh, u32 rc) {
  s32 s = s32(ctx.gpr[rs]);
  u32 n = sh & 31;
  u32 r = u32(s >> n);
  ctx.xer_ca = s < 0 && n && (u32(s) << (32 - n)) != 0;
  ctx.gpr[ra] = r;
  if (rc) detail::record(ctx, r);
}

#define PPC_UNARY_OP_(name, expr)                                \
  inline void name(Context& ctx, u32 ra, u32 rs, u32 rc) {      \
    u32 s = ctx.gpr[rs];                                        \
    u32 r = (expr);                                             \
    ctx.gpr[ra] = r;                                            \
    if (rc) detail::record(ctx, r);                             \
  }
PPC_UNARY_OP_(cntlzw, s ? u32(__builtin_clz(s)) : 32u)
PPC_UNARY_OP_(extsb, u32(s32(s8(s))))
PPC_UNARY_OP_(extsh, u32(s32(s16(s))))
#undef PPC_UNARY_OP_

inline void ori(Context& ctx, u32 ra, u32 rs, u32 uimm) { ctx.gpr[ra] = ctx.gpr[rs] | uimm; }
inline void oris(Context& ctx, u32 ra, u32 rs, u32 uimm) { ctx.gpr[ra] = ctx.gpr[rs] | (uimm << 16); }
inline void xori(Context& ctx, u32 ra, u32 rs, u32 uimm) { ctx.gpr[ra] = ctx.gpr[rs] ^ uimm; }
inline void xoris(Context& ctx, u32 ra, u32 rs, u32 uimm) { ctx.gpr[ra] = ctx.gpr[rs] ^ (uimm << 16); }
inline void andi_rc(Context& ctx, u32 ra, u32 rs, u32 uimm) {
  ctx.gpr[ra] = ctx.gpr[rs] & uimm;
  detail::record(ctx, ctx.gpr[ra]);
}
inline void andis_rc(Context& ctx, u32 ra, u32 rs, u32 uimm) {
  ctx.gpr[ra] = ctx.gpr[rs] & (uimm << 16);
  detail::record(ctx, ctx.gpr[ra]);
}

inline void rlwinm(Context& ctx, u32 ra, u32 rs, u32 sh, u32 mb, u32 me, u32 rc) {
  u32 r = detail::rotl(ctx.gpr[rs], sh) & detail::mask(mb, me);
  ctx.gpr[ra] = r;
  if (rc) detail::record(ctx, r);
}
inline void rlwnm(Context& ctx, u32 ra, u32 rs, u32 rb, u32 mb, u32 me, u32 rc) {
  u32 r = detail::rotl(ctx.gpr[rs], ctx.gpr[rb] & 31) & detail::mask(mb, me);
  ctx.gpr[ra] = r;
  if (rc) detail::record(ctx, r);
}
inline void rlwimi(Context& ctx, u32 ra, u32 rs, u32 sh, u32 mb, u32 me, u32 rc) {
  u32 m = detail::mask(mb, me);
  u32 r = (detail::rotl(ctx.gpr[rs], sh) & m) | (ctx.gpr[ra] & ~m);
  ctx.gpr[ra] = r;
  if (rc) detail::record(ctx, r);
}

namespace detail {
inline void compare_signed(Context& ctx, u32 crf, s32 a, s32 b) {
  set_cr_field(ctx, crf, (a < b ? 8 : a > b ? 4 : 2) | ctx.xer_so);
}
inline void compare_unsigned(Context& ctx, u32 crf, u32 a, u32 b) {
  set_cr_field(ctx, crf, (a < b ? 8 : a > b ? 4 : 2) | ctx.xer_so);
}
}  // namespace detail
inline void cmp(Context& ctx, u32 crf, u32 ra, u32 rb) { detail::compare_signed(ctx, crf, s32(ctx.gpr[ra]), s32(ctx.gpr[rb])); }
inline void cmpl(Context& ctx, u32 crf, u32 ra, u32 rb) { detail::compare_unsigned(ctx, crf, ctx.gpr[ra], ctx.gpr[rb]); }
inline void cmpi(Context& ctx, u32 crf, u32 ra, s32 simm) { detail::compare_signed(ctx, crf, s32(ctx.gpr[ra]), simm); }
inline void cmpli(Context& ctx, u32 crf, u32 ra, u32 uimm) { detail::compare_unsigned(ctx, crf, ctx.gpr[ra], uimm); }

// Condition-register logic; bit 0 is CR0[LT].
#define PPC_CR_OP_(name, expr)                                             \
  inline void name(Context& ctx, u32 d, u32 a, u32 b) {                   \
    u32 x = cr_bit(ctx, a), y = cr_bit(ctx, b);                           \
    u32 r = (expr) & 1;                                                   \
    u32 m = 1u << (31 - d);                                               \
    ctx.cr = (ctx.cr & ~m) | (r ? m : 0);                                 \
  }
PPC_CR_OP_(crand, x & y)
PPC_CR_OP_(crandc, x & ~y)
PPC_CR_OP_(creqv, ~(x ^ y))
PPC_CR_OP_(crnand, ~(x & y))
PPC_CR_OP_(crnor, ~(x | y))
PPC_CR_OP_(cror, x | y)
PPC_CR_OP_(crorc, x | ~y)
PPC_CR_OP_(crxor, x ^ y)
#undef PPC_CR_OP_

inline void mcrf(Context& ctx, u32 crfd, u32 crfs) { detail::set_cr_field(ctx, crfd, detail::cr_field(ctx, crfs)); }
inline void mcrxr(Context& ctx, u32 crfd) {
  detail::set_cr_field(ctx, crfd, u32(ctx.xer_so) << 3 | u32(ctx.xer_ov) << 2 | u32(ctx.xer_ca) << 1);
  ctx.xer_so = ctx.xer_ov = ctx.xer_ca = 0;
}
inline void mfcr(Context& ctx, u32 rd) { ctx.gpr[rd] = ctx.cr; }
inline void mtcrf(Context& ctx, u32 crm, u32 rs) {
  u32 m = 0;
  for (u32 i = 0; i < 8; ++i)
    if (crm & (0x80u >> i)) m |= 0xF0000000u >> (4 * i);
  ctx.cr = (ctx.cr & ~m) | (ctx.gpr[rs] & m);
}

// Supervisor state: kept, not enforced (the game runs in supervisor mode).
inline void mfmsr(Context& ctx, u32 rd) { ctx.gpr[rd] = ctx.msr; }
// An interrupt that waited for MSR[EE] is taken as soon as it is set.
inline void mtmsr(Context& ctx, u8* base, u32 rs) {
  ctx.msr = ctx.gpr[rs];
  check_interrupts(ctx, base);
}
inline void mfsr(Context& ctx, u32 rd, u32 sr) { ctx.gpr[rd] = ctx.sr[sr & 15]; }
inline void mtsr(Context& ctx, u32 sr, u32 rs) { ctx.sr[sr & 15] = ctx.gpr[rs]; }
inline void mfsrin(Context& ctx, u32 rd, u32 rb) { ctx.gpr[rd] = ctx.sr[ctx.gpr[rb] >> 28]; }
inline void mtsrin(Context& ctx, u32 rs, u32 rb) { ctx.sr[ctx.gpr[rb] >> 28] = ctx.gpr[rs]; }
inline void tlbie(Context&, u32) {}
inline void tlbsync(Context&) {}
inline void sync(Context&) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
inline void isync(Context&) {}
inline void eieio(Context&) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// Cache management has no visible effect on a host with coherent memory.
inline void dcbst(Context&, u8*, u32, u32) {}
inline void dcbf(Context&, u8*, u32, u32) {}
inline void dcbt(Context&, u8*, u32, u32) {}
inline void dcbtst(Context&, u8*, u32, u32) {}
inline void dcbi(Context&, u8*, u32, u32) {}
inline void icbi(Context&, u8*, u32, u32) {}

u64 time_base();
u32 read_spr_slow(Context& ctx, u32 spr);
void write_spr_slow(Context& ctx, u32 spr, u32 value);

inline void mfspr(Context& ctx, u8*, u32 rd, u32 spr) {
  switch (spr) {
    case kSprLr: ctx.gpr[rd] = ctx.lr; break;
    case kSprCtr: ctx.gpr[rd] = ctx.ctr; break;
    default: ctx.gpr[rd] = read_spr_slow(ctx, spr); break;
  }
}
inline void mtspr(Context& ctx, u8*, u32 spr, u32 rs) {
  switch (spr) {
    case kSprLr: ctx.lr = ctx.gpr[rs]; break;
    case kSprCtr: ctx.ctr = ctx.gpr[rs]; break;
    default: write_spr_slow(ctx, spr, ctx.gpr[rs]); break;
  }
}
inline void mftb(Context& ctx, u8*, u32 rd, u32 tbr) {
  u64 tb = time_base();
  ctx.gpr[rd] = tbr == kSprTbu ? u32(tb >> 32) : u32(tb);
}

// Traps: the condition per TO (lt, gt, eq, ltu, gtu), then g_hooks.trap.
inline bool trap_taken(u32 to, u32 a, u32 b) {
  s32 sa = s32(a), sb = s32(b);
  return ((to & 0x10) && sa < sb) || ((to & 0x08) && sa > sb) || ((to & 0x04) && a == b) ||
         ((to & 0x02) && a < b) || ((to & 0x01) && a > b);
}
inline void twi(Context& ctx, u8* base, u32 address, u32 to, u32 ra, s32 simm) {
  if (trap_taken(to, ctx.gpr[ra], u32(simm))) [[unlikely]]
    g_hooks.trap(ctx, base, address);
}
inline void tw(Context& ctx, u8* base, u32 address, u32 to, u32 ra, u32 rb) {
  if (trap_taken(to, ctx.gpr[ra], ctx.gpr[rb])) [[unlikely]]
    g_hooks.trap(ctx, base, address);
}

// ---------------------------------------------------------------------------
// Integer loads and stores.

#define PPC_LOAD_OP_(name, T, conv)                                                        \
  PPC_MEM_OP_(name, Context& ctx, u8* base, u32 rd, u32 ra, s32 d) {                       \
    ctx.gpr[rd] = conv(read<K, T>(base, detail::ea_d(ctx, ra, d)));                       \
  }                                                                                        \
  PPC_MEM_OP_(name##u, Context& ctx, u8* base, u32 rd, u32 ra, s32 d) {                    \
    u32 ea = ctx.gpr[ra] + u32(d);                                                         \
    ctx.gpr[rd] = conv(read<K, T>(base, ea));                                              \
    ctx.gpr[ra] = ea;                                                                      \
  }                                                                                        \
  PPC_MEM_OP_(name##x, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {                   \
    ctx.gpr[rd] = conv(read<K, T>(base, detail::ea_x(ctx, ra, rb)));                      \
  }                                                                                        \
  PPC_MEM_OP_(name##ux, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {                  \
    u32 ea = ctx.gpr[ra] + ctx.gpr[rb];                                                    \
    ctx.gpr[rd] = conv(read<K, T>(base, ea));                                              \
    ctx.gpr[ra] = ea;                                                                      \
  }
PPC_LOAD_OP_(lwz, u32, detail::zx)
PPC_LOAD_OP_(lhz, u16, detail::zx)
PPC_LOAD_OP_(lha, u16, detail::sx16)
PPC_LOAD_OP_(lbz, u8, detail::zx)
#undef PPC_LOAD_OP_

#define PPC_STORE_OP_(name, T)                                                             \
  PPC_MEM_OP_(name, Context& ctx, u8* base, u32 rs, u32 ra, s32 d) {                       \
    write<K, T>(base, detail::ea_d(ctx, ra, d), T(ctx.gpr[rs]));                          \
  }                                                                                        \
  PPC_MEM_OP_(name##u, Context& ctx, u8* base, u32 rs, u32 ra, s32 d) {                    \
    u32 ea = ctx.gpr[ra] + u32(d);                                                         \
    write<K, T>(base, ea, T(ctx.gpr[rs]));                                                 \
    ctx.gpr[ra] = ea;                                                                      \
  }                                                                                        \
  PPC_MEM_OP_(name##x, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {                   \
    write<K, T>(base, detail::ea_x(ctx, ra, rb), T(ctx.gpr[rs]));                         \
  }                                                                                        \
  PPC_MEM_OP_(name##ux, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {                  \
    u32 ea = ctx.gpr[ra] + ctx.gpr[rb];                                                    \
    write<K, T>(base, ea, T(ctx.gpr[rs]));                                                 \
    ctx.gpr[ra] = ea;                                                                      \
  }
PPC_STORE_OP_(stw, u32)
PPC_STORE_OP_(sth, u16)
PPC_STORE_OP_(stb, u8)
#undef PPC_STORE_OP_

// Byte-reversed forms.
PPC_MEM_OP_(lwbrx, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {
  ctx.gpr[rd] = ::ppc::detail::bswap(read<K, u32>(base, detail::ea_x(ctx, ra, rb)));
}
PPC_MEM_OP_(lhbrx, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {
  ctx.gpr[rd] = ::ppc::detail::bswap(read<K, u16>(base, detail::ea_x(ctx, ra, rb)));
}
PPC_MEM_OP_(stwbrx, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {
  write<K, u32>(base, detail::ea_x(ctx, ra, rb), ::ppc::detail::bswap(ctx.gpr[rs]));
}
PPC_MEM_OP_(sthbrx, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {
  write<K, u16>(base, detail::ea_x(ctx, ra, rb), ::ppc::detail::bswap(u16(ctx.gpr[rs])));
}

// External control words behave as plain word accesses here.
PPC_MEM_OP_(eciwx, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {
  ctx.gpr[rd] = read<K, u32>(base, detail::ea_x(ctx, ra, rb));
}
PPC_MEM_OP_(ecowx, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {
  write<K, u32>(base, detail::ea_x(ctx, ra, rb), ctx.gpr[rs]);
}

PPC_MEM_OP_(lmw, Context& ctx, u8* base, u32 rd, u32 ra, s32 d) {
  u32 ea = detail::ea_d(ctx, ra, d);
  for (u32 r = rd; r < 32; ++r, ea += 4) ctx.gpr[r] = read<K, u32>(base, ea);
}
PPC_MEM_OP_(stmw, Context& ctx, u8* base, u32 rs, u32 ra, s32 d) {
  u32 ea = detail::ea_d(ctx, ra, d);
  for (u32 r = rs; r < 32; ++r, ea += 4) write<K, u32>(base, ea, ctx.gpr[r]);
}

// String loads fill registers from the high byte down and wrap from r31 to r0;
// the last register's unfilled low bytes become 0.
namespace detail {
template <Mem K>
inline void load_string(Context& ctx, u8* base, u32 rd, u32 ea, u32 n) {
  u32 r = rd;
  u32 shift = 24;
  u32 value = 0;
  for (u32 i = 0; i < n; ++i) {
    value |= u32(read<K, u8>(base, ea + i)) << shift;
    if (shift == 0) {
      ctx.gpr[r] = value;
      r = (r + 1) & 31;
      value = 0;
      shift = 24;
    } else {
      shift -= 8;
    }
  }
  if (shift != 24) ctx.gpr[r] = value;
}
template <Mem K>
inline void store_string(Context& ctx, u8* base, u32 rs, u32 ea, u32 n) {
  u32 r = rs;
  u32 shift = 24;
  for (u32 i = 0; i < n; ++i) {
    write<K, u8>(base, ea + i, u8(ctx.gpr[r] >> shift));
    if (shift == 0) {
      r = (r + 1) & 31;
      shift = 24;
    } else {
      shift -= 8;
    }
  }
}
}  // namespace detail
PPC_MEM_OP_(lswi, Context& ctx, u8* base, u32 rd, u32 ra, u32 nb) {
  detail::load_string<K>(ctx, base, rd, ra ? ctx.gpr[ra] : 0, nb ? nb : 32);
}
PPC_MEM_OP_(stswi, Context& ctx, u8* base, u32 rs, u32 ra, u32 nb) {
  detail::store_string<K>(ctx, base, rs, ra ? ctx.gpr[ra] : 0, nb ? nb : 32);
}
PPC_MEM_OP_(lswx, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {
  detail::load_string<K>(ctx, base, rd, detail::ea_x(ctx, ra, rb), ctx.xer_bc & 0x7F);
}
PPC_MEM_OP_(stswx, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {
  detail::store_string<K>(ctx, base, rs, detail::ea_x(ctx, ra, rb), ctx.xer_bc & 0x7F);
}

// One processor: a reservation holds until the next stwcx. or another lwarx.
PPC_MEM_OP_(lwarx, Context& ctx, u8* base, u32 rd, u32 ra, u32 rb) {
  u32 ea = detail::ea_x(ctx, ra, rb);
  ctx.reserve_addr = ea;
  ctx.reserved = true;
  ctx.gpr[rd] = read<K, u32>(base, ea);
}
PPC_MEM_OP_(stwcx_rc, Context& ctx, u8* base, u32 rs, u32 ra, u32 rb) {
  u32 ea = detail::ea_x(ctx, ra, rb);
  bool ok = ctx.reserved && ctx.reserve_addr == ea;
  if (ok) write<K, u32>(base, ea, ctx.gpr[rs]);
  ctx.reserved = false;
  detail::set_cr_field(ctx, 0, (ok ? 2u : 0u) | ctx.xer_so);
}

// dcbz clears the 32-byte block; dcbz_l does the same in the locked cache.
PPC_MEM_OP_(dcbz, Context& ctx, u8* base, u32 ra, u32 rb) {
  u32 ea = detail::ea_x(ctx, ra, rb) & ~31u;
  if constexpr (K == Mem::Ram) std::memset(base + ea, 0, 32);
  else ::ppc::detail::slow_zero_block(K, base, ea);
}
PPC_MEM_OP_(dcbz_l, Context& ctx, u8* base, u32 ra, u32 rb) {
  dcbz<K>(ctx, base, ra, rb);
}

}  // namespace op
}  // namespace ppc

#include "ppc/fpu.h"

#undef PPC_MEM_OP_
