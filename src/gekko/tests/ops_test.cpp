/*
 * Tests the Gekko instruction tables and helpers with GoogleTest, using concrete words and round
 * trips. decode maps a 32-bit word to an Op row. op_info, all_ops and sig_fields describe each row
 * and its operand fields. field_get and field_put read and write single fields, encode builds
 * words from field values, and gpr_writes returns a bitmask of the general registers an
 * instruction writes. Round trips check that encode and decode agree for every row, so the tables
 * stay consistent with one another.
 */
#include "gekko/ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace gekko {
namespace {

}  // namespace

// Lets gtest print an Op in failure messages by its ident. It sits in namespace gekko so
// argument-dependent lookup finds it.
void PrintTo(Op op, std::ostream* os) { *os << op_info(op).ident; }

namespace {

// Formats a word as 0x plus eight uppercase hex digits. That is ten characters plus the
// terminator, so 16 bytes is enough.
std::string hex(u32 w) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", w);
  return b;
}

TEST(Decode, KnownWords) {
  struct Case {
    u32 word;
    Op op;
  };
  // 0x7C632614 and 0x7C632214 differ only in bit 0x400, the OE bit, and both must decode to add.
  // Likewise stwcx_rc decodes with bit 0 either clear or set.
  const Case cases[] = {
      {0x00000000, Op::invalid},  {0x60000000, Op::ori},      {0x7C0004AC, Op::sync},
      {0x4C000064, Op::rfi},      {0x7C632614, Op::add},      {0x7C632214, Op::add},
      {0x7C00012C, Op::stwcx_rc}, {0x7C00012D, Op::stwcx_rc}, {0x10000014, Op::ps_sum0},
      {0x1000000C, Op::psq_lx},   {0x10000000, Op::ps_cmpu0}, {0xFC000000, Op::fcmpu},
      {0xFFFFFFFF, Op::fnmadd},   {0x7C6802A6, Op::mfspr},    {0x4E800020, Op::bclr},
      {0x4E800420, Op::bcctr},    {0x48000001, Op::b},        {0x4082FFF8, Op::bc},
      {0xEC22182A, Op::fadds},    {0x13E00FEC, Op::dcbz_l},   {0x7C001FEC, Op::dcbz},
      {0x7C000002, Op::invalid},  // primary 31 extended opcode without a row
      {0xFC00002C, Op::invalid},  // fsqrt is not a Gekko row
      {0xEC00002C, Op::invalid},  // fsqrts
      {0x7C000074, Op::invalid},  // 64-bit sradi
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.word), c.op) << hex(c.word);
}

TEST(Decode, PrimariesWithoutRowsAreInvalid) {
  // These primaries have no row at all, so the low 26 bits must never matter: zero, all ones and
  // both alternating patterns all give invalid.
  for (u32 p : {0u, 1u, 2u, 5u, 6u, 9u, 22u, 30u, 58u, 62u})
    for (u32 low : {0u, 1u, 0x3FFFFFFu, 0x2AAAAAAu, 0x1555555u})
      EXPECT_EQ(decode((p << 26) | low), Op::invalid) << hex((p << 26) | low);
}

// Every word of a multi-table primary whose opcode bits name no row must be
// invalid, and every word that names a row must give exactly that row.
TEST(Decode, ExtendedOpcodesAgreeWithTheTable) {
  // Each extended-opcode primary is scanned with x in bits 1 to 10 and every other bit, Rc
  // included, left at zero.
  for (u32 p : {4u, 19u, 31u, 59u, 63u}) {
    for (u32 x = 0; x < 1024; ++x) {
      const u32 w = (p << 26) | (x << 1);
      const Op op = decode(w);
      if (op == Op::invalid) {
        // For an invalid word, no row of this primary may match x under its own width. For
        // example, X9 ignores the OE bit, so x = 778 (266 + 512) must still hit add's xo of 266.
        for (const OpInfo& r : all_ops()) {
          if (r.primary != p) continue;
          bool hit = false;
          switch (r.xo_kind) {
            case XoKind::X10: hit = r.xo == x; break;
            case XoKind::X9: hit = r.xo == (x & 0x1FF); break;
            case XoKind::X5: hit = r.xo == (x & 0x1F); break;
            case XoKind::X6: hit = r.xo == (x & 0x3F); break;
            default: break;
          }
          EXPECT_FALSE(hit) << hex(w) << " hides " << r.ident;
        }
        continue;
      }
      const OpInfo& r = op_info(op);
      EXPECT_EQ(r.primary, p) << hex(w);
      // Builds the row's opcode bits within the word, shifted past Rc: 0x7FE covers bits 1 to 10,
      // 0x3FE bits 1 to 9, 0x3E bits 1 to 5 and 0x7E bits 1 to 6.
      const u32 xo_mask = r.xo_kind == XoKind::X10  ? 0x7FE
                          : r.xo_kind == XoKind::X9 ? 0x3FE
                          : r.xo_kind == XoKind::X5 ? 0x3E
                          : r.xo_kind == XoKind::X6 ? 0x7E
                                                    : 0;
      // A zero mask means decode returned a row with no extended opcode for a primary that needs
      // one.
      EXPECT_NE(xo_mask, 0u) << r.ident;
      EXPECT_EQ(w & xo_mask, u32(r.xo) << 1) << hex(w) << " " << r.ident;
    }
  }
}

