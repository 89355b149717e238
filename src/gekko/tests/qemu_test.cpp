// gekko::gpr_writes against qemu-ppc: each word runs once with every
// register set to a known value, and every register that changes must be in
// the mask. One generated program holds all the words, so qemu starts once.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gekko/ops.h"
#include "oracle.h"

namespace gekko {
namespace {

using gekko_oracle::hex;
using gekko_oracle::quote;

// r1..r27 point into a scratch area (the bases of memory operands), r28..r31
// hold small offsets (the indexes), r0 a plain number.
constexpr int kFirstIndex = 28;
u32 initial_offset(int r) { return r == 0 ? 0 : r < kFirstIndex ? 0x100u * r : 0x10u * (r - kFirstIndex + 1); }
constexpr u32 kR0 = 0x00007777;
constexpr int kXerCount = 8;  // the string byte count lswx and stswx use

// User-mode integer rows qemu can run without leaving the program: no
// branches, traps, system calls, supervisor instructions, paired singles or
// external control.
// (Rows that write no GPR still run: they must change none.)
bool runnable(const OpInfo& r) {
  if (r.op_class == OpClass::Flow || r.op_class == OpClass::Trap) return false;
  if (r.flags & kFlagPrivileged) return false;
  if (r.primary == 4 || r.sig == Sig::PSQ_D) return false;
  if (r.op == Op::eciwx || r.op == Op::ecowx) return false;
  // FPSCR writes could enable floating-point exceptions for the words after.
  if (r.sig == Sig::X_MTFSB || r.sig == Sig::X_MTFSFI || r.sig == Sig::X_MTFSF) return false;
  return true;
}

std::vector<std::int64_t> operands(std::mt19937& rng, const OpInfo& r) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const bool memory = r.op_class == OpClass::Memory || r.op_class == OpClass::System;
  for (;;) {
    std::vector<std::int64_t> v;
    for (const FieldDesc& f : sig_fields(r.sig)) {
      const std::string_view n = f.name;
      if (memory && n == "rA") v.push_back(pick(1, kFirstIndex - 1));
      else if (memory && n == "rB") v.push_back(pick(kFirstIndex, 31));
      else if (n == "d") v.push_back(pick(-0x7F00, 0x7F00));
      else if (f.kind == FieldKind::Spr) v.push_back(r.op == Op::mftb ? 268 + pick(0, 1) : std::array{1, 8, 9}[pick(0, 2)]);
      else if (f.is_signed) v.push_back(pick(-(1 << (f.width - 1)), (1 << (f.width - 1)) - 1));
      else v.push_back(pick(0, (1 << f.width) - 1));
    }
    // Avoid the invalid forms qemu refuses.
    const std::int64_t rd = v.empty() ? 0 : v[0], ra = v.size() > 1 ? v[1] : 0;
    if ((r.flags & kFlagUpdate) && (r.flags & kFlagLoad) && !(r.flags & kFlagFloat) && ra == rd) continue;
    if (r.op == Op::lmw && ra >= rd) continue;
    if (r.op == Op::lswi) {
      const std::int64_t nb = v[2] ? v[2] : 32;
      bool clash = false;
      for (std::int64_t i = 0; i < (nb + 3) / 4; ++i) clash |= ((rd + i) & 31) == ra;
      if (clash) continue;
    }
    // lswx loads kXerCount bytes: rD and the next register.
    if (r.op == Op::lswx && (ra == rd || v[2] == rd || ra == ((rd + 1) & 31) || v[2] == ((rd + 1) & 31))) continue;
    return v;
  }
}

TEST(Qemu, ChangedRegistersAreInGprWrites) {
#ifdef _WIN32
  GTEST_SKIP() << "qemu-ppc and the PowerPC binutils run on Linux only";
#endif
  std::vector<std::string> tools;
  GEKKO_NEED_TOOLS(tools, "powerpc-linux-gnu-as", "powerpc-linux-gnu-ld", "qemu-ppc");

  std::mt19937 rng(99);
  // The first word is a no-op: its registers are everyone's "before".
  std::vector<u32> words = {0x60000000};
  for (const OpInfo& r : all_ops()) {
    if (!runnable(r)) continue;
    for (int i = 0; i < 16; ++i) words.push_back(encode(r.op, operands(rng, r)));
  }

  // Each block: set every register, run the word, keep r31 in CTR while
  // r31 addresses the block's output slot, store all 32 registers.
  std::string s = ".text\n.globl _start\n_start:\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    s += "li 0," + std::to_string(kXerCount) + "\nmtxer 0\n";
    for (int r = 31; r >= 0; --r) {
      if (r == 0) {
        s += "lis 0," + std::to_string(kR0 >> 16) + "\nori 0,0," + std::to_string(kR0 & 0xFFFF) + "\n";
        continue;
      }
      const std::string sym = "(base+" + std::to_string(initial_offset(r)) + ")";
      if (r >= kFirstIndex) {
        s += "li " + std::to_string(r) + "," + std::to_string(initial_offset(r)) + "\n";
      } else {
        s += "lis " + std::to_string(r) + "," + sym + "@h\nori " + std::to_string(r) + "," + std::to_string(r) + "," +
             sym + "@l\n";
      }
    }
    const std::string slot = "(out+" + std::to_string(i * 128) + ")";
    s += ".long " + std::to_string(words[i]) + "\nmtctr 31\nlis 31," + slot + "@h\nori 31,31," + slot +
         "@l\nstmw 0,0(31)\nmfctr 30\nstw 30,124(31)\n";
  }
  const std::size_t out_size = words.size() * 128;
  s += "li 0,4\nli 3,1\nlis 4,out@h\nori 4,4,out@l\nlis 5," + std::to_string(out_size >> 16) + "\nori 5,5," +
       std::to_string(out_size & 0xFFFF) + "\nsc\nli 0,1\nli 3,0\nsc\n";
  s += ".bss\n.balign 4096\nscratch: .space 0x8000\nbase: .space 0xA000\n.balign 4096\nout: .space " +
       std::to_string(out_size) + "\n";

