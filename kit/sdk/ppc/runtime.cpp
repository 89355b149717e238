// The out-of-line half of the runtime: dispatch, hooks, device memory,
// checked accesses, FPU rounding modes, SPRs, the Linux-call handler and the
// DOL loader.
#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ppc/guest_memory_internal.h"
#include "ppc/module.h"
#include "ppc/recomp.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace ppc {

// ---------------------------------------------------------------------------
// Failures and hooks.

void fatal(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "ppc: fatal: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

void fatalf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fatal(text);
}

namespace {

void default_syscall(Context&, u8*, u32 address) { fatalf("system call at %08X with no handler installed", address); }

// rfi restores MSR; the generated code then returns to whoever took the interrupt.
void default_rfi(Context& ctx, u8*, u32) { ctx.msr = ctx.spr[kSprSrr1] & 0x87C0FF73u; }

void default_trap(Context&, u8*, u32 address) { fatalf("trap at %08X", address); }

void default_interrupt(Context&, u8*) {}

std::mutex g_device_mutex;
std::unordered_map<u32, u8> g_device_bytes;

u32 default_mmio_read(u32 address, unsigned size) {
  std::lock_guard<std::mutex> lock(g_device_mutex);
  u32 v = 0;
  for (unsigned i = 0; i < size; ++i) {
    auto it = g_device_bytes.find(address + i);
    v = (v << 8) | (it == g_device_bytes.end() ? 0 : it->second);
  }
  return v;
}

void default_mmio_write(u32 address, u32 value, unsigned size) {
  std::lock_guard<std::mutex> lock(g_device_mutex);
  for (unsigned i = 0; i < size; ++i) g_device_bytes[address + i] = u8(value >> (8 * (size - 1 - i)));
}

void default_gather_pipe(const u8*, unsigned) {}

}  // namespace

Hooks g_hooks = {default_syscall,   default_rfi,        default_trap,        default_interrupt,
                 default_mmio_read, default_mmio_write, default_gather_pipe, nullptr};

namespace detail {
Flag g_interrupt_pending;
}

void request_interrupt() { detail::g_interrupt_pending.store(true); }

// With interrupts disabled, or no one to take it, the request waits. A request
// made while the hook runs stays for the next poll.
void deliver_interrupts(Context& ctx, u8* base) {
  if (!(ctx.msr & kMsrEe) || !g_hooks.interrupt) return;
  if (!detail::g_interrupt_pending.exchange(false)) return;
  g_hooks.interrupt(ctx, base);
}

// ---------------------------------------------------------------------------
// Dispatch: an open-addressing table from guest address to function, built
// once per module. A slot is eight bytes, so that a game's table stays small
// enough for the caches its code streams through: the function is held as
// its distance from g_origin, or, for one too far from the others, as its
// index in g_far, negated. Distance 0 marks an empty slot.
//
// Where the module's functions are spread evenly enough, slots follow address
// order, so that calls to neighbouring functions (a vtable's in turn, say)
// share cache lines. Where many small ones crowd together that order would
// make long probe runs, and a multiplicative hash scatters them instead.

namespace {

struct Slot {
  u32 address;
  s32 where;
};
std::vector<Slot> g_index;  // power-of-two size
std::vector<GuestFunction> g_far;
uintptr_t g_origin = 0;
u32 g_index_mask = 0;
u32 g_low = 0;         // the lowest function address
unsigned g_shift = 2;  // address order: bytes of code per slot, as a shift
u32 g_factor = 1;      // 1 for address order, else the hash's multiplier
const RecompiledModule* g_module = nullptr;

constexpr u32 kHashFactor = 0x9E3779B1u;

inline u32 slot_of(u32 address, u32 low, unsigned shift, u32 factor) { return ((address - low) >> shift) * factor; }

struct Index {
  std::vector<Slot> slots;
  std::vector<GuestFunction> far;
  u64 probes = 0;   // slots looked at to find every function once
  u32 longest = 0;  // the longest of those looks
};

Index build_index(const RecompiledModule& module, size_t size, uintptr_t origin, u32 low, unsigned shift, u32 factor) {
  Index x;
  x.slots.assign(size, Slot{0, 0});
  u32 mask = u32(size - 1);
  for (size_t i = 0; i < module.function_count; ++i) {
    const FuncMapping& m = module.functions[i];
    if (!m.function) continue;
    u32 s = slot_of(m.address, low, shift, factor) & mask, length = 1;
    while (x.slots[s].where && x.slots[s].address != m.address) s = (s + 1) & mask, ++length;
    if (x.slots[s].where) continue;  // the first row for an address wins
    x.probes += length;
    x.longest = std::max(x.longest, length);
    uintptr_t distance = reinterpret_cast<uintptr_t>(m.function) - origin;
    if (distance <= uintptr_t(INT32_MAX)) {
      x.slots[s] = Slot{m.address, s32(distance)};
    } else {
      x.far.push_back(m.function);
      x.slots[s] = Slot{m.address, -s32(x.far.size())};
    }
  }
  return x;
}

}  // namespace