TEST(Tables, RowsAndSignatures) {
  EXPECT_EQ(all_ops().size(), 222u);
  EXPECT_EQ(all_ops().front().op, Op::twi);
  EXPECT_STREQ(op_info(Op::addi).ident, "addi");
  EXPECT_STREQ(op_info(Op::or_).mnemonic, "or");
  EXPECT_STREQ(op_info(Op::addic_rc).mnemonic, "addic.");
  EXPECT_STREQ(op_info(Op::invalid).mnemonic, "<invalid>");
  // Any out-of-range Op yields a reference to the invalid row itself, so addresses are compared.
  EXPECT_EQ(&op_info(static_cast<Op>(223)), &op_info(Op::invalid));
  EXPECT_EQ(&op_info(static_cast<Op>(0xFFFF)), &op_info(Op::invalid));
  EXPECT_STREQ(sig_name(Sig::B_I), "B_I");
  EXPECT_STREQ(sig_name(Sig::X_MCRFS), "X_MCRFS");
  EXPECT_TRUE(sig_fields(Sig::NONE).empty());
  // Identical field lists share one array.
  EXPECT_EQ(sig_fields(Sig::A_FB).data(), sig_fields(Sig::X_FB).data());
  EXPECT_EQ(sig_fields(Sig::A_FAB).data(), sig_fields(Sig::X_FAB).data());
  EXPECT_EQ(sig_fields(Sig::XL_MCRF).data(), sig_fields(Sig::X_MCRFS).data());
  // PSQ_D's third field is the 12-bit signed displacement.
  const auto psq = sig_fields(Sig::PSQ_D);
  ASSERT_EQ(psq.size(), 5u);
  EXPECT_STREQ(psq[2].name, "psq_d");
  EXPECT_EQ(psq[2].width, 12);
  EXPECT_TRUE(psq[2].is_signed);
}

TEST(Fields, GetAndPut) {
  struct Case {
    const FieldDesc& f;
    u32 word;
    std::int64_t value;
  };
  // spr stores its two 5-bit halves swapped. In 0x7C6802A6 the raw bits 11 to 20 are 0x100, giving
  // low half 0 and high half 8, which reads back as 8. li and bd hold byte offsets, so 0x49FFFFFC
  // stays positive because its sign bit is clear.
  const Case cases[] = {
      {fields::li::desc, 0x4BFFFFFC, -4},      {fields::li::desc, 0x49FFFFFC, 0x1FFFFFC},
      {fields::bd::desc, 0x4082FFF8, -8},      {fields::bd::desc, 0x40827FFC, 0x7FFC},
      {fields::simm::desc, 0x3860FFFF, -1},    {fields::uimm::desc, 0x6000FFFF, 65535},
      {fields::spr::desc, 0x7C6802A6, 8},      {fields::spr::desc, 0x7C7AFAA6, 1018},
      {fields::psq_d::desc, 0xE0232FF8, -8},   {fields::psq_i::desc, 0xE0232FF8, 2},
      {fields::crfD::desc, 0x2F83FFFF, 7},     {fields::crm::desc, 0x7C6FF120, 0xFF},
      {fields::d::desc, 0x9421FFE8, -0x18},    {fields::rA::desc, 0x9421FFE8, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_get(c.f, c.word), c.value) << c.f.name << " " << hex(c.word);
    // Putting the value back yields exactly the field's bits of the word.
    const u32 bits = field_put(c.f, c.value);
    EXPECT_EQ(field_get(c.f, bits), c.value) << c.f.name;
    EXPECT_EQ(bits & ~c.word, 0u) << c.f.name << " " << hex(bits);
  }
  // Out-of-range values are truncated to the field, never spill into others.
  EXPECT_EQ(field_put(fields::rD::desc, 33), 1u << 21);
  EXPECT_EQ(field_put(fields::simm::desc, -1), 0xFFFFu);
  // bd drops the low two bits and keeps 16: 0x12345 & 0xFFFC = 0x2344.
  EXPECT_EQ(field_put(fields::bd::desc, 0x12345), 0x2344u);
  EXPECT_EQ(field_put(fields::li::desc, -1), 0x3FFFFFCu);
}

