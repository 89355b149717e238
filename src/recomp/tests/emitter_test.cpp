/*
 * Checks the C++ text that recomp::emit_function produces from a World program and its analysis,
 * one emitted line at a time. Most tests build a small function f from encoded instruction words,
 * analyze it from its start and search the emitted text with has_line or find, so they pin exact
 * spelling, operand formats and line order. The cases cover every branch form, when a function
 * captures entry_lr and entry_sp, operand formatting by instruction class, fall-through tails,
 * hooks, switch tables and the name comment at the top.
 */
#include <gtest/gtest.h>

#include "recomp/emitter.h"
#include "recomp_fixture.h"

using namespace fx;

namespace {

constexpr uint32_t T = 0x80003000;
constexpr uint32_t C = 0x80400000;  // "callee"
// X is C + 0x10, the fifth word of the callee text, so the blr there gives throws its body.
constexpr uint32_t X = 0x80400010;  // "throws", listed in exception_return
constexpr uint32_t D = 0x80100000;

// f at T: nop, nop, <instr>, nop, nop, blr; plus callee and throws.
struct Fixture {
  World w;
  explicit Fixture(uint32_t instr, bool interrupt_checks = true) {
    // Six words make f 0x18 bytes. The instruction under test sits at T + 8, with two nops on each
    // side, so it is neither first nor last, and f ends in blr with no fall-through tail.
    w.text(T, {nop(), nop(), instr, nop(), nop(), blr()});
    w.text(C, {blr(), nop(), nop(), nop(), blr()});
    w.func("f", T, 0x18);
    w.func("callee", C, 4);
    w.func("throws", X, 4);
    // Listing throws in exception_return makes each call to it test ctx.exception_return
    // afterwards.
    w.config.exception_return = {"throws"};
    w.config.interrupt_checks = interrupt_checks;
    EXPECT_TRUE(w.build()) << w.error;
  }
  // Emits the function whose analysis starts at start, f by default.
  std::string text(uint32_t start = T) const { return recomp::emit_function(w.program, w.analyze(start)); }
};

// Matches a whole line: the text must hold line with a newline on each side, so a prefix of a
// longer line does not count.
bool has_line(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(Emitter, WholeFunctionText) {
  World w;
  w.text(T, {li(3, 1), blr()});
  w.func("leaf", T, 8);
  ASSERT_TRUE(w.build());
  // A complete leaf function: range comment, implementation with a trace call, a disassembly
  // comment before each operation, blr turned into return, and a weak wrapper named after the
  // symbol. No entry_lr appears because nothing leaves through ::ppc::jump.
  EXPECT_EQ(recomp::emit_function(w.program, w.analyze(T)),
            "// 80003000 - 80003008\n"
            "PPC_FUNC_IMPL(__imp__leaf) {\n"
            "  PPC_TRACE_ENTER(0x80003000u);\n"
            "  // 80003000: li r3, 0x1\n"
            "  ::ppc::op::addi(ctx, 3, 0, 1);\n"
            "  // 80003004: blr\n"
            "  return;\n"
            "}\n"
            "PPC_WEAK_FUNC(leaf) { __imp__leaf(ctx, base); }\n\n");
}

TEST(Emitter, BranchForms) {
  // at is T + 8, where Fixture puts the word; N is at + 4, the return address that every linking
  // form writes to lr.
  const uint32_t at = T + 8;
  const std::string N = "0x8000300Cu";
  const std::string jump = "::ppc::jump(ctx, base, ";
  // entry_state says whether the function must capture entry_lr and entry_sp; only forms that
  // leave through ::ppc::jump need them. Backward and self branches gain an interrupt check,
  // branches to a known function become a call plus return, and unknown targets go through
  // ::ppc::jump or ::ppc::call.
  const struct {
    const char* what;
    uint32_t word;
    std::string line;
    bool entry_state;
  } cases[] = {
      {"b forward", b(at, T + 0x10), "goto loc_80003010;", false},
      {"b backward", b(at, T), "::ppc::check_interrupts(ctx, base); goto loc_80003000;", false},
      {"b self", b(at, at), "::ppc::check_interrupts(ctx, base); goto loc_80003008;", false},
      {"b tail call", b(at, C), "callee(ctx, base); return;", false},
      {"b outside", b(at, 0x80500000), jump + "0x80500000u, entry_lr, entry_sp); return;", true},
      {"ba absolute", enc(Op::b, {-0x100, 1, 0}), jump + "0xFFFFFF00u, entry_lr, entry_sp); return;", true},
      {"bl", b(at, C, true), "ctx.lr = " + N + ";\n  callee(ctx, base);", false},
      {"bl next", b(at, at + 4, true), "ctx.lr = " + N + ";\n  // 8000300C: nop", false},
      {"bl unknown", b(at, 0x80500000, true), "::ppc::call(ctx, base, 0x80500000u);", false},
      {"bl exception return", b(at, X, true), "throws(ctx, base); if (ctx.exception_return) return;", false},
      {"b to exception function", b(at, X), "throws(ctx, base); return;", false},
      {"bne", bne(at, T + 0x10), "if (::ppc::bc_cond(ctx, 4, 2)) { goto loc_80003010; }", false},
      {"bne backward", bne(at, T), "if (::ppc::bc_cond(ctx, 4, 2)) { ::ppc::check_interrupts(ctx, base); goto loc_80003000; }", false},
      {"bc always", bc(20, 0, at, T + 0x10), "goto loc_80003010;", false},
      {"bcl always", bc(20, 0, at, T + 0x10, true),
       "{ const bool taken = true; ctx.lr = " + N + "; if (taken) { ::ppc::call(ctx, base, 0x80003010u); } }", false},
      {"bcl conditional", bc(12, 2, at, T, true),
       "{ const bool taken = ::ppc::bc_cond(ctx, 12, 2); ctx.lr = " + N +
           "; if (taken) { f(ctx, base); } }", false},
      {"blr", blr(), "return;", false},
      {"beqlr", enc(Op::bclr, {12, 2, 0}), "if (::ppc::bc_cond(ctx, 12, 2)) return;", false},
      {"blrl", enc(Op::bclr, {20, 0, 1}),
       "{ const bool taken = true; const ::ppc::u32 target = ctx.lr & ~3u; ctx.lr = " + N +
           "; if (taken) ::ppc::call(ctx, base, target); }", false},
      {"bdnzlrl", enc(Op::bclr, {16, 0, 1}),
       "{ const bool taken = ::ppc::bc_cond(ctx, 16, 0); const ::ppc::u32 target = ctx.lr & ~3u; ctx.lr = " + N +
           "; if (taken) ::ppc::call(ctx, base, target); }", false},
      {"bctr", bctr(), jump + "ctx.ctr & ~3u, entry_lr, entry_sp); return;", true},
      {"beqctr", enc(Op::bcctr, {12, 2, 0}),
       "if (::ppc::bcctr_cond(ctx, 12, 2)) { " + jump + "ctx.ctr & ~3u, entry_lr, entry_sp); return; }", true},
      {"bctrl", bctrl(),
       "{ const bool taken = true; const ::ppc::u32 target = ctx.ctr & ~3u; ctx.lr = " + N +
           "; if (taken) ::ppc::call(ctx, base, target); }", false},
      {"beqctrl", enc(Op::bcctr, {12, 2, 1}),
       "{ const bool taken = ::ppc::bcctr_cond(ctx, 12, 2); const ::ppc::u32 target = ctx.ctr & ~3u; ctx.lr = " + N +
           "; if (taken) ::ppc::call(ctx, base, target); }", false},
      {"sc", enc(Op::sc, {}), "::ppc::g_hooks.syscall(ctx, base, 0x80003008u);", false},
      {"rfi", enc(Op::rfi, {}), "::ppc::g_hooks.rfi(ctx, base, 0x80003008u); return;", false},
  };
  // In the linking forms, taken, and for blrl and bctrl the target, are computed before N is
  // written to ctx.lr, so the call uses the old lr. bcl to T calls f itself because T starts f,
  // while T + 0x10, inside f, goes through ::ppc::call.
  for (const auto& c : cases) {
    Fixture f(c.word);
    const std::string text = f.text();
    // Each expected line must stand on its own line, indented by two spaces.
    EXPECT_NE(text.find("\n  " + c.line + "\n"), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(text.find("entry_lr = ctx.lr") != std::string::npos, c.entry_state) << c.what;
  }
  // Without interrupt checks no goto has the prefix.
  Fixture off(b(at, T), false);
  EXPECT_TRUE(has_line(off.text(), "  goto loc_80003000;"));
  EXPECT_EQ(off.text().find("check_interrupts"), std::string::npos);
  // A label line stands before the target's comment.
  Fixture fwd(b(at, T + 0x10));
  EXPECT_NE(fwd.text().find("\nloc_80003010:\n  // 80003010: nop\n"), std::string::npos);
}

TEST(Emitter, EntryStateFollowsTheTrace) {
  Fixture f(bctr());
  // The captures follow the trace call directly and come before the first instruction's comment,
  // so they hold lr and gpr[1] as they were on entry.
  EXPECT_NE(f.text().find("  PPC_TRACE_ENTER(0x80003000u);\n"
                          "  const ::ppc::u32 entry_lr = ctx.lr;\n"
                          "  const ::ppc::u32 entry_sp = ctx.gpr[1];\n"
                          "  // 80003000: nop\n"),
            std::string::npos);
}

TEST(Emitter, OperandsByClass) {
  // Unsigned fields such as ori's immediate and the mtcrf mask print as 0x-prefixed uppercase hex,
  // signed immediates print in decimal across -32768..32767, and registers print in decimal. twi
  // also receives base and its own address, and a word that does not decode becomes ::ppc::fatal
  // naming the word and the address.
  const struct {
    uint32_t word;
    std::string line;
  } cases[] = {
      {enc(Op::twi, {31, 0, -1}), "::ppc::op::twi(ctx, base, 0x80003008u, 31, 0, -1);"},
      {enc(Op::mtcrf, {0xFF, 3}), "::ppc::op::mtcrf(ctx, 0xFF, 3);"},
      {enc(Op::ori, {3, 4, 0x8000}), "::ppc::op::ori(ctx, 3, 4, 0x8000);"},
      {enc(Op::ori, {0, 0, 0}), "::ppc::op::ori(ctx, 0, 0, 0x0);"},
      {enc(Op::ori, {31, 31, 0xFFFF}), "::ppc::op::ori(ctx, 31, 31, 0xFFFF);"},
      {enc(Op::ori, {3, 4, 0xABC}), "::ppc::op::ori(ctx, 3, 4, 0xABC);"},
      {enc(Op::mtcrf, {0, 3}), "::ppc::op::mtcrf(ctx, 0x0, 3);"},
      {enc(Op::addi, {3, 0, -32768}), "::ppc::op::addi(ctx, 3, 0, -32768);"},
      {enc(Op::addi, {3, 0, 32767}), "::ppc::op::addi(ctx, 3, 0, 32767);"},
      {enc(Op::addi, {3, 0, 0}), "::ppc::op::addi(ctx, 3, 0, 0);"},
      {enc(Op::addi, {3, 0, -10}), "::ppc::op::addi(ctx, 3, 0, -10);"},
      {enc(Op::add, {3, 4, 5, 1, 1}), "::ppc::op::add(ctx, 3, 4, 5, 1, 1);"},
      {lwz(3, 31, -8), "::ppc::op::lwz<::ppc::Mem::Checked>(ctx, base, 3, 31, -8);"},
      {lwz(3, 1, 8), "::ppc::op::lwz<::ppc::Mem::Ram>(ctx, base, 3, 1, 8);"},
      {enc(Op::mfspr, {3, 8}), "::ppc::op::mfspr(ctx, base, 3, 8);"},
      {enc(Op::sync, {}), "::ppc::op::sync(ctx);"},
      {enc(Op::dcbz, {0, 4}), "::ppc::op::dcbz<::ppc::Mem::Checked>(ctx, base, 0, 4);"},
      {0x04000000, "::ppc::fatal(\"invalid instruction 0x04000000u at 0x80003008u\");"},
  };
  for (const auto& c : cases) {
    Fixture f(c.word);
    EXPECT_TRUE(has_line(f.text(), "  " + c.line)) << c.line << "\n" << f.text();
  }
  // A memory instruction the analysis did not classify is Checked.
  Fixture f(lwz(3, 1, 8));
  // Clearing the recorded accesses shows that the Ram form for the load off r1 came from the
  // analysis; with no record the emitter falls back to Checked.
  auto a = f.w.analyze(T);
  a.accesses.clear();
  EXPECT_TRUE(has_line(recomp::emit_function(f.w.program, a), "  ::ppc::op::lwz<::ppc::Mem::Checked>(ctx, base, 3, 1, 8);"));
}

TEST(Emitter, FallThroughTail) {
  // f is declared 8 bytes over a three-word text, so the word at T + 4 is its last and T + 8 lies
  // outside it. Forms that can continue past their own word get a falls-through comment and a
  // runtime jump to T + 8; unconditional exits such as blr, b, bctr, rfi and bc with BO 20 get
  // neither.
  const struct {
    const char* what;
    uint32_t last;
    bool tail;
  } cases[] = {
      {"bne", bne(T + 4, T), true},
      {"bl", b(T + 4, C, true), true},
      {"ordinary", nop(), true},
      {"invalid", 0, true},
      {"blr", blr(), false},
      {"beqlr", enc(Op::bclr, {12, 2, 0}), true},
      {"b", b(T + 4, C), false},
      {"bctr", bctr(), false},
      {"bctrl", bctrl(), true},
      {"rfi", enc(Op::rfi, {}), false},
      {"bc always", bc(20, 0, T + 4, T), false},
  };
  for (const auto& c : cases) {
    World w;
    w.text(T, {nop(), c.last, blr()});
    w.text(C, {blr()});
    w.func("f", T, 8);
    w.func("callee", C, 4);
    ASSERT_TRUE(w.build());
    const std::string text = recomp::emit_function(w.program, w.analyze(T));
    EXPECT_EQ(has_line(text, "  // falls through to 0x80003008u"), c.tail) << c.what;
    if (c.tail) {
      EXPECT_TRUE(has_line(text, "  ::ppc::jump(ctx, base, 0x80003008u, entry_lr, entry_sp); return;")) << c.what;
    }
  }
  // A function that starts at the end is tail-called.
  World w;
  w.text(T, {nop(), nop(), blr()});
  w.func("f", T, 8);
  // When the next address starts a known function, the tail becomes a direct tail call, and with
  // no ::ppc::jump left no entry_lr is captured.
  w.func("next", T + 8, 4);
  ASSERT_TRUE(w.build());
  const std::string text = recomp::emit_function(w.program, w.analyze(T));
  EXPECT_NE(text.find("  // falls through to 0x80003008u\n  next(ctx, base); return;\n}"), std::string::npos);
  EXPECT_EQ(text.find("entry_lr"), std::string::npos);
}

TEST(Emitter, Hooks) {
  World w;
  w.text(T, {li(3, 1), li(4, 2), li(5, 3), nop()});
  w.func("f", T, 0x10);
  // With the third field set, the hook call takes the instruction's place: on_skip has no addi
  // after it. With the fourth field set, return follows the hook, so the last instruction gets no
  // fall-through tail.
  w.config.hooks[T + 0] = {T + 0, "on_plain", false, false};
  w.config.hooks[T + 4] = {T + 4, "on_skip", true, false};
  w.config.hooks[T + 0xC] = {T + 0xC, "on_last", false, true};
  ASSERT_TRUE(w.build());
  const std::string text = recomp::emit_function(w.program, w.analyze(T));
  // A plain hook runs after the instruction's comment and before its operation.
  EXPECT_NE(text.find("  // 80003000: li r3, 0x1\n  on_plain(ctx, base);\n  ::ppc::op::addi(ctx, 3, 0, 1);\n"),
            std::string::npos);
  EXPECT_NE(text.find("  // 80003004: li r4, 0x2\n  on_skip(ctx, base);\n  // 80003008"), std::string::npos);
  EXPECT_NE(text.find("  // 8000300C: nop\n  on_last(ctx, base);\n  return;\n}\n"), std::string::npos);
  EXPECT_EQ(text.find("falls through"), std::string::npos);
  // A skip hook on the last instruction keeps the tail.
  w.config.hooks.erase(T + 0xC);
  w.config.hooks[T + 0xC] = {T + 0xC, "on_last", true, false};
  // Without the returning flag, the skipped last instruction still falls through.
  EXPECT_NE(recomp::emit_function(w.program, w.analyze(T)).find("falls through"), std::string::npos);
}

TEST(Emitter, Switches) {
  // lis/addi table, lwzx, mtctr, then a conditional or unconditional bcctr.
  for (bool conditional : {false, true}) {
    World w;
    const uint32_t dispatch = conditional ? enc(Op::bcctr, {12, 2, 0}) : bctr();
    // lis loads D's upper half into r4, lwzx reads the table word indexed by r3 into r0, and mtctr
    // moves it to ctr; the five words at D are declared as the 20-byte object table.
    w.text(T, {lis(4, D >> 16), lwzx(0, 4, 3), mtctr(0), dispatch, blr(), blr()});
    w.text(C, {blr()});
    w.data(D, {T + 0x14, T + 0x10, T + 0x14, C, 0x80500000});
    w.object("table", D, 20);
    w.func("f", T, 0x18);
    w.func("callee", C, 4);
    ASSERT_TRUE(w.build());
    // The table holds two in-function targets, with T + 0x14 repeated, the callee, and an address
    // outside any function. Each target becomes one case, in order of first appearance, and the
    // default leaves through the runtime.
    const std::string sw =
        "switch (ctx.ctr & ~3u) { case 0x80003014u: goto loc_80003014; case 0x80003010u: goto loc_80003010; "
        "case 0x80400000u: callee(ctx, base); return; "
        "case 0x80500000u: ::ppc::jump(ctx, base, 0x80500000u, entry_lr, entry_sp); return; "
        "default: ::ppc::jump(ctx, base, ctx.ctr & ~3u, entry_lr, entry_sp); return; }";
    const std::string text = recomp::emit_function(w.program, w.analyze(T));
    // The conditional dispatch wraps the same switch in a bcctr_cond test.
    if (conditional)
      EXPECT_TRUE(has_line(text, "  if (::ppc::bcctr_cond(ctx, 12, 2)) { " + sw + " }")) << text;
    else
      EXPECT_TRUE(has_line(text, "  " + sw)) << text;
  }
}

TEST(Emitter, TargetsWithoutLabelLineLeaveThroughTheRuntime) {
  // A configured table word off the 4-byte grid inside the function.
  {
    World w;
    w.text(T, {bctr(), blr(), blr()});
    w.data(D, {T + 4, T + 6});
    w.func("f", T, 0xC);
    // jump_tables ties the bctr at T to a two-word table at D; T + 6 is not a multiple of four, so
    // it gets no label and leaves through ::ppc::jump.
    w.config.jump_tables = {{T, D, 2}};
    ASSERT_TRUE(w.build());
    const std::string text = recomp::emit_function(w.program, w.analyze(T));
    EXPECT_NE(text.find("case 0x80003004u: goto loc_80003004;"), std::string::npos);
    EXPECT_NE(text.find("case 0x80003006u: ::ppc::jump(ctx, base, 0x80003006u, entry_lr, entry_sp); return;"),
              std::string::npos);
    EXPECT_EQ(text.find("loc_80003006"), std::string::npos);
  }
  // A table found only in the last pass: its target has no label.
  {
    World w;
    chain(w, T, D, 9);
    ASSERT_TRUE(w.build());
    const std::string text = recomp::emit_function(w.program, w.analyze(T));
    // A case becomes a goto only when a label line was emitted for its target: 0x80003084 never
    // appears as a goto, while 0x80003074 keeps its label.
    EXPECT_NE(text.find("case 0x80003084u: ::ppc::jump(ctx, base, 0x80003084u, entry_lr, entry_sp); return;"),
              std::string::npos);
    EXPECT_NE(text.find("case 0x80003074u: goto loc_80003074;"), std::string::npos);
    EXPECT_EQ(text.find("goto loc_80003084"), std::string::npos);
  }
}

TEST(Emitter, NameComment) {
  // Of these names, the plain one and the empty one add nothing after the range, while a name with
  // a space appears in parentheses; newline, carriage return and 0x7F are written as \xNN in
  // uppercase hex, which keeps the whole name on the comment line.
  const struct {
    std::string name;
    std::string first;
  } cases[] = {
      {"plain", "// 80003000 - 80003008\n"},
      {"a b", "// 80003000 - 80003008 (a b)\n"},
      {"evil\nint x;\r\x7F", "// 80003000 - 80003008 (evil\\x0Aint x;\\x0D\\x7F)\n"},
      {"", "// 80003000 - 80003008\n"},
  };
  for (const auto& c : cases) {
    World w;
    w.text(T, {nop(), blr()});
    w.func(c.name, T, 8);
    ASSERT_TRUE(w.build());
    const std::string text = recomp::emit_function(w.program, w.analyze(T));
    // Only the first line, up to and including its newline, is compared.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first);
  }
}

}  // namespace
