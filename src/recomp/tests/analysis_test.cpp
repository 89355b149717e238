#include <gtest/gtest.h>

#include "recomp/analysis.h"
#include "recomp_fixture.h"

using namespace fx;
using recomp::AccessKind;

namespace {

constexpr uint32_t T = 0x80003000;
constexpr uint32_t D = 0x80100000;

// A bounds-checked switch on r3 through a table at `table`:
//   0 cmplwi r3,3 / 4 bgt 0x40 / 8 lis r4 / C addi r4 / 10 slwi r0,r3,2 /
//   14 lwzx r0,r4,r0 / 18 mtctr r0 / 1C bctr / 20.. four cases / 40 default
std::vector<uint32_t> switch_code(uint32_t table) {
  std::vector<uint32_t> c = {cmplwi(3, 3), bgt(T + 4, T + 0x40), lis(4, table >> 16), addi(4, 4, int16_t(table & 0xFFFF)),
                             slwi(0, 3, 2), lwzx(0, 4, 0), mtctr(0), bctr()};
  for (int k = 0; k < 4; ++k) {
    c.push_back(li(3, k));
    c.push_back(blr());
  }
  c.push_back(li(3, -1));
  c.push_back(blr());
  return c;
}

const std::vector<uint32_t> kCases = {T + 0x20, T + 0x28, T + 0x30, T + 0x38};

TEST(JumpTables, UnsizedTableEndsAtFirstWordOutside) {
  World w;
  w.text(T, switch_code(D));
  std::vector<uint32_t> table = kCases;
  table.push_back(T + 0x44);  // inside, still taken
  table.push_back(T + 0x22);  // not a multiple of 4: ends the table
  table.push_back(T + 0x20);
  w.data(D, table);
  w.func("sw", T, 0x48);
  ASSERT_TRUE(w.build());
  const auto a = w.analyze(T);
  ASSERT_EQ(a.jump_tables.count(T + 0x1C), 1u);
  EXPECT_EQ(a.jump_tables.at(T + 0x1C).table, D);
  std::vector<uint32_t> want = kCases;
  want.push_back(T + 0x44);
  EXPECT_EQ(a.jump_tables.at(T + 0x1C).targets, want);
  for (uint32_t t : want) EXPECT_TRUE(a.labels.count(t)) << std::hex << t;
  EXPECT_TRUE(a.labels.count(T + 0x40));
  EXPECT_TRUE(a.warnings.empty());
}

TEST(JumpTables, UnsizedTableIsCappedAt1024) {
  World w;
  std::vector<uint32_t> code = switch_code(D);
  w.text(T, code);
  w.data(D, std::vector<uint32_t>(1500, T + 0x20));
  w.func("sw", T, 0x48);
  ASSERT_TRUE(w.build());
  EXPECT_EQ(w.analyze(T).jump_tables.at(T + 0x1C).targets.size(), 1024u);
}

TEST(JumpTables, ObjectSizeBoundsTheTable) {
  struct Case {
    uint32_t size;
    size_t entries;
  };
  for (const Case c : {Case{40, 10}, Case{2, 0}, Case{7, 1}}) {
    World w;
    w.text(T, switch_code(D));
    std::vector<uint32_t> table = kCases;
    table.resize(12, 0x81000000);  // outside the function: taken anyway when sized
    w.data(D, table);
    w.func("sw", T, 0x48);
    w.object("table", D, c.size);
    ASSERT_TRUE(w.build());
    const auto a = w.analyze(T);
    if (c.entries == 0) {
      EXPECT_TRUE(a.jump_tables.empty());
      EXPECT_EQ(a.warnings, std::vector<std::string>{"unresolved bctr at 8000301C (dispatched at runtime)"});
    } else {
      EXPECT_EQ(a.jump_tables.at(T + 0x1C).targets.size(), c.entries) << c.size;
      EXPECT_TRUE(a.warnings.empty());
    }
  }
}

TEST(JumpTables, PatternVariants) {
  // lwzx with rA = 0 takes rB as the base.
  {
    World w;
    w.text(T, {lis(5, D >> 16), lwzx(0, 0, 5), mtctr(0), bctr(), blr()});
    w.data(D, {T + 0x10, 0});
    w.func("f", T, 0x14);
    ASSERT_TRUE(w.build());
    EXPECT_EQ(w.analyze(T).jump_tables.at(T + 0xC).targets, std::vector<uint32_t>{T + 0x10});
  }
  // rA unknown, rB known: rB is the base.
  {
    World w;
    w.text(T, {lis(5, D >> 16), lwzx(0, 9, 5), mtctr(0), bctr(), blr()});
    w.data(D, {T + 0x10, 0});
    w.func("f", T, 0x14);
    ASSERT_TRUE(w.build());
    EXPECT_EQ(w.analyze(T).jump_tables.at(T + 0xC).table, D);
  }
  // The CTR source was last written by something else than the lwzx.
  {
    World w;
    w.text(T, {lis(5, D >> 16), lwzx(0, 0, 5), addi(0, 0, 4), mtctr(0), bctr(), blr()});
    w.data(D, {T + 0x14, 0});
    w.func("f", T, 0x18);
    ASSERT_TRUE(w.build());
    const auto a = w.analyze(T);
    EXPECT_TRUE(a.jump_tables.empty());
    EXPECT_EQ(a.warnings, std::vector<std::string>{"unresolved bctr at 80003010 (dispatched at runtime)"});
  }
  // A call (bctrl) needs no table and gets no warning.
  {
    World w;
    w.text(T, {bctrl(), blr()});
    w.func("f", T, 8);
    ASSERT_TRUE(w.build());
    EXPECT_TRUE(w.analyze(T).warnings.empty());
  }
}

TEST(JumpTables, ConfiguredTables) {
  World w;
  w.text(T, switch_code(D));
  w.data(D, kCases);
  w.data(D + 0x100, {T + 0x30, 0xDEADBEEF});
  w.func("sw", T, 0x48);
  w.config.jump_tables = {{T + 0x1C, D, 4}, {T + 0x1C, D + 0x100, 3},  // later wins; unreadable word skipped
                          {T + 0x2000, D, 4}};                          // not in this function
  ASSERT_TRUE(w.build());
  const auto a = w.analyze(T);
  ASSERT_EQ(a.jump_tables.size(), 1u);
  EXPECT_EQ(a.jump_tables.at(T + 0x1C).table, D + 0x100);
  EXPECT_EQ(a.jump_tables.at(T + 0x1C).targets, (std::vector<uint32_t>{T + 0x30, 0xDEADBEEF}));
  EXPECT_TRUE(a.warnings.empty());

  World z;
  z.text(T, {bctr()});
  z.func("f", T, 4);
  z.config.jump_tables = {{T, D, 0}};
  ASSERT_TRUE(z.build());
  const auto b = z.analyze(T);
  ASSERT_EQ(b.jump_tables.count(T), 1u);
  EXPECT_TRUE(b.jump_tables.at(T).targets.empty());
  EXPECT_TRUE(b.warnings.empty());
}

// A table never wraps around the address space, and a count that runs past
// the DOL's data costs no more than the data: the words there are read, in
// order, across the gaps between sections.
TEST(JumpTables, ConfiguredTablesEndWithTheAddressSpace) {
  World w;
  w.text(T, {bctr(), blr()});
  w.func("f", T, 8);
  w.data(D, {1, 2, 3});
  w.data(D + 0x1000 - 2, {0x04050607, 0x08090A0B});  // off the grid of a table at D
  w.data(0xFFFFFFF0, {10, 11, 12, 13});
  w.data(0, {20, 21});  // what a wrapping table would read next
  struct Case {
    const char* what;
    uint32_t table, count;
    std::vector<uint32_t> targets;
  } cases[] = {
      {"the top of the address space", 0xFFFFFFF8, 4, {12, 13}},
      {"a count far past the data", D + 4, 0xFFFFFFFF, {2, 3, 0x06070809, 10, 11, 12, 13}},
      {"the largest count from the bottom", 0, 0xFFFFFFFF,
       {20, 21, bctr(), blr(), 1, 2, 3, 0x06070809, 10, 11, 12, 13}},
      {"words between sections are skipped", D + 0x1000 - 4, 3, {0x06070809}},
  };
  for (const Case& c : cases) {
    w.config.jump_tables = {{T, c.table, c.count}};
    ASSERT_TRUE(w.build());
    const auto a = w.analyze(T);
    ASSERT_EQ(a.jump_tables.count(T), 1u) << c.what;
    EXPECT_EQ(a.jump_tables.at(T).targets, c.targets) << c.what;
  }
}

// Found tables end with the address space too, with a size and without.
TEST(JumpTables, FoundTablesEndWithTheAddressSpace) {
  for (bool sized : {true, false}) {
    World w;
    // r4 = 0 - 8, the table's base at the very top.
    w.text(T, {li(4, -8), slwi(0, 3, 2), lwzx(0, 4, 0), mtctr(0), bctr(), blr(), blr(), blr()});
    w.func("f", T, 0x20);
    w.data(0xFFFFFFF8, {T + 0x14, T + 0x18});
    w.data(0, {T + 0x1C, T + 0x1C});  // what a wrapping table would read next
    if (sized) w.object("table", 0xFFFFFFF8, 16);
    ASSERT_TRUE(w.build());
    const auto a = w.analyze(T);
    ASSERT_EQ(a.jump_tables.count(T + 0x10), 1u) << sized;
    EXPECT_EQ(a.jump_tables.at(T + 0x10).targets, (std::vector<uint32_t>{T + 0x14, T + 0x18})) << sized;
  }
}

TEST(JumpTables, NestedDispatchNeedsOnePassPerLevel) {
  World w;
  chain(w, T, D, 9);
  ASSERT_TRUE(w.build());
  const auto a = w.analyze(T);
  // Eight passes find eight levels; the ninth stays unresolved.
  EXPECT_EQ(a.jump_tables.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a.jump_tables.count(T + 4 + 16 * k + 12), 1u) << k;
  // The eighth table's target takes no part in the labels.
  for (int k = 0; k < 7; ++k) EXPECT_TRUE(a.labels.count(T + 4 + 16 * (k + 1))) << k;
  EXPECT_FALSE(a.labels.count(T + 4 + 16 * 8));
  EXPECT_EQ(a.warnings, std::vector<std::string>{"unresolved bctr at 80003090 (dispatched at runtime)"});
}

// The access kind at `at` of a one-function program.
AccessKind kind_of(const std::vector<uint32_t>& code, size_t at, std::optional<uint32_t> sda = {}) {
  World w;
  std::vector<uint32_t> c = code;
  c.push_back(blr());
  w.text(T, c);
  w.text(0x80400000, {blr()});
  w.func("f", T, uint32_t(c.size() * 4));
  w.func("g", 0x80400000, 4);
  w.config.sda_base = sda;
  EXPECT_TRUE(w.build());
  const auto a = w.analyze(T);
  auto it = a.accesses.find(T + uint32_t(4 * at));
  EXPECT_NE(it, a.accesses.end());
  return it == a.accesses.end() ? AccessKind(99) : it->second;
}

TEST(AccessKinds, Table) {
  const auto call = b(T + 8, 0x80400000, true);
  const struct {
    const char* what;
    std::vector<uint32_t> code;
    size_t at;
    AccessKind kind;
  } cases[] = {
      {"r1 unknown", {lwz(3, 1, 8)}, 0, AccessKind::Ram},
      {"r31 unknown", {lwz(3, 31, 8)}, 0, AccessKind::Checked},
      {"absolute -0x8000", {lwz(3, 0, -0x8000)}, 0, AccessKind::Checked},
      {"absolute ram", {lis(4, 0x8000), lwz(3, 4, 0x10)}, 1, AccessKind::Ram},
      {"gather pipe", {lis(4, 0xCC00), enc(Op::ori, {4, 4, 0x8000}), stw(3, 4, 0)}, 2, AccessKind::GatherPipe},
      {"mmio window", {lis(4, 0xCC00), stw(3, 4, 0x6000)}, 1, AccessKind::Mmio},
      {"second mmio window", {lis(4, 0xC800), lwz(3, 4, 0)}, 1, AccessKind::Mmio},
      {"cached ram", {lis(4, 0xC000), lwz(3, 4, 0)}, 1, AccessKind::Ram},
      {"lwzu r0 is a register", {lis(0, 0x8000), enc(Op::lwzu, {3, 0, 8})}, 1, AccessKind::Ram},
      {"lwzu r0 unknown", {enc(Op::lwzu, {3, 0, 8})}, 0, AccessKind::Checked},
      {"psq 12-bit displacement", {lis(4, 0xCC01), enc(Op::psq_l, {1, 4, -8, 0, 0})}, 1, AccessKind::Mmio},
      {"indexed both known", {lis(4, 0xCC00), li(5, 0x10), lwzx(3, 4, 5)}, 2, AccessKind::Mmio},
      {"indexed literal zero base", {lis(5, 0xCC00), lwzx(3, 0, 5)}, 1, AccessKind::Mmio},
      {"indexed stack base", {lwzx(3, 1, 9)}, 0, AccessKind::Ram},
      {"indexed sda index", {lwzx(3, 9, 13)}, 0, AccessKind::Ram},
      {"indexed known ram base", {lis(4, 0x8000), lwzx(3, 4, 9)}, 1, AccessKind::Ram},
      {"indexed known ram index", {lis(9, 0x8000), lwzx(3, 4, 9)}, 1, AccessKind::Ram},
      {"indexed known mmio base", {lis(4, 0xCC00), lwzx(3, 4, 9)}, 1, AccessKind::Checked},
      {"indexed unknown", {lwzx(3, 9, 10)}, 0, AccessKind::Checked},
      {"dcbz literal base", {lis(4, 0x8000), enc(Op::dcbz, {0, 4})}, 1, AccessKind::Ram},
      {"lswi", {lis(4, 0xCC00), enc(Op::lswi, {5, 4, 8})}, 1, AccessKind::Mmio},
      // A call forgets r0 and r3-r12 only.
      {"r4 after a call", {lis(4, 0xCC00), lis(14, 0xCC00), call, lwz(3, 4, 0)}, 3, AccessKind::Checked},
      {"r14 after a call", {lis(4, 0xCC00), lis(14, 0xCC00), call, lwz(3, 14, 0)}, 3, AccessKind::Mmio},
      // Values built step by step.
      {"rlwinm", {lis(4, 0xCC00), enc(Op::rlwinm, {5, 4, 0, 0, 15, 0}), lwz(3, 5, 0x10)}, 2, AccessKind::Mmio},
      {"mr", {lis(4, 0xC800), enc(Op::or_, {5, 4, 4, 0}), lwz(3, 5, 0)}, 2, AccessKind::Mmio},
      {"xoris", {lis(4, 0x4C00), enc(Op::xoris, {4, 4, 0x8000}), lwz(3, 4, 0)}, 2, AccessKind::Mmio},
      {"overwritten by a load", {lis(4, 0xCC00), lwz(4, 4, 0), lwz(3, 4, 0)}, 2, AccessKind::Checked},
  };
  for (const auto& c : cases) EXPECT_EQ(int(kind_of(c.code, c.at)), int(c.kind)) << c.what;
  // The SDA base is known at entry.
  EXPECT_EQ(int(kind_of({lwz(3, 13, -0x10)}, 0, 0xCC000100u)), int(AccessKind::Mmio));
}

TEST(Propagation, MeetAtJoins) {
  // Two paths into one block: r4 agrees, r5 differs.
  //  0 lis r4 / 4 lis r5,0xCC00 / 8 bne 0x14 / C lis r5,0x8000 / 10 nop /
  // 14 lwz r3,0(r4) / 18 lwz r3,0(r5) / 1C blr
  World w;
  w.text(T, {lis(4, 0xCC00), lis(5, 0xCC00), bne(T + 8, T + 0x14), lis(5, 0x8000), nop(), lwz(3, 4, 0), lwz(3, 5, 0),
             blr()});
  w.func("f", T, 0x20);
  ASSERT_TRUE(w.build());
  const auto a = w.analyze(T);
  EXPECT_EQ(int(a.accesses.at(T + 0x14)), int(AccessKind::Mmio));
  EXPECT_EQ(int(a.accesses.at(T + 0x18)), int(AccessKind::Checked));
  EXPECT_EQ(a.labels, std::set<uint32_t>{T + 0x14});
}

TEST(Propagation, LoopsAndUnreachedBlocks) {
  // A loop that changes r4 on its back edge, and a block nothing reaches
  // (after an unconditional b), which starts from the entry state.
  World w;
  w.text(T, {lis(4, 0xCC00), lwz(3, 4, 0), addi(4, 4, 4), bne(T + 0xC, T + 4), b(T + 0x10, T + 0x1C), lwz(3, 4, 0),
             blr(), blr()});
  w.func("f", T, 0x20);
  ASSERT_TRUE(w.build());
  const auto a = w.analyze(T);
  EXPECT_EQ(int(a.accesses.at(T + 0x4)), int(AccessKind::Checked));
  EXPECT_EQ(int(a.accesses.at(T + 0x14)), int(AccessKind::Checked));
}

TEST(Analysis, WordsPatchesAndInvalidInstructions) {
  World w;
  w.text(T, {nop(), 0x04000000, blr()});
  w.func("f", T, 12);
  w.config.patches[T] = li(3, 1);
  ASSERT_TRUE(w.build());
  // A range running past the text: unreadable words are 0.
  recomp::Function f{T, T + 0x14, "f", "f"};
  const auto a = w.program.analyze(f);
  EXPECT_EQ(a.function, &f);
  EXPECT_EQ(a.words, (std::vector<uint32_t>{li(3, 1), 0x04000000, blr(), 0, 0}));
  EXPECT_EQ(a.ops[0], Op::addi);
  EXPECT_EQ(a.warnings, (std::vector<std::string>{"invalid instruction 04000000 at 80003004",
                                                  "invalid instruction 00000000 at 8000300C",
                                                  "invalid instruction 00000000 at 80003010"}));
}

}  // namespace
