/*
 * Tests the Program layer of the recompiler. It covers sorting guest addresses into access kinds,
 * turning symbol names into C identifiers, and Program::build. Program::build gathers function
 * candidates from a symbols file and from config overrides, shortens overlapping functions, adds
 * secondary entries reached by branches, and applies instruction patches. Each build test fills a
 * fixture World with text, data and symbols, calls build, and then checks the function list, the
 * ranges, the identifiers and the warnings. Warnings are compared as exact strings in their exact
 * order, so any change to the message wording or to the reporting order shows up here.
 */
#include <gtest/gtest.h>

#include "recomp/program.h"
#include "recomp_fixture.h"

using namespace fx;
using recomp::AccessKind;

namespace {

// Text base shared by the tests. sanitize_identifier's suffix is this address in eight hex digits,
// so "main" becomes "main_80003000".
constexpr uint32_t T = 0x80003000;

// The cases probe the first byte, the last byte and the byte just past each window. RAM is
// 0x80000000 to 0x83FFFFFF and 0xC0000000 to 0xC3FFFFFF. The gather pipe 0xCC008000 to 0xCC008FFF
// sits inside the MMIO block 0xCC000000 to 0xCC00FFFF. A second MMIO block runs from 0xC8000000 to
// 0xC8FFFFFF. 0xE0003FFF is Ram while 0xE0004000 is Checked, and low addresses are Checked.
TEST(ClassifyAddress, Windows) {
  const struct {
    uint32_t address;
    AccessKind kind;
  } cases[] = {
      {0x80000000, AccessKind::Ram},        {0x83FFFFFF, AccessKind::Ram},     {0x84000000, AccessKind::Checked},
      {0xC0000000, AccessKind::Ram},        {0xC3FFFFFF, AccessKind::Ram},     {0xCC008000, AccessKind::GatherPipe},
      {0xCC008FFF, AccessKind::GatherPipe}, {0xCC009000, AccessKind::Mmio},    {0xCC000000, AccessKind::Mmio},
      {0xCC00FFFF, AccessKind::Mmio},       {0xCC010000, AccessKind::Checked}, {0xC8000000, AccessKind::Mmio},
      {0xC8FFFFFF, AccessKind::Mmio},       {0xC9000000, AccessKind::Checked}, {0xE0003FFF, AccessKind::Ram},
      {0xE0004000, AccessKind::Checked},    {0x00000000, AccessKind::Checked}, {0x7FFFFFFF, AccessKind::Checked},
  };
  // Both kinds are compared as int so a failure prints a number. The address goes to the stream in
  // hex to show which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(int(recomp::classify_address(c.address)), int(c.kind)) << std::hex << c.address;
  EXPECT_STREQ(recomp::access_kind_name(AccessKind::GatherPipe), "GatherPipe");
  // A value outside the named kinds, 7 here, is expected to read back as "Checked" as well.
  EXPECT_STREQ(recomp::access_kind_name(AccessKind(7)), "Checked");
}

// The cases trace these rules. An empty name becomes fn_ plus the address. Reserved or clashing
// names (main, guest, while) keep their text and gain the suffix. A leading "__" or "_" plus a
// capital is rewritten to start with "f_" and gains the suffix. A leading digit gets a "_" in
// front. A single replaced character, as in "operator new", adds no suffix, but a run of
// underscores, written (a__b) or produced by replacement (Foo::bar), collapses to one and adds it.
TEST(SanitizeIdentifier, Rules) {
  const struct {
    const char* name;
    const char* ident;
  } cases[] = {
      {"", "fn_80003000"},
      {"main", "main_80003000"},
      {"__init", "f_init_80003000"},
      {"_Foo", "f_Foo_80003000"},
      {"a__b", "a_b_80003000"},
      {"operator new", "operator_new"},
      {"3dRender", "_3dRender"},
      {"draw", "draw"},
      {"_foo", "_foo"},
      {"Foo::bar", "Foo_bar_80003000"},  // "::" becomes "__"
      {"caf\xC3\xA9", "caf__80003000"},  // two bytes, two underscores, then collapsed
      {"guest", "guest_80003000"},
      {"while", "while_80003000"},
  };
  // Every case passes T, so each suffix reads 80003000.
  for (const auto& c : cases) EXPECT_EQ(recomp::sanitize_identifier(c.name, T), c.ident) << c.name;
}

// The candidates traced: nosize has size 0 and is dropped silently, and untyped has kind None.
// second shares its start with first and replaces it. The override at T+0x40 has an empty name, so
// it widens keepname to 0x20 but keeps that name. tail asks for 0x40 from T+0xF0 and is clipped at
// T+0x100, the end of the 0x100-byte section. odd_size's length of 6 is reported as a bad range.
TEST(ProgramBuild, CandidatesFromSymbolsAndOverrides) {
  World w;
  w.text(T, std::vector<uint32_t>(0x100 / 4, nop()));
  w.data(0x80100000, {0, 0, 0, 0});
  w.func("nosize", T + 0x00, 0);                                         // ignored, no warning
  w.sym("untyped", T + 0x04, recomp::SymbolKind::None, 8);                 // not a candidate
  w.func("in_data", 0x80100000, 8);                                      // warned when read
  w.func("first", T + 0x10, 8);
  w.func("second", T + 0x10, 0x10);                                      // replaces "first"
  w.func("keepname", T + 0x40, 4);
  w.config.functions = {{T + 0x40, 0x20, ""},                            // range only, name kept
                        {T + 0x80, 0x10, "added"},                       // new, named
                        {0x80100004, 8, "odd_place"},                    // not text
                        {T + 0xA0, 6, "odd_size"},                       // bad range
                        {T + 0xF0, 0x40, "tail"}};                       // clipped at section end
  ASSERT_TRUE(w.build()) << w.error;

  std::vector<std::string> names;
  for (const auto& f : w.program.functions) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"second", "keepname", "added", "tail"}));
  EXPECT_EQ(w.fn(T + 0x10).end, T + 0x20);
  EXPECT_EQ(w.fn(T + 0x40).end, T + 0x60);
  EXPECT_EQ(w.fn(T + 0xF0).end, T + 0x100);
  // The symbol warning comes first. odd_size is warned before odd_place although the override list
  // gives them the other way round, so this pins the order in which build reports problems.
  EXPECT_EQ(w.program.warnings, (std::vector<std::string>{
                                    "function in_data is not in a text section; skipped",
                                    "function odd_size has a bad range; skipped",
                                    "function odd_place is not in a text section; skipped",
                                }));
}

