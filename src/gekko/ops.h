// The Gekko instruction set as data: one row per instruction, one field list
// per operand signature, and the few word operations the recompiler needs.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace gekko {

using u32 = std::uint32_t;

// One enumerator per row of the op table; the value is the row's index.
enum class Op : std::uint16_t {
  invalid,  // 0
  twi,  // 1
  mulli,  // 2
  subfic,  // 3
  cmpli,  // 4
  cmpi,  // 5
  addic,  // 6
  addic_rc,  // 7
  addi,  // 8
  addis,  // 9
  bc,  // 10
  sc,  // 11
  b,  // 12
  rlwimi,  // 13
  rlwinm,  // 14
  rlwnm,  // 15
  ori,  // 16
  oris,  // 17
  xori,  // 18
  xoris,  // 19
  andi_rc,  // 20
  andis_rc,  // 21
  lwz,  // 22
  lwzu,  // 23
  lbz,  // 24
  lbzu,  // 25
  stw,  // 26
  stwu,  // 27
  stb,  // 28
  stbu,  // 29
  lhz,  // 30
  lhzu,  // 31
  lha,  // 32
  lhau,  // 33
  sth,  // 34
  sthu,  // 35
  lmw,  // 36
  stmw,  // 37
  lfs,  // 38
  lfsu,  // 39
  lfd,  // 40
  lfdu,  // 41
  stfs,  // 42
  stfsu,  // 43
  stfd,  // 44
  stfdu,  // 45
  psq_l,  // 46
  psq_lu,  // 47
  psq_st,  // 48
  psq_stu,  // 49
  mcrf,  // 50
  bclr,  // 51
  crnor,  // 52
  rfi,  // 53
  crandc,  // 54
  isync,  // 55
  crxor,  // 56
  crnand,  // 57
  crand,  // 58
  creqv,  // 59
  crorc,  // 60
  cror,  // 61
  bcctr,  // 62
  subfc,  // 63
  addc,  // 64
  subf,  // 65
  neg,  // 66
  subfe,  // 67
  adde,  // 68
  subfze,  // 69
  addze,  // 70
  subfme,  // 71
  addme,  // 72
  mullw,  // 73
  add,  // 74
  divwu,  // 75
  divw,  // 76
  cmp,  // 77
  tw,  // 78
  mulhwu,  // 79
  mfcr,  // 80
  lwarx,  // 81
  lwzx,  // 82
  slw,  // 83
  cntlzw,  // 84
  and_,  // 85
  cmpl,  // 86
  dcbst,  // 87
  lwzux,  // 88
  andc,  // 89
  mulhw,  // 90
  mfmsr,  // 91
  dcbf,  // 92
  lbzx,  // 93
  lbzux,  // 94
  nor,  // 95
  mtcrf,  // 96
  mtmsr,  // 97
  stwcx_rc,  // 98
  stwx,  // 99
  stwux,  // 100
  mtsr,  // 101
  stbx,  // 102
  mtsrin,  // 103
  dcbtst,  // 104
  stbux,  // 105
  dcbt,  // 106
  lhzx,  // 107
  eqv,  // 108
  tlbie,  // 109
  eciwx,  // 110
  lhzux,  // 111
  xor_,  // 112
  mfspr,  // 113
  lhax,  // 114
  mftb,  // 115
  lhaux,  // 116
  sthx,  // 117
  orc,  // 118
  ecowx,  // 119
  sthux,  // 120
  or_,  // 121
  mtspr,  // 122
  dcbi,  // 123
  nand,  // 124
  mcrxr,  // 125
  lswx,  // 126
  lwbrx,  // 127
  lfsx,  // 128
  srw,  // 129
  tlbsync,  // 130
  lfsux,  // 131
  mfsr,  // 132
  lswi,  // 133
  sync,  // 134
  lfdx,  // 135
  lfdux,  // 136
  mfsrin,  // 137
  stswx,  // 138
  stwbrx,  // 139
  stfsx,  // 140
  stfsux,  // 141
  stswi,  // 142
  stfdx,  // 143
  stfdux,  // 144
  lhbrx,  // 145
  sraw,  // 146
  srawi,  // 147
  eieio,  // 148
  sthbrx,  // 149
  extsh,  // 150
  extsb,  // 151
  icbi,  // 152
  stfiwx,  // 153
  dcbz,  // 154
  fdivs,  // 155
  fsubs,  // 156
  fadds,  // 157
  fres,  // 158
  fmuls,  // 159
  fmsubs,  // 160
  fmadds,  // 161
  fnmsubs,  // 162
  fnmadds,  // 163
  fdiv,  // 164
  fsub,  // 165
  fadd,  // 166
  fsel,  // 167
  fmul,  // 168
  frsqrte,  // 169
  fmsub,  // 170
  fmadd,  // 171
  fnmsub,  // 172
  fnmadd,  // 173
  fcmpu,  // 174
  frsp,  // 175
  fctiw,  // 176
  fctiwz,  // 177
  fcmpo,  // 178
  mtfsb1,  // 179
  fneg,  // 180
  mcrfs,  // 181
  mtfsb0,  // 182
  fmr,  // 183
  mtfsfi,  // 184
  fnabs,  // 185
  fabs_,  // 186
  mffs,  // 187
  mtfsf,  // 188
  ps_sum0,  // 189
  ps_sum1,  // 190
  ps_muls0,  // 191
  ps_muls1,  // 192
  ps_madds0,  // 193
  ps_madds1,  // 194
  ps_div,  // 195
  ps_sub,  // 196
  ps_add,  // 197
  ps_sel,  // 198
  ps_res,  // 199
  ps_mul,  // 200
  ps_rsqrte,  // 201
  ps_msub,  // 202
  ps_madd,  // 203
  ps_nmsub,  // 204
  ps_nmadd,  // 205
  psq_lx,  // 206
  psq_stx,  // 207
  psq_lux,  // 208
  psq_stux,  // 209
  ps_cmpu0,  // 210
  ps_cmpo0,  // 211
  ps_neg,  // 212
  ps_cmpu1,  // 213
  ps_mr,  // 214
  ps_cmpo1,  // 215
  ps_nabs,  // 216
  ps_abs,  // 217
  ps_merge00,  // 218
  ps_merge01,  // 219
  ps_merge10,  // 220
  ps_merge11,  // 221
  dcbz_l,  // 222
};
inline constexpr std::size_t kOpCount = 223;