  testing_support::TempDir dir("gekko-qemu");
  ASSERT_TRUE(testing_support::write_file(dir / "h.s", s));
  std::string log;
  ASSERT_TRUE(gekko_oracle::run(quote(tools[0]) + " -a32 -mppc -o " + quote((dir / "h.o").string()) + " " +
                                    quote((dir / "h.s").string()),
                                dir / "as.txt", &log))
      << log.substr(0, 2000);
  ASSERT_TRUE(gekko_oracle::run(quote(tools[1]) + " -static -e _start -o " + quote((dir / "h").string()) + " " +
                                    quote((dir / "h.o").string()),
                                dir / "ld.txt", &log))
      << log.substr(0, 2000);
  const auto out_file = dir / "regs.bin";
  const int rc = std::system((quote(tools[2]) + " -cpu 750 " + quote((dir / "h").string()) + " >" +
                              quote(out_file.string()) + " 2>" + quote((dir / "qemu.txt").string()))
                                 .c_str());
  ASSERT_EQ(rc, 0) << testing_support::read_file(dir / "qemu.txt");
  const std::string regs = testing_support::read_file(out_file);
  ASSERT_EQ(regs.size(), out_size);

  auto reg = [&](std::size_t block, int r) {
    const auto* b = reinterpret_cast<const unsigned char*>(regs.data()) + block * 128 + r * 4;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
  };
  ASSERT_EQ(reg(0, 0), kR0);
  ASSERT_EQ(reg(0, 31), initial_offset(31));
  ASSERT_EQ(reg(0, 2) - reg(0, 1), initial_offset(2) - initial_offset(1));

  int failures = 0;
  std::size_t changed_blocks = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    u32 changed = 0;
    for (int r = 0; r < 32; ++r)
      if (reg(i, r) != reg(0, r)) changed |= 1u << r;
    if (changed) ++changed_blocks;
    const Op op = decode(words[i]);
    const u32 mask = gpr_writes(words[i], op);
    if ((changed & ~mask) && failures++ < 20)
      ADD_FAILURE() << hex(words[i]) << " " << op_info(op).ident << ": changed " << hex(changed) << ", gpr_writes "
                    << hex(mask);
  }
  // The harness must see writes at all, or the check above proves nothing.
  EXPECT_GT(changed_blocks, words.size() / 3);
}

}  // namespace
}  // namespace gekko