void set_module(const RecompiledModule& module) {
  if (g_module == &module && !g_index.empty()) return;
  size_t size = 16;
  while (size < module.function_count * 2 + 1) size <<= 1;
  uintptr_t origin = UINTPTR_MAX;
  u32 low = UINT32_MAX, high = 0;
  for (size_t i = 0; i < module.function_count; ++i) {
    const FuncMapping& m = module.functions[i];
    if (!m.function) continue;
    origin = std::min(origin, reinterpret_cast<uintptr_t>(m.function) - 1);
    low = std::min(low, m.address);
    high = std::max(high, m.address);
  }
  if (low > high) low = high = 0;
  unsigned shift = 2;
  while (shift < 31 && ((high - low) >> shift) >= size) ++shift;
  Index hashed = build_index(module, size, origin, low, 2, kHashFactor);
  Index ordered = build_index(module, size, origin, low, shift, 1);
  // Address order only where it costs about what the hash does to find a
  // function, on average and at worst.
  bool keep_order = ordered.probes <= hashed.probes + hashed.probes / 4 && ordered.longest <= hashed.longest + 8;
  Index& chosen = keep_order ? ordered : hashed;
  g_index = std::move(chosen.slots);
  g_far = std::move(chosen.far);
  g_origin = origin;
  g_index_mask = u32(size - 1);
  g_low = low;
  g_shift = keep_order ? shift : 2;
  g_factor = keep_order ? 1 : kHashFactor;
  g_module = &module;
}

GuestFunction find_function(u32 address) {
  if (g_index.empty()) return nullptr;
  const Slot* index = g_index.data();
  for (u32 s = slot_of(address, g_low, g_shift, g_factor) & g_index_mask;; s = (s + 1) & g_index_mask) {
    const Slot slot = index[s];
    if (!slot.where) return nullptr;
    if (slot.address != address) continue;
    if (slot.where < 0) return g_far[-slot.where - 1];
    return reinterpret_cast<GuestFunction>(g_origin + uintptr_t(slot.where));
  }
}

void call(Context& ctx, u8* base, u32 target) {
  // bcl 20,31,$+4 (reading the program counter): nothing to call, go on.
  if (target == ctx.lr) return;
  if (GuestFunction f = find_function(target)) {
    f(ctx, base);
    return;
  }
  fatalf("call to %08X: no recompiled function starts there", target);
}

void jump_to(Context& ctx, u8* base, u32 target) {
  if (GuestFunction f = find_function(target)) {
    f(ctx, base);
    return;
  }
  fatalf("jump to %08X: no recompiled function starts there", target);
}

// ---------------------------------------------------------------------------
// Memory outside the inline RAM path.

Mem classify(u32 a) {
  if (a >= 0xCC008000u && a <= 0xCC008FFFu) return Mem::GatherPipe;
  if (a >= 0xCC000000u && a <= 0xCC00FFFFu) return Mem::Mmio;
  if (a >= 0xC8000000u && a <= 0xC8FFFFFFu) return Mem::Mmio;
  if (a >= kRamStart && a - kRamStart < kRamSize) return Mem::Ram;
  if (a >= kMirrorStart && a - kMirrorStart < kRamSize) return Mem::Ram;
  if (a >= kLockedCacheStart && a - kLockedCacheStart < kLockedCacheSize) return Mem::Ram;
  return Mem::Checked;
}

u8* guest_span(u8* base, u32 address, u32 size) {
  u64 end = u64(address) + size;
  for (u32 start : {kRamStart, kMirrorStart}) {
    if (address >= start && end <= u64(start) + kRamSize) return base + address;
  }
  if (address >= kLockedCacheStart && end <= u64(kLockedCacheStart) + kLockedCacheSize) return base + address;
  return nullptr;
}

