// Decoding, operand fields and disassembly text against binutils' objdump,
// which nobody here wrote. Differences must be one of the named kinds below;
// any new kind of mismatch fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gekko/disasm.h"
#include "gekko/ops.h"
#include "oracle.h"

namespace gekko {
namespace {

using gekko_oracle::hex;
using gekko_oracle::Listed;

// The mnemonic objdump prints with -M raw: the row's name with the suffixes
// of its flag fields.
std::string raw_mnemonic(u32 w, Op op) {
  const OpInfo& r = op_info(op);
  std::string m = r.mnemonic;
  std::string oe, rc, lk, aa;
  for (const FieldDesc& f : sig_fields(r.sig)) {
    if (f.kind != FieldKind::Flag || field_get(f, w) == 0) continue;
    const std::string n = f.name;
    (n == "oe" ? oe : n == "rc" ? rc : n == "lk" ? lk : aa) = n == "oe" ? "o" : n == "rc" ? "." : n == "lk" ? "l" : "a";
  }
  return m + oe + rc + lk + aa;
}

// Bits outside the row's opcode and fields.
bool reserved_bits_set(u32 w, Op op) {
  std::vector<std::int64_t> v;
  for (const FieldDesc& f : sig_fields(op_info(op).sig)) v.push_back(field_get(f, w));
  return encode(op, v) != w;
}

std::vector<u32> sample_words() {
  std::vector<u32> words;
  std::mt19937 rng(20240611);
  // Every primary with every 10-bit extended opcode, bare and with the other
  // bits random.
  for (u32 p = 0; p < 64; ++p)
    for (u32 x = 0; x < 1024; ++x) {
      words.push_back(p << 26 | x << 1);
      words.push_back((p << 26 | x << 1) | (rng() & ~0xFC0007FEu));
    }
  for (int i = 0; i < 100000; ++i) words.push_back(rng());
  // Every row with random operands, so each op shows up in legal forms.
  for (const OpInfo& r : all_ops())
    for (int i = 0; i < 64; ++i) {
      std::vector<std::int64_t> v;
      for (std::size_t n = sig_fields(r.sig).size(); n; --n) v.push_back(rng());
      words.push_back(encode(r.op, v));
    }
  return words;
}

// Real compiler output: the .text of the PowerPC C library.
std::vector<u32> library_words(const std::string& objdump, const testing_support::TempDir& dir) {
  const std::string lib = "/usr/powerpc-linux-gnu/lib/libc.so.6";
  std::string out;
  if (!gekko_oracle::run(gekko_oracle::quote(objdump) + " -h " + lib, dir / "h.txt", &out)) return {};
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string idx, name, size, vma, lma, off;
    if (!(cols >> idx >> name >> size >> vma >> lma >> off) || name != ".text") continue;
    const std::string bytes = testing_support::read_file(lib);
    const std::size_t o = std::stoul(off, nullptr, 16), n = std::stoul(size, nullptr, 16);
    if (o + n > bytes.size()) return {};
    std::vector<u32> words;
    // A quarter of a million words is plenty and keeps the run short.
    for (std::size_t i = o; i + 4 <= o + n && words.size() < 262144; i += 4)
      words.push_back(u32(std::uint8_t(bytes[i])) << 24 | u32(std::uint8_t(bytes[i + 1])) << 16 |
                      u32(std::uint8_t(bytes[i + 2])) << 8 | u32(std::uint8_t(bytes[i + 3])));
    return words;
  }
  return {};
}

// A branch whose BO has a bit set that the architecture says must be zero
// (the z bits of 001zy, 011zy, 1z00y, 1z01y and 1z1zz).
bool reserved_bo(u32 bo) {
  if (!(bo & 0x10)) return (bo & 0x04) && (bo & 0x02);
  if (!(bo & 0x04)) return bo & 0x08;
  return bo & 0x0B;
}

// An invalid form: the architecture leaves the result undefined, objdump
// refuses it, decoding takes it like any other word.
bool invalid_form(u32 w, Op op) {
  const u32 rd = (w >> 21) & 31, ra = (w >> 16) & 31, rb = (w >> 11) & 31;
  const std::uint32_t flags = op_info(op).flags;
  if (flags & kFlagUpdate) return ra == 0 || ((flags & kFlagLoad) && ra == rd);
  switch (op) {
    case Op::lmw: return ra >= rd;
    case Op::lswi: {
      const u32 nb = rb ? rb : 32;
      for (u32 i = 0; i < (nb + 3) / 4; ++i)
        if (((rd + i) & 31) == ra) return true;
      return false;
    }
    case Op::lswx: return ra == rd || rb == rd;
    default: return false;
  }
}

// Why a word that objdump rejects still decodes, or null when there is no
// known reason.
const char* why_only_we_accept(u32 w, Op op) {
  if (reserved_bits_set(w, op)) return "reserved bits are ignored";
  if ((op == Op::bc || op == Op::bclr || op == Op::bcctr) && reserved_bo((w >> 21) & 31))
    return "a BO with reserved bits set is taken as it stands";
  if (invalid_form(w, op)) return "invalid forms decode";
  if (op == Op::stwcx_rc && !(w & 1)) return "stwcx. decodes with Rc clear";
  if (op == Op::mftb) return "objdump's 750cl dialect lacks mftb";
  if (op == Op::sc && !(w & 2)) return "sc decodes without its must-be-one bit";
  return nullptr;
}

// Instructions objdump knows that the Gekko table leaves out.
const std::set<std::string> kNotGekko = {"fsqrt", "fsqrts", "tlbia", "tlbld", "tlbli"};

// Collects mismatches by kind and reports each kind once with examples.
struct Mismatches {
  std::map<std::string, std::vector<std::string>> kinds;
  void add(const std::string& kind, const std::string& example) {
    auto& v = kinds[kind];
    if (v.size() < 3) v.push_back(example);
  }
  void report(const char* what) const {
    for (const auto& [k, ex] : kinds) {
      std::string s;
      for (const auto& e : ex) s += "\n    " + e;
      ADD_FAILURE() << what << ": " << k << s;
    }
  }
};

// One objdump run per listing style, shared by the tests.
class Objdump : public ::testing::Test {
 protected:
  struct Shared {
    std::string objdump;
    testing_support::TempDir dir{"gekko-objdump"};
    std::vector<u32> words;
    std::map<std::string, std::vector<Listed>> listings;
  };
  static Shared& shared() {
    static Shared s;
    return s;
  }

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the PowerPC binutils run on Linux only";
#endif
    Shared& s = shared();
    if (s.objdump.empty()) {
      std::vector<std::string> tools;
      GEKKO_NEED_TOOLS(tools, "powerpc-linux-gnu-objdump");
      s.objdump = tools[0];
      s.words = sample_words();
      std::vector<u32> lib = library_words(s.objdump, s.dir);
      if (lib.empty()) std::fprintf(stderr, "note: no PowerPC C library found; using only generated words\n");
      s.words.insert(s.words.end(), lib.begin(), lib.end());
    }
    objdump_ = s.objdump;
    words_ = &s.words;
  }