// A would span T+0x100 to T+0x180, but B starts at T+0x140. A is therefore cut to end at T+0x140,
// and one warning names both functions. B keeps its full 0xC0 bytes up to T+0x200.
TEST(ProgramBuild, OverlapTruncatesTheEarlierFunction) {
  World w;
  w.text(T, std::vector<uint32_t>(0x200 / 4, nop()));
  w.func("A", T + 0x100, 0x80);
  w.func("B", T + 0x140, 0xC0);
  ASSERT_TRUE(w.build());
  EXPECT_EQ(w.fn(T + 0x100).end, T + 0x140);
  EXPECT_EQ(w.fn(T + 0x140).end, T + 0x200);
  EXPECT_EQ(w.program.warnings, std::vector<std::string>{"function A overlaps B; truncated"});
}

// The only symbol has size 0, so there are no candidates at all and build fails with the message
// below.
TEST(ProgramBuild, NoCandidatesFails) {
  World w;
  w.text(T, {blr()});
  w.func("zero", T, 0);
  EXPECT_FALSE(w.build());
  EXPECT_EQ(w.error, "no functions: provide a symbols file or [[function]] entries");

  // Candidates that are all skipped still build, with their warnings.
  World v;
  v.text(T, {blr()});
  // T+2 is not on a 4-byte boundary, so this entry is skipped. Having had a candidate at all is
  // what lets build succeed with an empty list and one warning.
  v.config.functions = {{T + 2, 4, "x"}};
  EXPECT_TRUE(v.build());
  EXPECT_TRUE(v.program.functions.empty());
  EXPECT_EQ(v.program.warnings.size(), 1u);
}

