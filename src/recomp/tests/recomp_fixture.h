// Small guest programs for the recompiler tests: instruction helpers over
// gekko::encode, a DOL made with DolBuilder, and a g++ check of the output.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "gekko/ops.h"
#include "recomp/analysis.h"
#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/program.h"
#include "recomp/symbols.h"
#include "testing/testing.h"

namespace fx {

using gekko::Op;

// Every helper passes its operands in the order gekko::encode takes for that op. int64_t carries
// negative displacements and offsets.
inline uint32_t enc(Op op, std::initializer_list<int64_t> v) { return gekko::encode(op, v); }
// The target goes in as the byte offset to minus from, so the word is right only when placed at
// from. lk sets the link bit that makes this a bl.
inline uint32_t b(uint32_t from, uint32_t to, bool lk = false) {
  return enc(Op::b, {int64_t(to) - int64_t(from), 0, lk});
}
// Conditional branches use the same relative rule. bo and bi are passed as raw fields.
inline uint32_t bc(uint32_t bo, uint32_t bi, uint32_t from, uint32_t to, bool lk = false) {
  return enc(Op::bc, {bo, bi, int64_t(to) - int64_t(from), 0, lk});
}
// BO 4 branches when the CR bit is clear, and BI 2 is cr0's EQ bit. bgt uses BO 12 (branch when
// set) on BI 1, cr0's GT bit.
inline uint32_t bne(uint32_t from, uint32_t to) { return bc(4, 2, from, to); }
inline uint32_t bgt(uint32_t from, uint32_t to) { return bc(12, 1, from, to); }
// BO 20 branches always, so blr and bctr are unconditional. bctrl differs only in setting the link
// bit.
inline uint32_t blr() { return enc(Op::bclr, {20, 0, 0}); }
inline uint32_t bctr() { return enc(Op::bcctr, {20, 0, 0}); }
inline uint32_t bctrl() { return enc(Op::bcctr, {20, 0, 1}); }
// ori r0, r0, 0 is the standard PowerPC no-op.
inline uint32_t nop() { return enc(Op::ori, {0, 0, 0}); }
// With rA 0, addi and addis read zero rather than r0, which makes these load immediates.
inline uint32_t li(int rd, int64_t v) { return enc(Op::addi, {rd, 0, v}); }
inline uint32_t addi(int rd, int ra, int64_t v) { return enc(Op::addi, {rd, ra, v}); }
inline uint32_t lis(int rd, int64_t v) { return enc(Op::addis, {rd, 0, v}); }
// SPR 9 is the count register.
inline uint32_t mtctr(int rs) { return enc(Op::mtspr, {9, rs}); }
inline uint32_t lwzx(int rd, int ra, int rb) { return enc(Op::lwzx, {rd, ra, rb}); }
// Rotates left by n and keeps bits 0 to 31-n, which clears the n bits rotated into the bottom. For
// n=2 the mask is bits 0 to 29.
inline uint32_t slwi(int ra, int rs, int n) { return enc(Op::rlwinm, {ra, rs, n, 0, 31 - n, 0}); }
// The first operand 0 selects cr0, the field that bne and bgt above test.
inline uint32_t cmplwi(int ra, int64_t v) { return enc(Op::cmpli, {0, ra, v}); }
inline uint32_t lwz(int rd, int ra, int64_t d) { return enc(Op::lwz, {rd, ra, d}); }
inline uint32_t stw(int rs, int ra, int64_t d) { return enc(Op::stw, {rs, ra, d}); }
inline uint32_t add(int rd, int ra, int rb) { return enc(Op::add, {rd, ra, rb, 0, 0}); }

// PowerPC words are big-endian, so 0x12345678 is stored as 12 34 56 78.
inline std::vector<uint8_t> be_bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    out.push_back(uint8_t(w >> 24));
    out.push_back(uint8_t(w >> 16));
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w));
  }
  return out;
}

// A DOL, symbols and configuration, and the Program built on them. Not
// movable: the Program points at the Dol and the Config.
struct World {
  // Sections collect here. build() serializes the builder and parses the bytes into dol, so the
  // tests go through the same parser as real DOL files.
  recomp::DolBuilder builder;
  recomp::Dol dol;
  recomp::SymbolFile symbols;
  recomp::Config config;
  recomp::Program program;
  // Holds the message from the last failed parse or build.
  std::string error;

  World() = default;
  World(const World&) = delete;