  const std::vector<Listed>* listing(const char* options) {
    Shared& s = shared();
    auto it = s.listings.find(options);
    if (it == s.listings.end()) {
      std::vector<Listed> l;
      if (!gekko_oracle::objdump_words(s.objdump, s.words, options, s.dir, &l)) return nullptr;
      it = s.listings.emplace(options, std::move(l)).first;
    }
    return &it->second;
  }

  std::string objdump_;
  const std::vector<u32>* words_ = nullptr;
};

TEST_F(Objdump, DecodeAgrees) {
  const std::vector<Listed>* raw = listing("750cl,raw");
  ASSERT_TRUE(raw);
  const std::vector<Listed>& listed = *raw;
  const std::vector<u32>& words = *words_;
  Mismatches bad;
  std::size_t both = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const u32 w = words[i];
    const Op op = decode(w);
    const Listed& l = listed[i];
    const std::string ex = hex(w) + " ours " + (op == Op::invalid ? "invalid" : raw_mnemonic(w, op)) +
                           ", objdump " + l.mnemonic;
    if (op != Op::invalid && l.valid) {
      ++both;
      if (raw_mnemonic(w, op) != l.mnemonic) bad.add("decodes as " + raw_mnemonic(w, op) + ", objdump " + l.mnemonic, ex);
    } else if (op != Op::invalid) {
      if (why_only_we_accept(w, op)) continue;
      bad.add(std::string("only we accept ") + op_info(op).ident, ex);
    } else if (l.valid) {
      std::string base = l.mnemonic;
      if (!base.empty() && base.back() == '.') base.pop_back();
      if (!kNotGekko.count(base)) bad.add("only objdump accepts " + l.mnemonic, ex);
    }
  }
  EXPECT_GT(both, words.size() / 4);
  bad.report("decode");
}