// Operand signatures, in table order.
enum class Sig : std::uint8_t {
  B_I, B_BC, B_BCLR, NONE, D_rD_rA_SIMM, D_rA_rS_UIMM, D_CMPI, D_CMPLI, D_TWI,
  XO_rD_rA_rB, XO_rD_rA, X_rD_rA_rB_RC, X_rA_rS_rB, X_rA_rS, X_SRAWI, M_RLWI,
  M_RLWNM, X_CMP, X_TW, D_LOAD, D_STORE, D_FLOAD, D_FSTORE, PSQ_D, PSQ_X,
  X_LOADX, X_STOREX, X_FLOADX, X_FSTOREX, X_LSWI, X_STSWI, X_CACHE, XL_CRBIT,
  XL_MCRF, X_MCRXR, X_rD, X_MTCRF, X_rS, X_MFSPR, X_MTSPR, X_MFSR, X_MTSR,
  X_MFSRIN, X_MTSRIN, X_TLBIE, A_FABC, A_FAB, A_FAC, A_FB, X_FB, X_FAB, X_FCMP,
  X_MFFS, X_MTFSB, X_MTFSFI, X_MTFSF, X_MCRFS,
};
inline constexpr std::size_t kSigCount = 57;

// Where a row's extended opcode lies in the word.
enum class XoKind : std::uint8_t {
  None = 0,  // the primary opcode alone selects the row
  X10 = 1,   // (word >> 1) & 0x3FF
  X9 = 2,    // XO form of primary 31: bits 1-9, either value of OE (bit 10)
  X5 = 3,    // A form: (word >> 1) & 0x1F
  X6 = 4,    // indexed paired-single loads and stores: (word >> 1) & 0x3F
};

// How the emitter calls an instruction.
enum class OpClass : std::uint8_t { Alu = 0, Memory = 1, System = 2, Trap = 3, Flow = 4 };

inline constexpr std::uint32_t kFlagLoad = 0x01;        // reads memory
inline constexpr std::uint32_t kFlagStore = 0x02;       // writes memory
inline constexpr std::uint32_t kFlagUpdate = 0x04;      // writes the effective address to rA
inline constexpr std::uint32_t kFlagFloat = 0x08;       // FP, paired-single or FPSCR
inline constexpr std::uint32_t kFlagPrivileged = 0x10;  // supervisor level

struct OpInfo {
  Op op;
  const char* ident;     // name of the runtime's ::ppc::op function
  const char* mnemonic;  // assembler mnemonic
  std::uint8_t primary;
  std::uint16_t xo;  // 0 when the row has none
  XoKind xo_kind;
  Sig sig;
  OpClass op_class;
  std::uint32_t flags;
};

enum class FieldKind : std::uint8_t {
  Gpr = 0,
  Fpr = 1,
  Crf = 2,
  CrBit = 3,
  Number = 4,
  Mask = 5,
  Simm = 6,
  Uimm = 7,
  Disp = 8,
  Spr = 9,     // split in the word, halves swapped
  Branch = 10, // byte displacement; width 24 means LI, anything else BD
  Flag = 11,
};