TEST(Encode, ExamplesAndErrors) {
  // Field values follow the signature's order, here rD, rA and simm.
  EXPECT_EQ(encode(Op::addi, {3, 1, -8}), 0x3861FFF8u);
  // LI -4, AA 0 and LK 1: 0x48000000 | 0x3FFFFFC | 1 = 0x4BFFFFFD.
  EXPECT_EQ(encode(Op::b, {-4, 0, 1}), 0x4BFFFFFDu);
  EXPECT_EQ(encode(Op::mfspr, {3, 8}), 0x7C6802A6u);
  EXPECT_EQ(encode(Op::sync, {}), 0x7C0004ACu);
  EXPECT_EQ(encode(Op::psq_l, {1, 3, -8, 0, 2}), 0xE0232FF8u);
  EXPECT_EQ(encode(Op::add, {3, 3, 4, 1, 0}), 0x7C632614u);
  EXPECT_EQ(encode(Op::stwcx_rc, {3, 4, 5}), 0x7C64292Cu);  // Rc left clear
  // The last ps_add field is Rc, which sets bit 0 in 0x...2B.
  EXPECT_EQ(encode(Op::ps_add, {1, 2, 3, 1}), 0x1022182Bu);

  // encode reports misuse with std::invalid_argument, and the message names the row where there is
  // one.
  try {
    encode(Op::invalid, {});
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "encode: invalid op");
  }
  try {
    encode(Op::addi, {1, 2});
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "encode: wrong field count for addi");
  }
}

TEST(Encode, RoundTripEveryRow) {
  for (const OpInfo& r : all_ops()) {
    // With all fields at zero, the opcode bits alone must still identify the row.
    const std::vector<std::int64_t> zeros(sig_fields(r.sig).size(), 0);
    EXPECT_EQ(decode(encode(r.op, zeros)), r.op) << r.ident;
    // With every field at its maximum the row must survive too: no field may
    // overlap the opcode bits.
    std::vector<std::int64_t> ones;
    // -1 sets every bit of a field, but spr would swap its halves, so 1023 fills it instead.
    for (const FieldDesc& f : sig_fields(r.sig)) ones.push_back(f.kind == FieldKind::Spr ? 1023 : -1);
    const u32 w = encode(r.op, ones);
    EXPECT_EQ(decode(w), r.op) << r.ident << " " << hex(w);
    for (std::size_t i = 0; i < ones.size(); ++i) {
      const FieldDesc& f = sig_fields(r.sig)[i];
      // Branch offsets drop low bits, signed fields read back negative and spr reorders its
      // halves. Only plain unsigned fields must read back as 2^width - 1.
      if (f.kind == FieldKind::Branch || f.is_signed || f.kind == FieldKind::Spr) continue;
      EXPECT_EQ(field_get(f, w), (std::int64_t(1) << f.width) - 1) << r.ident << "." << f.name;
    }
  }
}

TEST(GprWrites, Rules) {
  struct Case {
    const char* what;
    u32 word;
    u32 mask;
  };
  // Bit n of the mask means GPR n is written. lmw r29 writes r29 to r31, giving 0xE0000000. Update
  // forms also write rA, so lwzu r3, 8(r4) gives 0x18. String loads report all 32 registers.
  const Case cases[] = {
      {"lmw r29, 0(r1)", encode(Op::lmw, {29, 1, 0}), 0xE0000000},
      {"lmw r0, 0(r1)", encode(Op::lmw, {0, 1, 0}), 0xFFFFFFFF},
      {"lwzu r3, 8(r4)", encode(Op::lwzu, {3, 4, 8}), 0x18},
      {"lwzux r3, r4, r5", encode(Op::lwzux, {3, 4, 5}), 0x18},
      {"stwu r1, -16(r1)", encode(Op::stwu, {1, 1, -16}), 0x2},
      {"stw r3, 0(r4)", encode(Op::stw, {3, 4, 0}), 0},
      {"ori r3, r4, 1", encode(Op::ori, {3, 4, 1}), 0x8},
      {"rlwinm r5, r6, ...", encode(Op::rlwinm, {5, 6, 1, 2, 3, 1}), 0x20},
      {"add r3, r4, r5", encode(Op::add, {3, 4, 5, 0, 0}), 0x8},
      {"mfspr r0, LR", 0x7C0802A6, 0x1},
      {"mftb r7", encode(Op::mftb, {7, 268}), 0x80},
      {"mfcr r9", encode(Op::mfcr, {9}), 0x200},
      {"lfsu f1, 4(r3)", encode(Op::lfsu, {1, 3, 4}), 0x8},
      {"lfs f1, 4(r3)", encode(Op::lfs, {1, 3, 4}), 0},
      {"psq_lu f1, 8(r5)", encode(Op::psq_lu, {1, 5, 8, 0, 0}), 0x20},
      {"bl", 0x48000011, 0},
      {"mtspr LR, r3", 0x7C6803A6, 0},
      {"cmpw r3, r4", 0x7C032000, 0},
      {"lswi r5, r3, 4", encode(Op::lswi, {5, 3, 4}), 0xFFFFFFFF},
      {"lswx r5, r3, r4", encode(Op::lswx, {5, 3, 4}), 0xFFFFFFFF},
      {"stwcx. r3, r4, r5", 0x7C64292D, 0},
      {"eciwx r6, r0, r4", encode(Op::eciwx, {6, 0, 4}), 0x40},
  };
  // gpr_writes takes both the word and its decoded Op.
  for (const Case& c : cases) EXPECT_EQ(gpr_writes(c.word, decode(c.word)), c.mask) << c.what;
}

}  // namespace
}  // namespace gekko