namespace detail {

namespace {
// What a Checked access turns out to be; the whole access must fit one window.
Mem resolve(Mem kind, u8* base, u32 ea, unsigned size, const char* what) {
  if (kind != Mem::Checked) return kind;
  Mem k = classify(ea);
  if (k == Mem::Ram && !guest_span(base, ea, size)) k = Mem::Checked;
  if (k == Mem::Checked) fatalf("%s of %u bytes at %08X: no memory there", what, size, ea);
  return k;
}
}  // namespace

u32 slow_read(Mem kind, u8* base, u32 ea, unsigned size) {
  switch (resolve(kind, base, ea, size, "read")) {
    case Mem::Ram: {
      u32 v = 0;
      for (unsigned i = 0; i < size; ++i) v = (v << 8) | base[ea + i];
      return v;
    }
    default: return g_hooks.mmio_read(ea, size);
  }
}

void slow_write(Mem kind, u8* base, u32 ea, u32 value, unsigned size) {
  switch (resolve(kind, base, ea, size, "write")) {
    case Mem::Ram:
      for (unsigned i = 0; i < size; ++i) base[ea + i] = u8(value >> (8 * (size - 1 - i)));
      return;
    case Mem::GatherPipe: {
      u8 bytes[4];
      for (unsigned i = 0; i < size; ++i) bytes[i] = u8(value >> (8 * (size - 1 - i)));
      g_hooks.gather_pipe(bytes, size);
      return;
    }
    default: g_hooks.mmio_write(ea, value, size); return;
  }
}

u64 slow_read64(Mem kind, u8* base, u32 ea) {
  Mem k = resolve(kind, base, ea, 8, "read");
  return (u64(slow_read(k, base, ea, 4)) << 32) | slow_read(k, base, ea + 4, 4);
}

void slow_write64(Mem kind, u8* base, u32 ea, u64 value) {
  Mem k = resolve(kind, base, ea, 8, "write");
  slow_write(k, base, ea, u32(value >> 32), 4);
  slow_write(k, base, ea + 4, u32(value), 4);
}

void slow_zero_block(Mem kind, u8* base, u32 ea) {
  Mem k = resolve(kind, base, ea, 32, "write");
  for (u32 i = 0; i < 32; i += 4) slow_write(k, base, ea + i, 0, 4);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// FPU in a rounding mode other than nearest.

namespace fp {

namespace {
double compute(Kind k, double a, double b, double c) {
  switch (k) {
    case kAdd: return a + b;
    case kSub: return a - b;
    case kMul: return a * c;
    case kDiv: return a / b;
    case kMadd: return std::fma(a, c, b);
    case kMsub: return std::fma(a, c, -b);
    case kRes: return 1.0 / b;
    case kRsqrte: return 1.0 / std::sqrt(b);
    default: return a;
  }
}
const int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
}  // namespace

double slow_op(const Context& ctx, Kind k, double a, double b, double c, bool single) {
  bool negate = k == kNmadd || k == kNmsub;
  Kind basic = k == kNmadd ? kMadd : k == kNmsub ? kMsub : k;
  int saved = std::fegetround();
  volatile double va = a, vb = b, vc = c;
  double r;
  if (single) {
    // Round to odd first (truncate, then set the last bit when inexact), so
    // the one rounding to single below is the only one that counts.
    std::fesetround(FE_TOWARDZERO);
    std::feclearexcept(FE_INEXACT);
    volatile double t = compute(basic, va, vb, vc);
    bool inexact = std::fetestexcept(FE_INEXACT);
    double odd = t;
    if (inexact && !is_nan(odd)) odd = from_bits(bits(odd) | 1);
    std::fesetround(kHostModes[ctx.fpscr & 3]);
    volatile double vo = odd;
    volatile float f = float(vo);
    r = f;
  } else {
    std::fesetround(kHostModes[ctx.fpscr & 3]);
    volatile double t = compute(basic, va, vb, vc);
    r = t;
  }
  std::fesetround(saved);
  if (is_nan(r)) {
    double x = basic == kMul ? c : b, y = basic == kMul ? b : c;
    return single ? nan_single(a, x, y) : nan_result(a, x, y);
  }
  return negate ? -r : r;
}

namespace {
// The rounding error of r = x + y in round-to-nearest, exactly (Knuth).
double sum_error(double x, double y, double r) {
  double bb = r - x;
  return (x - (r - bb)) + (y - bb);
}
}  // namespace

double near_single(const Context& ctx, Kind k, double a, double b, double c, double r) {
  // r is exact when its rounding error is zero; that error is itself exact
  // while r (and a divisor) are not far below the floats (2^-323 here).
  auto not_tiny = [](double x) { return ((bits(x) >> 52) & 0x7FF) >= 700; };
  bool exact = false;
  if (not_tiny(r)) {
    switch (k) {
      case kAdd: exact = sum_error(a, b, r) == 0; break;
      case kSub: exact = sum_error(a, -b, r) == 0; break;
      case kMul: exact = std::fma(a, c, -r) == 0; break;
      case kDiv: exact = not_tiny(b) && std::fma(-r, b, a) == 0; break;
      // The fused forms come here only with a product of singles, which is exact.
      case kMadd:
      case kNmadd: exact = sum_error(a * c, b, r) == 0; break;
      case kMsub:
      case kNmsub: exact = sum_error(a * c, -b, r) == 0; break;
      default: break;
    }
  }
  if (!exact) return slow_op(ctx, k, a, b, c, true);
  double s = round_single(r);
  return (k == kNmadd || k == kNmsub) ? -s : s;
}

}  // namespace fp

// ---------------------------------------------------------------------------
// Special-purpose registers and the time base (40.5 MHz, as on the Gekko bus).

namespace op {

u64 time_base() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  u64 ns = u64(duration_cast<nanoseconds>(steady_clock::now() - start).count());
  return ns / 1000 * 81 / 2 + (ns % 1000) * 81 / 2000;
}

u32 read_spr_slow(Context& ctx, u32 spr) {
  spr &= 1023;
  switch (spr) {
    case kSprXer: return u32(ctx.xer_so) << 31 | u32(ctx.xer_ov) << 30 | u32(ctx.xer_ca) << 29 | ctx.xer_bc;
    case kSprTbl: return u32(time_base());
    case kSprTbu: return u32(time_base() >> 32);
    default: return ctx.spr[spr];
  }
}

void write_spr_slow(Context& ctx, u32 spr, u32 value) {
  spr &= 1023;
  switch (spr) {
    case kSprXer:
      ctx.xer_so = (value >> 31) & 1;
      ctx.xer_ov = (value >> 30) & 1;
      ctx.xer_ca = (value >> 29) & 1;
      ctx.xer_bc = value & 0x7F;
      return;
    default: ctx.spr[spr] = value; return;
  }
}

}  // namespace op

// ---------------------------------------------------------------------------
// Linux user-mode calls (what qemu-ppc serves to the test programs).

void linux_user_syscall(Context& ctx, u8* base, u32) {
  auto answer = [&](u32 value, bool failed) {
    ctx.gpr[3] = value;
    u32 so = 0x10000000u;  // CR0[SO] flags an error, r3 then holds errno
    ctx.cr = failed ? (ctx.cr | so) : (ctx.cr & ~so);
  };
  switch (ctx.gpr[0]) {
    case 1:  // exit
      exit_guest(int(ctx.gpr[3]));
    case 4: {  // write
      u32 fd = ctx.gpr[3], address = ctx.gpr[4], length = ctx.gpr[5];
      if (fd != 1 && fd != 2) return answer(9, true);  // EBADF
      const u8* bytes = length ? guest_span(base, address, length) : base;
      if (!bytes) return answer(14, true);  // EFAULT
#if defined(_WIN32)
      // The guest's bytes go out as they are, without CR insertion.
      static const bool binary = (_setmode(1, _O_BINARY), _setmode(2, _O_BINARY), true);
      (void)binary;
#endif
      std::FILE* out = fd == 1 ? stdout : stderr;
      size_t written = std::fwrite(bytes, 1, length, out);
      std::fflush(out);
      return answer(u32(written), false);
    }
    default: return answer(38, true);  // ENOSYS
  }
}

// ---------------------------------------------------------------------------
// Guest memory and the loader.

u8* map_guest_memory(std::string* error) {
  static std::mutex lock;
  static u8* base = nullptr;
  static std::string failure;
  std::lock_guard<std::mutex> guard(lock);
  if (!base && failure.empty()) {
    base = detail::platform_map_guest(&failure);
    if (!base && failure.empty()) failure = "cannot map guest memory";
  }
  if (!base && error) *error = failure;
  return base;
}

namespace {

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
void put_be32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}

bool fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fail(std::string* error, const char* format, ...) {
  if (error) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *error = text;
  }
  return false;
}