  void text(uint32_t address, const std::vector<uint32_t>& words) { builder.add_text(address, be_bytes(words)); }
  void entry(uint32_t address) { builder.entry = address; }
  void data(uint32_t address, const std::vector<uint32_t>& words) { builder.add_data(address, be_bytes(words)); }
  // has_size false gives a symbol with no size at all. func and object always mark their size as
  // given, even when it is 0.
  void sym(const std::string& name, uint32_t address, recomp::SymbolKind kind, uint32_t size = 0, bool has_size = true) {
    recomp::Symbol s;
    s.name = name;
    s.address = address;
    s.kind = kind;
    s.size = size;
    s.has_size = has_size;
    symbols.symbols.push_back(s);
  }
  void func(const std::string& name, uint32_t address, uint32_t size) {
    sym(name, address, recomp::SymbolKind::Function, size);
  }
  void object(const std::string& name, uint32_t address, uint32_t size) {
    sym(name, address, recomp::SymbolKind::Object, size);
  }
  void label(const std::string& name, uint32_t address) { sym(name, address, recomp::SymbolKind::Label, 0, false); }

  // Each call rebuilds the DOL from builder, so sections added since the last call take effect.
  // The Program is rebuilt with the current symbols and config.
  bool build() {
    if (!dol.parse(builder.build(), &error)) return false;
    return program.build(dol, &symbols, config, &error);
  }
  // Dereferences function_at without a check, so callers must pass the start of a function that
  // exists.
  const recomp::Function& fn(uint32_t start) const { return *program.function_at(start); }
  // Finds the function through fn, so the same precondition holds.
  recomp::FunctionAnalysis analyze(uint32_t start) const { return program.analyze(fn(start)); }
};

// Dispatch chains: each level's block is reached only through the previous
// level's table, so it is found one pass later. r5 holds the tables' base.
inline void chain(World& w, uint32_t T, uint32_t D, int levels) {
  // lis puts D's high half in r5 and leaves the low half zero. D's low half must therefore be zero
  // for table k to sit at r5 + 4k.
  std::vector<uint32_t> code = {lis(5, D >> 16)};
  std::vector<uint32_t> tables;
  for (int k = 0; k < levels; ++k) {
    // The lis takes the first word, and each level then takes four instructions (16 bytes), so
    // level k's block starts at T + 4 + 16k.
    const uint32_t block = T + 4 + 16 * k;
    // r4 points at table k. lwzx loads the word at r4 + r3, and mtctr plus bctr jump to it.
    code.push_back(addi(4, 5, 4 * k));
    code.push_back(lwzx(0, 4, 3));
    code.push_back(mtctr(0));
    code.push_back(bctr());
    // Table k holds the start of level k+1's block, and the last table points at the final blr.
    // With 2 levels, table 0 is T+0x14 and table 1 is T+0x24, the blr.
    tables.push_back(block + 16);
    // Each table is declared as a 4-byte object at its own address.
    w.object("t" + std::to_string(k), D + 4 * k, 4);
  }
  code.push_back(blr());
  w.text(T, code);
  w.data(D, tables);
  // The function covers the lis, four words per level and the blr: 4 * (2 + 4 * levels) bytes.
  w.func("chain", T, uint32_t(code.size() * 4));
}

