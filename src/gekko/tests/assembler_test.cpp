// gekko::encode against binutils' assembler in its Gekko mode: every row
// with random legal operands, assembled in one batch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gekko/ops.h"
#include "oracle.h"

namespace gekko {
namespace {

using gekko_oracle::hex;
using gekko_oracle::quote;

// One generated instruction: the op, the values handed to encode, and the text handed to the
// assembler. A case's index in cases is also its word's index in the assembled binary.
struct Case {
  Op op;
  std::vector<std::int64_t> values;
  std::string line;
};

// Both bounds are inclusive, since uniform_int_distribution draws from a closed range.
std::int64_t pick(std::mt19937& rng, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Branch fields draw a word count and multiply by 4, so the byte displacement stays aligned: width
// 24 gives -33554432 to 33554428, BD gives -32768 to 32764. Other signed fields span their
// two's-complement range, for example -32768 to 32767 for width 16, and unsigned ones 0 to
// 2^width-1.
std::int64_t random_value(std::mt19937& rng, const FieldDesc& f) {
  if (f.kind == FieldKind::Branch)
    return f.width == 24 ? pick(rng, -(1 << 23), (1 << 23) - 1) * 4 : pick(rng, -(1 << 13), (1 << 13) - 1) * 4;
  // An SPR takes any 10-bit number, defined register or not.
  if (f.kind == FieldKind::Spr) return pick(rng, 0, 1023);
  if (f.is_signed) return pick(rng, -(std::int64_t(1) << (f.width - 1)), (std::int64_t(1) << (f.width - 1)) - 1);
  return pick(rng, 0, (std::int64_t(1) << f.width) - 1);
}

// The architecture leaves these forms undefined and the assembler refuses
// them, so the random operands avoid them.
bool legal(const OpInfo& r, const std::vector<std::int64_t>& v) {
  const auto f = sig_fields(r.sig);
  // Looks a value up by field name; -1 stands for a field the signature lacks.
  auto at = [&](const char* name) -> std::int64_t {
    for (std::size_t i = 0; i < f.size(); ++i)
      if (std::string_view(f[i].name) == name) return v[i];
    return -1;
  };
  // The first field counts as the destination, which for update loads is rD or frD.
  const std::int64_t rd = f.empty() ? -1 : v[0], ra = at("rA");
  if (r.flags & kFlagUpdate) {
    if (ra == 0) return false;
    // Float update loads are exempt because frD is in a different register file from rA.
    if ((r.flags & kFlagLoad) && !(r.flags & kFlagFloat) && ra == rd) return false;
  }
  switch (r.op) {
    // lmw fills rD through r31, so rA must lie below rD.
    case Op::lmw: return ra < rd;
    case Op::lswi: {
      // A byte count of 0 means 32. The loaded registers start at rD and wrap past r31; for
      // example rD=30 with nb=9 fills r30, r31 and r0, and the case is rejected if rA is any of
      // them.
      const std::int64_t nb = at("nb") ? at("nb") : 32;
      for (std::int64_t i = 0; i < (nb + 3) / 4; ++i)
        if (((rd + i) & 31) == ra) return false;
      return true;
    }
    case Op::lswx: return ra != rd && at("rB") != rd;
    case Op::bc:
    case Op::bclr:
    case Op::bcctr: {
      // BO values the architecture defines (z bits clear); bcctr may not
      // decrement CTR.
      const std::int64_t bo = v[0];
      // bcctr must have BO bit 0x04 set, the one that skips decrementing CTR.
      if (r.op == Op::bcctr && !(bo & 0x04)) return false;
      if (!(bo & 0x10)) return !((bo & 0x04) && (bo & 0x02));
      if (!(bo & 0x04)) return !(bo & 0x08);
      // Example: BO 20 has 0x10 and 0x04 set and none of 0x0B, so it is kept; BO 6 is dropped
      // because 0x04 and 0x02 are both set while 0x10 is clear.
      return !(bo & 0x0B);
    }
    // Only the time-base numbers 268 and 269 are kept for mftb.
    case Op::mftb: return at("spr") == 268 || at("spr") == 269;
    default: return true;
  }
}

// Assembler text for the row with these operand values.
std::string line_for(const OpInfo& r, const std::vector<std::int64_t>& v) {
  const auto f = sig_fields(r.sig);
  std::string oe, rc, lk, aa;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i].kind != FieldKind::Flag || !v[i]) continue;
    const std::string_view n = f[i].name;
    (n == "oe" ? oe : n == "rc" ? rc : n == "lk" ? lk : aa) = n == "oe" ? "o" : n == "rc" ? "." : n == "lk" ? "l" : "a";
  }
  // Suffixes go in the fixed order o, ., l, a, as in addo. or bla.
  std::string s = std::string(r.mnemonic) + oe + rc + lk + aa;
  std::vector<std::string> ops;
  // For these signatures field 1 is rA and field 2 the displacement, printed together as d(rA):
  // values 3, 4, 16 for lwz give "lwz 3,16(4)".
  const bool memory = r.sig == Sig::D_LOAD || r.sig == Sig::D_STORE || r.sig == Sig::D_FLOAD ||
                      r.sig == Sig::D_FSTORE || r.sig == Sig::PSQ_D;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i].kind == FieldKind::Flag) continue;
    if (memory && i == 1) continue;  // rA goes in the displacement's parentheses
    if (memory && i == 2) {
      ops.push_back(std::to_string(v[2]) + "(" + std::to_string(v[1]) + ")");
    } else if (f[i].kind == FieldKind::Branch) {
      // Relative targets are written against the current location: -8 becomes ".-8", 16 becomes
      // ".+16".
      ops.push_back(!aa.empty() ? std::to_string(v[i]) : (v[i] < 0 ? ".-" + std::to_string(-v[i]) : ".+" + std::to_string(v[i])));
    } else {
      ops.push_back(std::to_string(v[i]));
    }
  }
  // A space separates the mnemonic from the first operand and commas separate the rest.
  for (std::size_t i = 0; i < ops.size(); ++i) s += (i ? "," : " ") + ops[i];
  return s;
}