// exit_guest's way back into run_entry.
void* g_exit_jump[5];
bool g_running = false;
int g_exit_code = 0;

}  // namespace

bool load_dol(const RecompiledModule& module, const void* dol, std::size_t size, Context& ctx, u8* base,
              std::string* error, const LoadOptions& options) {
  const u8* file = static_cast<const u8*>(dol);
  if (!file || size < 0x100) return fail(error, "not a DOL: %u bytes is shorter than its header", unsigned(size));
  u32 bss_address = be32(file + 0xD8), bss_size = be32(file + 0xDC), entry = be32(file + 0xE0);
  if (entry != module.entry)
    return fail(error, "the DOL's entry point %08X is not the recompiled program's %08X", entry, module.entry);
  for (unsigned i = 0; i < 18; ++i) {
    u32 offset = be32(file + 4 * i), address = be32(file + 0x48 + 4 * i), length = be32(file + 0x90 + 4 * i);
    if (!length) continue;
    if (u64(offset) + length > size)
      return fail(error, "DOL section %u (%u bytes at offset %08X) reaches past the end of the file", i, length, offset);
    if (!guest_span(base, address, length))
      return fail(error, "DOL section %u (%08X, %u bytes) lies outside guest RAM", i, address, length);
  }
  if (bss_size && !guest_span(base, bss_address, bss_size))
    return fail(error, "DOL BSS (%08X, %u bytes) lies outside guest RAM", bss_address, bss_size);
  for (size_t i = 0; i < module.patch_count; ++i) {
    if (!guest_span(base, module.patches[i].address, 4))
      return fail(error, "instruction patch at %08X lies outside guest RAM", module.patches[i].address);
  }

  // Fresh mappings are zero already; touching all of RAM would cost a page
  // fault per page before the game even starts.
  static u8* loaded_before = nullptr;
  if (loaded_before == base) {
    std::memset(base + kRamStart, 0, kRamSize);
    std::memset(base + kLockedCacheStart, 0, kLockedCacheSize);
  }
  loaded_before = base;
  // What the boot loader leaves in low memory for the OS.
  put_be32(base + 0x80000020u, 0x0D15EA5Eu);
  put_be32(base + 0x80000028u, 0x01800000u);  // physical memory size
  put_be32(base + 0x800000F0u, 0x01800000u);  // simulated memory size
  put_be32(base + 0x800000F8u, 162000000u);   // bus clock
  put_be32(base + 0x800000FCu, 486000000u);   // core clock
  if (bss_size) std::memset(base + bss_address, 0, bss_size);
  for (unsigned i = 0; i < 18; ++i) {
    u32 offset = be32(file + 4 * i), address = be32(file + 0x48 + 4 * i), length = be32(file + 0x90 + 4 * i);
    if (length) std::memcpy(base + address, file + offset, length);
  }
  for (size_t i = 0; i < module.patch_count; ++i) put_be32(base + module.patches[i].address, module.patches[i].value);

  set_module(module);
  ctx = Context{};
  ctx.gpr[1] = options.stack_top;
  ctx.gpr[2] = module.sda2_base;
  ctx.gpr[13] = module.sda_base;
  ctx.lr = options.return_address;
  ctx.msr = 0x00002032u;               // FP, IR, DR, RI
  ctx.spr[kSprHid2] = 0xA0000000u;     // LSQE, PSE
  return true;
}

int run_entry(Context& ctx, u8* base) {
  if (!g_module) fatal("run_entry: no module loaded");
  GuestFunction entry = find_function(g_module->entry);
  if (!entry) fatalf("the entry point %08X has no recompiled function", g_module->entry);
  bool outer = g_running;
  if (!outer) {
    g_running = true;
    if (__builtin_setjmp(g_exit_jump)) {
      g_running = false;
      return g_exit_code;
    }
  }
  entry(ctx, base);
  if (!outer) g_running = false;
  return int(ctx.gpr[3]);
}

void exit_guest(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_running) {
    g_exit_code = code;
    __builtin_longjmp(g_exit_jump, 1);
  }
  std::exit(code);
}

}  // namespace ppc