// An objdump operand as a number: registers by their number, CR bits as
// 4*crN+cond, immediates and targets in decimal or hex.
bool operand_value(std::string t, std::int64_t* v) {
  static const char* conds[] = {"lt", "gt", "eq", "so", "un"};
  std::int64_t cr = 0;
  if (t.rfind("4*cr", 0) == 0) {
    const auto plus = t.find('+');
    if (plus == std::string::npos) return false;
    cr = 4 * std::stoll(t.substr(4, plus - 4));
    t = t.substr(plus + 1);
  }
  for (int i = 0; i < 5; ++i)
    if (t == conds[i]) return *v = cr + (i & 3), true;
  if (t.rfind("cr", 0) == 0) t = t.substr(2);
  else if (!t.empty() && (t[0] == 'r' || t[0] == 'f')) t = t.substr(1);
  if (t.empty()) return false;
  char* end = nullptr;
  *v = std::strtoll(t.c_str(), &end, 0);
  return *end == 0;
}

// Operands objdump prints that the signature leaves out: the L bit of the
// compares, the BH hint of bclr and bcctr, and later architecture fields in
// bits the Gekko reserves (L of sync, dcbf, mtmsr and tlbie, EH of lwarx,
// LEV of sc, FXM of mfcr, and the A field of fres and frsqrte).
std::size_t extra_operand(Op op, std::size_t count) {
  switch (op) {
    case Op::dcbf:
    case Op::mtmsr:
    case Op::tlbie:
    case Op::lwarx:
    case Op::sc:
    case Op::mfcr:
    case Op::fres:
    case Op::frsqrte: return count - 1;
    case Op::cmp:
    case Op::cmpl:
    case Op::cmpi:
    case Op::cmpli: return 1;
    case Op::bclr:
    case Op::bcctr: return 2;
    case Op::sync: return 0;
    default: return count;  // none
  }
}

// The same fields, where they trail in objdump's alias text.
bool trailing_extra(Op op) {
  switch (op) {
    case Op::dcbf:
    case Op::mtmsr:
    case Op::tlbie:
    case Op::lwarx:
    case Op::sc:
    case Op::mfcr:
    case Op::fres:
    case Op::frsqrte:
    case Op::bclr:
    case Op::bcctr:
    case Op::sync: return true;
    default: return false;
  }
}

TEST_F(Objdump, OperandsMatchFields) {
  const std::vector<Listed>* raw = listing("750cl,raw");
  ASSERT_TRUE(raw);
  const std::vector<Listed>& listed = *raw;
  const std::vector<u32>& words = *words_;
  Mismatches bad;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const u32 w = words[i];
    const u32 address = u32(i * 4);
    const Op op = decode(w);
    const Listed& l = listed[i];
    if (op == Op::invalid || !l.valid || raw_mnemonic(w, op) != l.mnemonic) continue;

    std::vector<std::int64_t> ours;
    const auto f = sig_fields(op_info(op).sig);
    bool absolute = false;
    for (const FieldDesc& d : f)
      if (std::string_view(d.name) == "aa") absolute = field_get(d, w) != 0;
    for (const FieldDesc& d : f) {
      if (d.kind == FieldKind::Flag) continue;
      const std::int64_t v = field_get(d, w);
      ours.push_back(d.kind == FieldKind::Branch ? std::int64_t(u32(absolute ? v : v + address)) : v);
    }

    std::vector<std::string> tokens;
    for (const std::string& o : l.operands) {
      const auto paren = o.find('(');
      if (paren != std::string::npos && o.back() == ')') {
        tokens.push_back(o.substr(paren + 1, o.size() - paren - 2));
        tokens.push_back(o.substr(0, paren));
      } else {
        tokens.push_back(o);
      }
    }
    const std::size_t skip = extra_operand(op, tokens.size());
    std::vector<std::int64_t> theirs;
    bool parsed = true;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      if (k == skip) continue;
      std::int64_t v = 0;
      parsed = parsed && operand_value(tokens[k], &v);
      // lswi and stswi: a byte count of 0 means 32.
      if ((op == Op::lswi || op == Op::stswi) && k == 2 && v == 32) v = 0;
      theirs.push_back(v);
    }
    std::string ex = hex(w) + " " + l.mnemonic;
    for (const auto& o : l.operands) ex += " " + o;
    if (!parsed) bad.add(std::string("unreadable operand of ") + op_info(op).ident, ex);
    else if (ours != theirs) bad.add(std::string("operands of ") + op_info(op).ident, ex);
  }
  bad.report("fields");
}