struct FieldDesc {
  const char* name;
  std::uint8_t shift;  // bit number of the lowest bit
  std::uint8_t width;
  bool is_signed;
  FieldKind kind;
};

// One tag type per operand field; each carries its descriptor.
namespace fields {
#define GEKKO_FIELD(n, shift, width, sgn, kind) \
  struct n {                                    \
    static constexpr FieldDesc desc{#n, shift, width, sgn, FieldKind::kind}; \
  };
GEKKO_FIELD(li, 2, 24, true, Branch)
GEKKO_FIELD(bo, 21, 5, false, Number)
GEKKO_FIELD(bi, 16, 5, false, Number)
GEKKO_FIELD(bd, 2, 14, true, Branch)
GEKKO_FIELD(aa, 1, 1, false, Flag)
GEKKO_FIELD(lk, 0, 1, false, Flag)
GEKKO_FIELD(rD, 21, 5, false, Gpr)
GEKKO_FIELD(rS, 21, 5, false, Gpr)
GEKKO_FIELD(rA, 16, 5, false, Gpr)
GEKKO_FIELD(rB, 11, 5, false, Gpr)
GEKKO_FIELD(simm, 0, 16, true, Simm)
GEKKO_FIELD(uimm, 0, 16, false, Uimm)
GEKKO_FIELD(crfD, 23, 3, false, Crf)
GEKKO_FIELD(crfS, 18, 3, false, Crf)
GEKKO_FIELD(to, 21, 5, false, Number)
GEKKO_FIELD(oe, 10, 1, false, Flag)
GEKKO_FIELD(rc, 0, 1, false, Flag)
GEKKO_FIELD(sh, 11, 5, false, Number)
GEKKO_FIELD(mb, 6, 5, false, Number)
GEKKO_FIELD(me, 1, 5, false, Number)
GEKKO_FIELD(d, 0, 16, true, Disp)
GEKKO_FIELD(frD, 21, 5, false, Fpr)
GEKKO_FIELD(frS, 21, 5, false, Fpr)
GEKKO_FIELD(frA, 16, 5, false, Fpr)
GEKKO_FIELD(frB, 11, 5, false, Fpr)
GEKKO_FIELD(frC, 6, 5, false, Fpr)
GEKKO_FIELD(psq_d, 0, 12, true, Disp)
GEKKO_FIELD(psq_w, 15, 1, false, Number)
GEKKO_FIELD(psq_i, 12, 3, false, Number)
GEKKO_FIELD(psqx_w, 10, 1, false, Number)
GEKKO_FIELD(psqx_i, 7, 3, false, Number)
GEKKO_FIELD(nb, 11, 5, false, Number)
GEKKO_FIELD(crbD, 21, 5, false, CrBit)
GEKKO_FIELD(crbA, 16, 5, false, CrBit)
GEKKO_FIELD(crbB, 11, 5, false, CrBit)
GEKKO_FIELD(crm, 12, 8, false, Mask)
GEKKO_FIELD(spr, 11, 10, false, Spr)
GEKKO_FIELD(sr, 16, 4, false, Number)
GEKKO_FIELD(imm4, 12, 4, false, Number)
GEKKO_FIELD(fm, 17, 8, false, Mask)
#undef GEKKO_FIELD
}  // namespace fields

// A signature's field list, in assembler operand order. Signatures with the
// same fields instantiate the same SigDef and so share one array.
template <class... F>
struct SigDef {
  static constexpr std::array<FieldDesc, sizeof...(F)> descs{F::desc...};
};

// The op table's row; any value above 222 gives row 0.
const OpInfo& op_info(Op op);
// Rows 1 to 222.
std::span<const OpInfo> all_ops();
// Empty for NONE.
std::span<const FieldDesc> sig_fields(Sig sig);
const char* sig_name(Sig sig);

// Never fails: a word that no row matches is Op::invalid. Reserved bits, Rc
// and OE are not looked at.
Op decode(u32 word);

std::int64_t field_get(const FieldDesc& desc, u32 word);
// Only the field's bits; out-of-range values are truncated.
u32 field_put(const FieldDesc& desc, std::int64_t value);

// One value per signature field, in order. Throws std::invalid_argument for
// Op::invalid or a wrong number of values: that is a caller bug.
u32 encode(Op op, std::span<const std::int64_t> values);
u32 encode(Op op, std::initializer_list<std::int64_t> values);

// Bit n set when the instruction writes rn. `op` is decode(word).
u32 gpr_writes(u32 word, Op op);

}  // namespace gekko