// Declarations of the runtime that the generated code calls, with the exact
// argument count of every instruction, so a wrong call fails to compile.
inline void write_runtime_decls(const std::filesystem::path& dir) {
  // Context declares only lr, ctr, the GPRs and exception_return, so generated code that uses any
  // other field fails to compile against this header.
  std::string r =
      "#pragma once\n#include <cstddef>\n#include <cstdint>\n#include <string>\nnamespace ppc {\n"
      "using u8 = std::uint8_t;\nusing u32 = std::uint32_t;\n"
      "enum class Mem { Ram, Mmio, GatherPipe, Checked };\n"
      "struct Context { u32 lr, ctr; u32 gpr[32]; bool exception_return; };\n"
      "struct Hooks { void (*syscall)(Context&, u8*, u32); void (*rfi)(Context&, u8*, u32); };\n"
      "extern Hooks g_hooks;\n"
      "[[noreturn]] void fatal(const char*);\n"
      "bool bc_cond(Context&, u32, u32);\nbool bcctr_cond(Context&, u32, u32);\n"
      "void call(Context&, u8*, u32);\nvoid jump(Context&, u8*, u32, u32, u32);\n"
      "void check_interrupts(Context&, u8*);\nnamespace op {\n";
  // Each op is declared with one long long per signature field, after leading parameters chosen by
  // its class. Alu gets the context only, Memory is a template on Mem and also takes the base,
  // System takes the base, and Trap adds a u32. Flow ops get no declaration.
  for (const gekko::OpInfo& info : gekko::all_ops()) {
    std::string params;
    for (size_t i = 0; i < gekko::sig_fields(info.sig).size(); ++i) params += ", long long";
    const std::string id = info.ident;
    switch (info.op_class) {
      case gekko::OpClass::Alu: r += "void " + id + "(Context&" + params + ");\n"; break;
      case gekko::OpClass::Memory: r += "template <Mem M> void " + id + "(Context&, u8*" + params + ");\n"; break;
      case gekko::OpClass::System: r += "void " + id + "(Context&, u8*" + params + ");\n"; break;
      case gekko::OpClass::Trap: r += "void " + id + "(Context&, u8*, u32" + params + ");\n"; break;
      case gekko::OpClass::Flow: break;
    }
  }
  // The function macros give every generated function the (Context&, u8*) signature.
  // PPC_TRACE_ENTER only evaluates its argument and discards it.
  r += "}  // namespace op\n}  // namespace ppc\n"
       "#define PPC_FUNC_IMPL(n) void n(::ppc::Context& ctx, ::ppc::u8* base)\n"
       "#define PPC_WEAK_FUNC(n) __attribute__((weak)) void n(::ppc::Context& ctx, ::ppc::u8* base)\n"
       "#define PPC_EXTERN_FUNC(n) extern void n(::ppc::Context& ctx, ::ppc::u8* base)\n"
       "#define PPC_HOOK(n) extern void n(::ppc::Context& ctx, ::ppc::u8* base)\n"
       "#define PPC_TRACE_ENTER(a) ((void)(a))\n";
  testing_support::write_file(dir / "ppc" / "recomp.h", r);
  // Declares the tables a generated module fills in: address-to-function mappings, instruction
  // patches, the entry, and the two SDA bases.
  testing_support::write_file(dir / "ppc" / "module.h",
                              "#pragma once\n#include \"ppc/recomp.h\"\nnamespace ppc {\n"
                              "struct FuncMapping { u32 address; void (*function)(Context&, u8*); };\n"
                              "struct InstructionPatch { u32 address; u32 value; };\n"
                              "struct RecompiledModule { const FuncMapping* functions; u32 function_count;\n"
                              "  const InstructionPatch* patches; u32 patch_count; u32 entry; u32 sda_base; u32 sda2_base; };\n"
                              "}\n");
}

// The build kit's own runtime headers, once they are all there.
inline std::filesystem::path kit_runtime() {
  // Returns an empty path unless both headers exist, and callers skip the kit compile in that
  // case.
  auto dir = testing_support::source_dir() / "kit" / "sdk";
  if (std::filesystem::exists(dir / "ppc" / "recomp.h") && std::filesystem::exists(dir / "ppc" / "module.h"))
    return dir;
  return {};
}

// g++ on all the .cpp files of `dir` at once (one unity file, so the check
// stays fast) against the headers in `include`; the messages go to *log.
inline bool compiles(const std::filesystem::path& dir, const std::filesystem::path& include, std::string* log) {
  // The unity file and the log sit next to dir rather than inside it, so the directory scan below
  // never includes the unity file in itself.
  const auto unity = dir.parent_path() / (dir.filename().string() + "-unity.cpp");
  const auto out = dir.parent_path() / (dir.filename().string() + "-compile.log");
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".cpp") text += "#include \"" + e.path().string() + "\"\n";
  testing_support::write_file(unity, text);
  // -fsyntax-only checks the code without writing object files. Paths are wrapped in single quotes
  // for the shell.
  const std::string cmd = "g++ -std=c++20 -fsyntax-only -I'" + include.string() + "' -I'" + dir.string() + "' '" +
                          unity.string() + "' > '" + out.string() + "' 2>&1";
  // Any non-zero status counts as failure, and the log is read only then.
  if (std::system(cmd.c_str()) == 0) return true;
  *log = testing_support::read_file(out);
  return false;
}

inline bool have_host_gxx() {
#ifdef _WIN32
  return false;
#else
  // Any failure to run g++ --version counts as no compiler. On Windows the answer is always false.
  return std::system("g++ --version > /dev/null 2>&1") == 0;
#endif
}

}  // namespace fx