// The SPR names our text uses, back to numbers (objdump prints numbers).
const std::map<std::string, int> kSprNumbers = {
    {"XER", 1},    {"LR", 8},      {"CTR", 9},     {"DSISR", 18},  {"DAR", 19},    {"DEC", 22},
    {"SDR1", 25},  {"SRR0", 26},   {"SRR1", 27},   {"TBL", 268},   {"TBU", 269},   {"SPRG0", 272},
    {"SPRG1", 273}, {"SPRG2", 274}, {"SPRG3", 275}, {"EAR", 282},   {"TBL_W", 284}, {"TBU_W", 285},
    {"PVR", 287},  {"GQR0", 912},  {"GQR1", 913},  {"GQR2", 914},  {"GQR3", 915},  {"GQR4", 916},
    {"GQR5", 917}, {"GQR6", 918},  {"GQR7", 919},  {"HID2", 920},  {"WPAR", 921},  {"DMA_U", 922},
    {"DMA_L", 923}, {"HID0", 1008}, {"HID1", 1009}, {"L2CR", 1017},
};

// A line reduced to comparable tokens: the mnemonic without a branch hint,
// then each operand as a number where it reads as one (r0 as 0, since objdump
// prints a zero rA as a literal).
std::vector<std::string> normalise(const std::string& line, bool objdump) {
  std::vector<std::string> out;
  const auto sp = line.find(' ');
  std::string m = line.substr(0, sp);
  if (objdump && !m.empty() && (m.back() == '+' || m.back() == '-')) m.pop_back();
  out.push_back(m);
  if (sp == std::string::npos) return out;
  std::string cur;
  std::vector<std::string> ops;
  for (char c : line.substr(sp + 1)) {
    if (c == ' ') continue;
    if (c == ',') ops.push_back(cur), cur.clear();
    else cur += c;
  }
  if (!cur.empty()) ops.push_back(cur);
  for (const std::string& o : ops) {
    std::vector<std::string> parts;
    const auto paren = o.find('(');
    if (paren != std::string::npos && o.back() == ')') {
      parts.push_back(o.substr(0, paren));
      parts.push_back(o.substr(paren + 1, o.size() - paren - 2));
    } else {
      parts.push_back(o);
    }
    for (const std::string& t : parts) {
      std::int64_t v = 0;
      if (auto spr = kSprNumbers.find(t); !objdump && spr != kSprNumbers.end()) out.push_back(std::to_string(spr->second));
      else if (t == "r0") out.push_back("0");
      else if (t.size() > 1 && (t[0] == 'r' || t[0] == 'f') && operand_value(t, &v)) out.push_back(t.substr(0, 1) + std::to_string(v));
      else if (operand_value(t, &v)) out.push_back(std::to_string(v));
      else out.push_back(t);
    }
  }
  return out;
}