TEST(Assembler, EncodeMatchesGekkoAssembler) {
#ifdef _WIN32
  GTEST_SKIP() << "the PowerPC binutils run on Linux only";
#endif
  std::vector<std::string> tools;
  // tools[0] is the assembler and tools[1] objcopy, in the order named here.
  GEKKO_NEED_TOOLS(tools, "powerpc-linux-gnu-as", "powerpc-linux-gnu-objcopy");
  // A fixed seed makes every run assemble the same cases.
  std::mt19937 rng(7);
  std::vector<Case> cases;
  for (const OpInfo& r : all_ops()) {
    // n advances only on an accepted case, so each row gets exactly 24, and illegal draws are
    // simply redrawn.
    for (int n = 0; n < 24;) {
      std::vector<std::int64_t> v;
      for (const FieldDesc& f : sig_fields(r.sig)) v.push_back(random_value(rng, f));
      if (!legal(r, v)) continue;
      // An absolute branch target must stay positive for the assembler.
      for (std::size_t i = 0; i < v.size(); ++i)
        if (sig_fields(r.sig)[i].kind == FieldKind::Branch && r.sig != Sig::B_BCLR) {
          // Takes the second-to-last field as the AA flag and makes absolute targets non-negative.
          const bool absolute = v[sig_fields(r.sig).size() - 2] != 0;
          if (absolute && v[i] < 0) v[i] = -v[i];
        }
      cases.push_back({r.op, v, line_for(r, v)});
      ++n;
    }
  }
  std::string source;
  for (const Case& c : cases) {
    // The assembler's Gekko mode lacks mftb; the plain PowerPC one has it.
    if (c.op == Op::mftb) source += ".machine push\n.machine ppc\n" + c.line + "\n.machine pop\n";
    else source += c.line + "\n";
  }
  testing_support::TempDir dir("gekko-as");
  ASSERT_TRUE(testing_support::write_file(dir / "t.s", source));
  std::string out;
  // -a32 selects 32-bit output. On failure the first 2000 characters of the assembler's output are
  // shown.
  ASSERT_TRUE(gekko_oracle::run(quote(tools[0]) + " -mgekko -a32 -o " + quote((dir / "t.o").string()) + " " +
                                    quote((dir / "t.s").string()),
                                dir / "as.txt", &out))
      << out.substr(0, 2000);
  // Extracts only the raw .text bytes, so the file is the instruction words back to back.
  ASSERT_TRUE(gekko_oracle::run(quote(tools[1]) + " -O binary -j .text " + quote((dir / "t.o").string()) + " " +
                                    quote((dir / "t.bin").string()),
                                dir / "objcopy.txt", &out))
      << out;
  const std::string bin = testing_support::read_file(dir / "t.bin");
  // Each line must yield exactly one 4-byte word, or case i would no longer line up with bytes 4i
  // to 4i+3.
  ASSERT_EQ(bin.size(), cases.size() * 4);
  int shown = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto b = reinterpret_cast<const unsigned char*>(bin.data()) + i * 4;
    // The words are assembled big-endian, most significant byte first.
    const u32 theirs = u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
    u32 ours = encode(c.op, c.values);
    // The assembler sets the bits the architecture fixes at 1 and that
    // encode leaves to the caller: Rc of stwcx., bit 1 of sc.
    if (c.op == Op::stwcx_rc) ours |= 1;
    if (c.op == Op::sc) ours |= 2;
    // shown counts every mismatch, but only the first 20 are printed; the check below still fails
    // on any count above zero.
    if (ours != theirs && shown++ < 20) ADD_FAILURE() << c.line << ": encode " << hex(ours) << ", as " << hex(theirs);
  }
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace gekko