// The expected identifiers traced: the first draw keeps its name. The symbol literally named
// draw_80003020 takes that identifier, so the third draw's suffixed form collides and gets "_2".
// g_module, taken, entry_lr and the hook's name on_frame take the address suffix. The unnamed
// function becomes fn_80003080.
TEST(ProgramBuild, IdentifiersAreUnique) {
  World w;
  w.text(T, std::vector<uint32_t>(0x100 / 4, blr()));
  w.func("draw", T + 0x00, 4);
  w.func("draw_80003020", T + 0x10, 4);  // already the suffixed form of the next one
  w.func("draw", T + 0x20, 4);
  w.func("draw?", T + 0x30, 4);          // sanitises to draw_ , distinct
  w.func("g_module", T + 0x40, 4);       // names the generated code uses itself
  w.func("taken", T + 0x50, 4);
  w.func("entry_lr", T + 0x60, 4);
  w.func("on_frame", T + 0x70, 4);       // a hook's name
  w.func("", T + 0x80, 4);
  // Registering a hook named on_frame reserves that name, which makes the function at T+0x70 take
  // a suffix.
  w.config.hooks[T + 0x90] = {T + 0x90, "on_frame", false, false};
  ASSERT_TRUE(w.build());
  std::vector<std::string> idents;
  for (const auto& f : w.program.functions) idents.push_back(f.ident);
  EXPECT_EQ(idents, (std::vector<std::string>{"draw", "draw_80003020", "draw_80003020_2", "draw_", "g_module_80003040",
                                              "taken_80003050", "entry_lr_80003060", "on_frame_80003070",
                                              "fn_80003080"}));
}

// Traced: the bl to T+0x28 and the bne to T+0x30 land inside work, and each adds a function
// running to work's end at T+0x40. The b to work's start, the bl to T+0x0C inside caller, and the
// bl to T+0x200, which hits no function, add nothing. That gives four functions.
TEST(ProgramBuild, SecondaryEntries) {
  World w;
  // caller: bl into the middle of work, b to work's start, a branch inside
  // itself, a bc into work's middle, and a call outside every function.
  std::vector<uint32_t> code(0x40 / 4, nop());
  code[0] = b(T + 0x00, T + 0x28, true);       // bl work+8
  code[1] = b(T + 0x04, T + 0x20, false);      // b work (its start)
  code[2] = b(T + 0x08, T + 0x0C, true);       // bl inside caller
  code[3] = bne(T + 0x0C, T + 0x30);           // bne work+0x10
  code[4] = b(T + 0x10, T + 0x200, true);      // outside every function
  code[5] = blr();
  // Index 15 is the last word, T+0x3C, so work ends in a return.
  code[8 + 7] = blr();
  w.text(T, code);
  w.func("caller", T, 0x20);
  w.func("work", T + 0x20, 0x20);
  w.label("work_mid", T + 0x28);
  // Both labels sit at T+0x28. The checks below expect the first one given, work_mid, to name the
  // entry.
  w.label("shadowed", T + 0x28);  // the first label at an address names it
  ASSERT_TRUE(w.build());

  ASSERT_EQ(w.program.functions.size(), 4u);
  const recomp::Function* mid = w.program.function_at(T + 0x28);
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->name, "work_mid");
  EXPECT_EQ(mid->end, T + 0x40);
  const recomp::Function* bc_entry = w.program.function_at(T + 0x30);
  ASSERT_NE(bc_entry, nullptr);
  // No label marks T+0x30, so this entry gets the fn_ plus address identifier.
  EXPECT_EQ(bc_entry->ident, "fn_80003030");
  EXPECT_EQ(bc_entry->end, T + 0x40);
  // Index 2 comes after caller and work, so the secondary entries are placed after the symbol
  // functions.
  EXPECT_EQ(w.program.functions[2].start, T + 0x28);  // secondary entries follow, ascending
  EXPECT_EQ(w.program.function_at(T + 0x0C), nullptr);
  EXPECT_EQ(w.fn(T + 0x20).end, T + 0x40);  // the containing function keeps its range
}

// config.patches overrides the word that Program::instruction returns at its address. Unpatched
// words come from the DOL, and an address outside every section reads as 0.
TEST(ProgramBuild, InstructionAppliesPatches) {
  World w;
  w.text(T, {nop(), blr()});
  w.func("f", T, 8);
  w.config.patches[T] = 0x12345678;
  ASSERT_TRUE(w.build());
  EXPECT_EQ(w.program.instruction(T), 0x12345678u);
  EXPECT_EQ(w.program.instruction(T + 4), blr());
  EXPECT_EQ(w.program.instruction(0x90000000), 0u);
  // World::build parses the DOL again and rebuilds the Program, so the same World can be rebuilt
  // after a symbol is added.
  w.object("tbl", T + 4, 8);
  ASSERT_TRUE(w.build());
  EXPECT_EQ(w.program.object_size(T + 4).value_or(0), 8u);
  // T starts the function f but no object, so object_size gives no value there.
  EXPECT_FALSE(w.program.object_size(T).has_value());
}

}  // namespace