// Where our text and objdump's differ by design, by (our mnemonic, objdump's
// mnemonic) with branch suffixes and a shared Rc dot taken off; a trailing *
// matches any rest.
struct TextDifference {
  const char* ours;
  const char* objdump;
  const char* why;
};
const TextDifference kTextDifferences[] = {
    {"bc", "b*", "we simplify only BO 4, 12, 16, 18 and 20 (hint aside); objdump also names the others"},
    {"b", "bc", "we ignore BI when BO branches always; objdump then keeps bc"},
    {"bdnz", "bc", "we ignore BI in bdnz; objdump then keeps bc"},
    {"bdz", "bc", "we ignore BI in bdz; objdump then keeps bc"},
    {"cmpwi", "cmpi", "the L bit is not looked at"},
    {"cmplwi", "cmpli", "the L bit is not looked at"},
    {"cmpw", "cmp", "the L bit is not looked at"},
    {"cmplw", "cmpl", "the L bit is not looked at"},
    {"crxor", "crclr", "no CR-operation aliases"},
    {"creqv", "crset", "no CR-operation aliases"},
    {"crnor", "crnot", "no CR-operation aliases"},
    {"cror", "crmove", "no CR-operation aliases"},
    {"mfspr", "mf*", "SPRs other than LR, CTR and XER are operands, not mnemonics"},
    {"mtspr", "mt*", "SPRs other than LR, CTR and XER are operands, not mnemonics"},
    {"mtcrf", "mtcr", "mtcrf keeps its mask"},
    {"or", "mr", "mr only without Rc"},
    {"rlwinm", "rotlwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwinm", "clrrwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwinm", "extlwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwinm", "extrwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwinm", "rotrwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwinm", "clrlslwi", "only slwi, srwi and clrlwi are simplified"},
    {"slwi", "rotlwi", "a rotate by 0 with the full mask prints as a shift by 0"},
    {"rlwnm", "rotlw", "only slwi, srwi and clrlwi are simplified"},
    {"rlwimi", "inslwi", "only slwi, srwi and clrlwi are simplified"},
    {"rlwimi", "insrwi", "only slwi, srwi and clrlwi are simplified"},
    {"tw", "trap", "no trap aliases"},
    {"tw", "tw*", "no trap aliases"},
    {"twi", "tw*", "no trap aliases"},
    {"xori", "xnop", "only ori has a no-op"},
};

const TextDifference* text_difference(const std::string& ours, const std::string& theirs) {
  for (const TextDifference& d : kTextDifferences) {
    const std::string o = d.objdump;
    const bool match = o.back() == '*' ? theirs.compare(0, o.size() - 1, o, 0, o.size() - 1) == 0 : theirs == o;
    if (ours == d.ours && match) return &d;
  }
  return nullptr;
}

// The branch suffix our text puts on a word of `op`, empty for others.
std::string branch_suffix(u32 w, Op op) {
  switch (op) {
    case Op::b:
    case Op::bc: return std::string(w & 1 ? "l" : "") + (w & 2 ? "a" : "");
    case Op::bclr: return w & 1 ? "lrl" : "lr";
    case Op::bcctr: return w & 1 ? "ctrl" : "ctr";
    default: return "";
  }
}

void strip_suffix(std::string* s, const std::string& suffix) {
  if (!suffix.empty() && s->size() > suffix.size() && s->compare(s->size() - suffix.size(), suffix.size(), suffix) == 0)
    s->resize(s->size() - suffix.size());
}

TEST_F(Objdump, TextAgreesWithAliases) {
  const std::vector<Listed>* alias = listing("750cl");
  ASSERT_TRUE(alias);
  const std::vector<u32>& words = *words_;
  Mismatches bad;
  std::size_t same = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const u32 w = words[i];
    const Op op = decode(w);
    const Listed& l = (*alias)[i];
    if (op == Op::invalid || !l.valid) continue;
    const std::string ours = disasm(w, u32(i * 4));
    std::string theirs = l.mnemonic;
    for (std::size_t k = 0; k < l.operands.size(); ++k) theirs += (k ? "," : " ") + l.operands[k];
    auto a = normalise(ours, false), b = normalise(theirs, true);
    // Later architecture fields objdump shows in bits the Gekko reserves.
    if (b.size() == a.size() + 1 && trailing_extra(op)) b.pop_back();
    if ((op == Op::lswi || op == Op::stswi) && b.size() == 4 && b[3] == "32") b[3] = "0";
    // lis: we print the immediate unsigned, objdump signed.
    if (op == Op::addis && a[0] == "lis" && b.size() == 3 && a.size() == 3)
      b[2] = std::to_string(std::stoll(b[2]) & 0xFFFF);
    if (a == b) {
      ++same;
      continue;
    }
    std::string ma = a[0], mb = b[0];
    const std::string suffix = branch_suffix(w, op);
    strip_suffix(&ma, suffix), strip_suffix(&mb, suffix);
    if (ma.size() > 1 && mb.size() > 1 && ma.back() == '.' && mb.back() == '.') ma.pop_back(), mb.pop_back();
    if (ma != mb && text_difference(ma, mb)) continue;
    bad.add("(" + a[0] + ", " + b[0] + ")", hex(w) + ": " + ours + " | " + theirs);
  }
  EXPECT_GT(same, words.size() / 4);
  bad.report("text");
}

}  // namespace
}  // namespace gekko
