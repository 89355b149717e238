/*
 * Turns one instruction word into assembler text. disasm decodes the word and first tries the
 * simplified forms: li, lis, nop, mr, not, the mflr-style moves, the compare mnemonics, the rlwinm
 * shifts and the conditional-branch forms. Anything else falls back to generic, which prints the
 * table mnemonic with o, ., l and a suffixes and renders each signature field through operand.
 * join drops empty operand strings, such as those for flag fields, when it builds the line.
 */
#include "gekko/disasm.h"

#include <cstdio>

namespace gekko {
namespace {

// Condition names indexed by the low two bits of a CR bit number; kNeg holds the opposite name for
// the same bit, used when the branch form tests for the bit being clear.
constexpr const char* kNames[] = {"lt", "gt", "eq", "so"};
constexpr const char* kNeg[] = {"ge", "le", "ne", "ns"};

// Takes SPR numbers as field_get returns them, with the halves already swapped. A nullptr result
// makes operand print the plain decimal number.
const char* spr_name(std::int64_t spr) {
  switch (spr) {
    case 1: return "XER";
    case 8: return "LR";
    case 9: return "CTR";
    case 18: return "DSISR";
    case 19: return "DAR";
    case 22: return "DEC";
    case 25: return "SDR1";
    case 26: return "SRR0";
    case 27: return "SRR1";
    case 268: return "TBL";
    case 269: return "TBU";
    case 272: return "SPRG0";
    case 273: return "SPRG1";
    case 274: return "SPRG2";
    case 275: return "SPRG3";
    case 282: return "EAR";
    case 284: return "TBL_W";
    case 285: return "TBU_W";
    case 287: return "PVR";
    case 912: return "GQR0";
    case 913: return "GQR1";
    case 914: return "GQR2";
    case 915: return "GQR3";
    case 916: return "GQR4";
    case 917: return "GQR5";
    case 918: return "GQR6";
    case 919: return "GQR7";
    case 920: return "HID2";
    case 921: return "WPAR";
    case 922: return "DMA_U";
    case 923: return "DMA_L";
    case 1008: return "HID0";
    case 1009: return "HID1";
    case 1017: return "L2CR";
    default: return nullptr;
  }
}

const char* cond_name(u32 bi) { return kNames[bi & 3]; }

std::string signed_hex(std::int64_t v) {
  char b[24];
  // Negating through uint64_t keeps the most negative value defined; -4 prints as -0x4.
  if (v < 0)
    std::snprintf(b, sizeof b, "-0x%llx", static_cast<unsigned long long>(-static_cast<std::uint64_t>(v)));
  else
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

std::string unsigned_hex(std::uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

std::string target(std::int64_t disp, u32 address, bool absolute) {
  char b[16];
  // A relative target is the displacement plus the instruction's own address, wrapped to 32 bits:
  // displacement -8 at 0x80003108 gives 0x80003100.
  std::snprintf(b, sizeof b, "0x%08X", static_cast<u32>(absolute ? disp : disp + address));
  return b;
}

std::string reg(char prefix, u32 n) { return prefix + std::to_string(n); }

// Flag fields fall to the default and give an empty string, which join skips, so flags appear only
// as mnemonic suffixes.
std::string operand(const FieldDesc& f, std::int64_t value, u32 address, bool absolute) {
  switch (f.kind) {
    case FieldKind::Gpr: return "r" + std::to_string(value);
    case FieldKind::Fpr: return "f" + std::to_string(value);
    case FieldKind::Crf: return "cr" + std::to_string(value);
    case FieldKind::CrBit:
    case FieldKind::Number: return std::to_string(value);
    case FieldKind::Mask:
    case FieldKind::Simm:
    case FieldKind::Uimm:
    case FieldKind::Disp: return signed_hex(value);
    case FieldKind::Spr: {
      const char* n = spr_name(value);
      return n ? n : std::to_string(value);
    }
    case FieldKind::Branch: return target(value, address, absolute);
    default: return "";
  }
}

// Puts a space before the first non-empty operand and a comma before each later one, so empty
// entries leave no stray separators.
std::string join(std::string mnemonic, const std::string* ops, std::size_t n) {
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (ops[i].empty()) continue;
    mnemonic += first ? " " : ", ";
    mnemonic += ops[i];
    first = false;
  }
  return mnemonic;
}

std::string generic(u32 w, u32 address, const OpInfo& r) {
  const std::span<const FieldDesc> f = sig_fields(r.sig);
  bool oe = false, rc = false, lk = false, aa = false;
  for (const FieldDesc& d : f) {
    // Suffixes come from field names, so only flag fields named oe, rc, lk or aa add suffixes.
    if (d.kind != FieldKind::Flag || field_get(d, w) != 1) continue;
    const std::string_view n = d.name;
    if (n == "oe") oe = true;
    else if (n == "rc") rc = true;
    else if (n == "lk") lk = true;
    else if (n == "aa") aa = true;
  }
  std::string m = r.mnemonic;
  // The suffix order is fixed, so with oe and rc both set addo. is printed.
  if (oe) m += 'o';
  if (rc) m += '.';
  if (lk) m += 'l';
  if (aa) m += 'a';

  // The longest signatures in the table have six fields.
  std::string ops[6];
  std::size_t n = 0;
  switch (r.sig) {
    case Sig::D_LOAD:
    case Sig::D_STORE:
    case Sig::D_FLOAD:
    case Sig::D_FSTORE:
    case Sig::PSQ_D:
      // Memory forms print field 0, then the displacement (field 2) joined to the base register
      // from bits 16-20, e.g. lwz r3, -0x8(r1). Field 1, the rA field, is not printed by itself,
      // and any fields after the displacement follow.
      ops[n++] = operand(f[0], field_get(f[0], w), address, aa);
      ops[n++] = operand(f[2], field_get(f[2], w), address, aa) + "(r" + std::to_string((w >> 16) & 31) + ")";
      for (std::size_t i = 3; i < f.size(); ++i) ops[n++] = operand(f[i], field_get(f[i], w), address, aa);
      break;
    default:
      for (const FieldDesc& d : f) ops[n++] = operand(d, field_get(d, w), address, aa);
      break;
  }
  return join(std::move(m), ops, n);
}

// Conditional-branch simplified forms; empty when the BO has none.
std::string simplify_bc(u32 w, u32 address, Op op) {
  // BO and BI sit at bits 21-25 and 16-20. AA exists only on bc, because bclr and bcctr have no
  // displacement.
  const u32 bo = (w >> 21) & 31;
  const u32 bi = (w >> 16) & 31;
  const bool lk = w & 1;
  const bool aa = op == Op::bc && (w & 2);
  std::string suffix;
  if (op == Op::bc) {
    if (lk) suffix += 'l';
    if (aa) suffix += 'a';
  } else {
    suffix = op == Op::bclr ? "lr" : "ctr";
    if (lk) suffix += 'l';
  }
  std::string tgt;
  if (op == Op::bc) tgt = target(field_get(fields::bd::desc, w), address, aa);
  // cr0 is left implicit: BI 2 gives no prefix, and BI 6 gives cr1.
  const std::string cr = (bi >> 2) ? "cr" + std::to_string(bi >> 2) : "";

  auto text = [](std::string m, const std::string& a, const std::string& b) {
    const std::string ops[] = {a, b};
    return join(std::move(m), ops, 2);
  };
  // The low BO bit is masked off, so it never changes the chosen form. 4 picks the negated
  // condition name, 12 the plain one, 16 and 18 the bdnz and bdz forms, and 20 the unconditional
  // form; e.g. bc with BO 12 and BI 2 prints beq and the target. Other BO values return empty, and
  // the caller then prints the generic form.
  switch (bo & 0x1E) {
    case 4: return text(std::string("b") + kNeg[bi & 3] + suffix, cr, tgt);
    case 12: return text(std::string("b") + cond_name(bi) + suffix, cr, tgt);
    case 16: return text("bdnz" + suffix, tgt, "");
    case 18: return text("bdz" + suffix, tgt, "");
    case 20: return text("b" + suffix, tgt, "");
    default: return "";
  }
}

std::string compare(const char* m, u32 w, const std::string& third) {
  std::string s = m;
  s += ' ';
  // crfD is read from bits 23-25, and cr0 is omitted, so a compare into cr0 prints as cmpwi rA,
  // value.
  const u32 crf = (w >> 23) & 7;
  if (crf) s += "cr" + std::to_string(crf) + ", ";
  s += reg('r', (w >> 16) & 31) + ", " + third;
  return s;
}

}  // namespace

std::string disasm(u32 w, u32 address) {
  const Op op = decode(w);
  if (op == Op::invalid) {
    char b[24];
    std::snprintf(b, sizeof b, ".long 0x%08X", w);
    return b;
  }
  const u32 rd = (w >> 21) & 31;
  const u32 ra = (w >> 16) & 31;
  const u32 rb = (w >> 11) & 31;
  const bool rc = w & 1;
  // The low 16 bits read two ways: as signed (0xFFFC gives -4) for arithmetic forms, and as
  // unsigned for lis and the logical compare.
  const std::int64_t simm = static_cast<std::int16_t>(w & 0xFFFF);
  const u32 uimm = w & 0xFFFF;

  switch (op) {
    case Op::addi:
      // An rA of 0 means no base register, so addi just loads the immediate.
      if (ra == 0) return "li r" + std::to_string(rd) + ", " + signed_hex(simm);
      break;
    case Op::addis:
      if (ra == 0) return "lis r" + std::to_string(rd) + ", " + unsigned_hex(uimm);
      break;
    case Op::ori:
      // Only the ori word with every field zero prints as nop.
      if (w == 0x60000000) return "nop";
      break;
    case Op::or_:
      // Here rd holds the rS field. An or with rS equal to rB copies rS into rA and prints as mr
      // rA, rS; with Rc set, the generic or. form is kept.
      if (!rc && rd == rb) return "mr r" + std::to_string(ra) + ", r" + std::to_string(rd);
      break;
    case Op::nor:
      if (rd == rb) return std::string(rc ? "not. r" : "not r") + std::to_string(ra) + ", r" + std::to_string(rd);
      break;
    case Op::mfspr:
    case Op::mtspr: {
      const std::int64_t spr = field_get(fields::spr::desc, w);
      // Only LR, CTR and XER get the short move form. Other SPRs go through generic and spr_name,
      // and for mtspr rd is the rS field.
      const char* name = spr == 8 ? "lr" : spr == 9 ? "ctr" : spr == 1 ? "xer" : nullptr;
      if (name) return std::string(op == Op::mfspr ? "mf" : "mt") + name + " r" + std::to_string(rd);
      break;
    }
    case Op::cmpi: return compare("cmpwi", w, signed_hex(simm));
    case Op::cmpli: return compare("cmplwi", w, unsigned_hex(uimm));
    case Op::cmp: return compare("cmpw", w, reg('r', rb));
    case Op::cmpl: return compare("cmplw", w, reg('r', rb));
    case Op::rlwinm: {
      // The rB bit positions hold SH for rlwinm. The checks run in order, so sh 0, mb 0, me 31
      // prints as slwi with 0, not clrlwi. Worked cases: sh 2, mb 0, me 29 gives slwi 2, and sh
      // 30, mb 2, me 31 gives srwi 2.
      const u32 sh = rb, mb = (w >> 6) & 31, me = (w >> 1) & 31;
      const char* m = nullptr;
      u32 n = 0;
      if (mb == 0 && me == 31 - sh) m = "slwi", n = sh;
      else if (me == 31 && mb == 32 - sh) m = "srwi", n = mb;
      else if (sh == 0 && me == 31) m = "clrlwi", n = mb;
      if (m)
        return std::string(m) + (rc ? "." : "") + " r" + std::to_string(ra) + ", r" + std::to_string(rd) + ", " +
               std::to_string(n);
      break;
    }
    case Op::bc:
    case Op::bclr:
    case Op::bcctr: {
      std::string s = simplify_bc(w, address, op);
      if (!s.empty()) return s;
      break;
    }
    default: break;
  }
  // Every word that no simplified form claims is printed from its table row and signature.
  return generic(w, address, op_info(op));
}

}  // namespace gekko
