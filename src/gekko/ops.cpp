/*
 * Holds the instruction and field-signature tables and the functions built on them. kSigs lists
 * each signature's field descriptors in Sig order, and kOps gives each instruction's mnemonic,
 * opcodes, signature, class and flags in Op order. Compile-time checks reject either table if it
 * drifts from its enum, or if a row's extended-opcode kind contradicts its signature. On first
 * use, tables() turns kOps into lookup arrays indexed by primary and extended opcode, which decode
 * reads. field_get, field_put and encode move field values in and out of words through the
 * descriptors, and gpr_writes derives the set of written GPRs.
 */
#include "gekko/ops.h"

#include <stdexcept>
#include <string>

namespace gekko {
namespace {

using namespace fields;

// The name is read by sig_name and by the order check; fields is the operand list that encode and
// generic disassembly walk in order.
struct SigEntry {
  const char* name;
  std::span<const FieldDesc> fields;
};

// #name turns the Sig name into text that sigs_in_order compares with the enumerator list. The
// field arguments keep their written order, and that order is the order of the values encode
// expects.
#define SIG(name, ...) SigEntry{#name, SigDef<__VA_ARGS__>::descs}
// Rows must stay in Sig enumerator order, because sig_fields and sig_name index this array by the
// enum value. NONE has no fields, so encode expects an empty value list for it.
constexpr SigEntry kSigs[] = {
    SIG(B_I, li, aa, lk),
    SIG(B_BC, bo, bi, bd, aa, lk),
    SIG(B_BCLR, bo, bi, lk),
    SigEntry{"NONE", SigDef<>::descs},
    SIG(D_rD_rA_SIMM, rD, rA, simm),
    SIG(D_rA_rS_UIMM, rA, rS, uimm),
    SIG(D_CMPI, crfD, rA, simm),
    SIG(D_CMPLI, crfD, rA, uimm),
    SIG(D_TWI, to, rA, simm),
    SIG(XO_rD_rA_rB, rD, rA, rB, oe, rc),
    SIG(XO_rD_rA, rD, rA, oe, rc),
    SIG(X_rD_rA_rB_RC, rD, rA, rB, rc),
    SIG(X_rA_rS_rB, rA, rS, rB, rc),
    SIG(X_rA_rS, rA, rS, rc),
    SIG(X_SRAWI, rA, rS, sh, rc),
    SIG(M_RLWI, rA, rS, sh, mb, me, rc),
    SIG(M_RLWNM, rA, rS, rB, mb, me, rc),
    SIG(X_CMP, crfD, rA, rB),
    SIG(X_TW, to, rA, rB),
    SIG(D_LOAD, rD, rA, d),
    SIG(D_STORE, rS, rA, d),
    SIG(D_FLOAD, frD, rA, d),
    SIG(D_FSTORE, frS, rA, d),
    SIG(PSQ_D, frD, rA, psq_d, psq_w, psq_i),
    SIG(PSQ_X, frD, rA, rB, psqx_w, psqx_i),
    SIG(X_LOADX, rD, rA, rB),
    SIG(X_STOREX, rS, rA, rB),
    SIG(X_FLOADX, frD, rA, rB),
    SIG(X_FSTOREX, frS, rA, rB),
    SIG(X_LSWI, rD, rA, nb),
    SIG(X_STSWI, rS, rA, nb),
    SIG(X_CACHE, rA, rB),
    SIG(XL_CRBIT, crbD, crbA, crbB),
    SIG(XL_MCRF, crfD, crfS),
    SIG(X_MCRXR, crfD),
    SIG(X_rD, rD),
    SIG(X_MTCRF, crm, rS),
    SIG(X_rS, rS),
    SIG(X_MFSPR, rD, spr),
    SIG(X_MTSPR, spr, rS),
    SIG(X_MFSR, rD, sr),
    SIG(X_MTSR, sr, rS),
    SIG(X_MFSRIN, rD, rB),
    SIG(X_MTSRIN, rS, rB),
    SIG(X_TLBIE, rB),
    SIG(A_FABC, frD, frA, frC, frB, rc),
    SIG(A_FAB, frD, frA, frB, rc),
    SIG(A_FAC, frD, frA, frC, rc),
    SIG(A_FB, frD, frB, rc),
    SIG(X_FB, frD, frB, rc),
    SIG(X_FAB, frD, frA, frB, rc),
    SIG(X_FCMP, crfD, frA, frB),
    SIG(X_MFFS, frD, rc),
    SIG(X_MTFSB, crbD, rc),
    SIG(X_MTFSFI, crfD, imm4, rc),
    SIG(X_MTFSF, fm, frB, rc),
    SIG(X_MCRFS, crfD, crfS),
};
#undef SIG
// Catches a signature added to the enum but not to this table, or the reverse.
static_assert(std::size(kSigs) == kSigCount);

// The ident is the enumerator's own name, so the two cannot drift apart.
#define ROW(id, mn, primary, xo, kind, sig, cls, flags) \
  OpInfo{Op::id, #id, mn, primary, xo, XoKind::kind, Sig::sig, OpClass::cls, flags}
// Each row sits at the index of its Op value, which op_info depends on; the trailing numbers
// record that index. primary is the top six bits of the word, and xo is the extended code in the
// width its XoKind names, 0 when the kind is None. Row 0 is the invalid entry that out-of-range
// lookups fall back to.
constexpr OpInfo kOps[] = {
    ROW(invalid, "<invalid>", 0, 0, None, NONE, Alu, 0),  // 0
    ROW(twi, "twi", 3, 0, None, D_TWI, Trap, 0),  // 1
    ROW(mulli, "mulli", 7, 0, None, D_rD_rA_SIMM, Alu, 0),  // 2
    ROW(subfic, "subfic", 8, 0, None, D_rD_rA_SIMM, Alu, 0),  // 3
    ROW(cmpli, "cmpli", 10, 0, None, D_CMPLI, Alu, 0),  // 4
    ROW(cmpi, "cmpi", 11, 0, None, D_CMPI, Alu, 0),  // 5
    ROW(addic, "addic", 12, 0, None, D_rD_rA_SIMM, Alu, 0),  // 6
    ROW(addic_rc, "addic.", 13, 0, None, D_rD_rA_SIMM, Alu, 0),  // 7
    ROW(addi, "addi", 14, 0, None, D_rD_rA_SIMM, Alu, 0),  // 8
    ROW(addis, "addis", 15, 0, None, D_rD_rA_SIMM, Alu, 0),  // 9
    ROW(bc, "bc", 16, 0, None, B_BC, Flow, 0),  // 10
    ROW(sc, "sc", 17, 0, None, NONE, Flow, 0),  // 11
    ROW(b, "b", 18, 0, None, B_I, Flow, 0),  // 12
    ROW(rlwimi, "rlwimi", 20, 0, None, M_RLWI, Alu, 0),  // 13
    ROW(rlwinm, "rlwinm", 21, 0, None, M_RLWI, Alu, 0),  // 14
    ROW(rlwnm, "rlwnm", 23, 0, None, M_RLWNM, Alu, 0),  // 15
    ROW(ori, "ori", 24, 0, None, D_rA_rS_UIMM, Alu, 0),  // 16
    ROW(oris, "oris", 25, 0, None, D_rA_rS_UIMM, Alu, 0),  // 17
    ROW(xori, "xori", 26, 0, None, D_rA_rS_UIMM, Alu, 0),  // 18
    ROW(xoris, "xoris", 27, 0, None, D_rA_rS_UIMM, Alu, 0),  // 19
    ROW(andi_rc, "andi.", 28, 0, None, D_rA_rS_UIMM, Alu, 0),  // 20
    ROW(andis_rc, "andis.", 29, 0, None, D_rA_rS_UIMM, Alu, 0),  // 21
    ROW(lwz, "lwz", 32, 0, None, D_LOAD, Memory, kFlagLoad),  // 22
    ROW(lwzu, "lwzu", 33, 0, None, D_LOAD, Memory, kFlagLoad | kFlagUpdate),  // 23
    ROW(lbz, "lbz", 34, 0, None, D_LOAD, Memory, kFlagLoad),  // 24
    ROW(lbzu, "lbzu", 35, 0, None, D_LOAD, Memory, kFlagLoad | kFlagUpdate),  // 25
    ROW(stw, "stw", 36, 0, None, D_STORE, Memory, kFlagStore),  // 26
    ROW(stwu, "stwu", 37, 0, None, D_STORE, Memory, kFlagStore | kFlagUpdate),  // 27
    ROW(stb, "stb", 38, 0, None, D_STORE, Memory, kFlagStore),  // 28
    ROW(stbu, "stbu", 39, 0, None, D_STORE, Memory, kFlagStore | kFlagUpdate),  // 29
    ROW(lhz, "lhz", 40, 0, None, D_LOAD, Memory, kFlagLoad),  // 30
    ROW(lhzu, "lhzu", 41, 0, None, D_LOAD, Memory, kFlagLoad | kFlagUpdate),  // 31
    ROW(lha, "lha", 42, 0, None, D_LOAD, Memory, kFlagLoad),  // 32
    ROW(lhau, "lhau", 43, 0, None, D_LOAD, Memory, kFlagLoad | kFlagUpdate),  // 33
    ROW(sth, "sth", 44, 0, None, D_STORE, Memory, kFlagStore),  // 34
    ROW(sthu, "sthu", 45, 0, None, D_STORE, Memory, kFlagStore | kFlagUpdate),  // 35
    ROW(lmw, "lmw", 46, 0, None, D_LOAD, Memory, kFlagLoad),  // 36
    ROW(stmw, "stmw", 47, 0, None, D_STORE, Memory, kFlagStore),  // 37
    ROW(lfs, "lfs", 48, 0, None, D_FLOAD, Memory, kFlagLoad | kFlagFloat),  // 38
    ROW(lfsu, "lfsu", 49, 0, None, D_FLOAD, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 39
    ROW(lfd, "lfd", 50, 0, None, D_FLOAD, Memory, kFlagLoad | kFlagFloat),  // 40
    ROW(lfdu, "lfdu", 51, 0, None, D_FLOAD, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 41
    ROW(stfs, "stfs", 52, 0, None, D_FSTORE, Memory, kFlagStore | kFlagFloat),  // 42
    ROW(stfsu, "stfsu", 53, 0, None, D_FSTORE, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 43
    ROW(stfd, "stfd", 54, 0, None, D_FSTORE, Memory, kFlagStore | kFlagFloat),  // 44
    ROW(stfdu, "stfdu", 55, 0, None, D_FSTORE, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 45
    ROW(psq_l, "psq_l", 56, 0, None, PSQ_D, Memory, kFlagLoad | kFlagFloat),  // 46
    ROW(psq_lu, "psq_lu", 57, 0, None, PSQ_D, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 47
    ROW(psq_st, "psq_st", 60, 0, None, PSQ_D, Memory, kFlagStore | kFlagFloat),  // 48
    ROW(psq_stu, "psq_stu", 61, 0, None, PSQ_D, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 49
    ROW(mcrf, "mcrf", 19, 0, X10, XL_MCRF, Alu, 0),  // 50
    ROW(bclr, "bclr", 19, 16, X10, B_BCLR, Flow, 0),  // 51
    ROW(crnor, "crnor", 19, 33, X10, XL_CRBIT, Alu, 0),  // 52
    ROW(rfi, "rfi", 19, 50, X10, NONE, Flow, kFlagPrivileged),  // 53
    ROW(crandc, "crandc", 19, 129, X10, XL_CRBIT, Alu, 0),  // 54
    ROW(isync, "isync", 19, 150, X10, NONE, Alu, 0),  // 55
    ROW(crxor, "crxor", 19, 193, X10, XL_CRBIT, Alu, 0),  // 56
    ROW(crnand, "crnand", 19, 225, X10, XL_CRBIT, Alu, 0),  // 57
    ROW(crand, "crand", 19, 257, X10, XL_CRBIT, Alu, 0),  // 58
    ROW(creqv, "creqv", 19, 289, X10, XL_CRBIT, Alu, 0),  // 59
    ROW(crorc, "crorc", 19, 417, X10, XL_CRBIT, Alu, 0),  // 60
    ROW(cror, "cror", 19, 449, X10, XL_CRBIT, Alu, 0),  // 61
    ROW(bcctr, "bcctr", 19, 528, X10, B_BCLR, Flow, 0),  // 62
    ROW(subfc, "subfc", 31, 8, X9, XO_rD_rA_rB, Alu, 0),  // 63
    ROW(addc, "addc", 31, 10, X9, XO_rD_rA_rB, Alu, 0),  // 64
    ROW(subf, "subf", 31, 40, X9, XO_rD_rA_rB, Alu, 0),  // 65
    ROW(neg, "neg", 31, 104, X9, XO_rD_rA, Alu, 0),  // 66
    ROW(subfe, "subfe", 31, 136, X9, XO_rD_rA_rB, Alu, 0),  // 67
    ROW(adde, "adde", 31, 138, X9, XO_rD_rA_rB, Alu, 0),  // 68
    ROW(subfze, "subfze", 31, 200, X9, XO_rD_rA, Alu, 0),  // 69
    ROW(addze, "addze", 31, 202, X9, XO_rD_rA, Alu, 0),  // 70
    ROW(subfme, "subfme", 31, 232, X9, XO_rD_rA, Alu, 0),  // 71
    ROW(addme, "addme", 31, 234, X9, XO_rD_rA, Alu, 0),  // 72
    ROW(mullw, "mullw", 31, 235, X9, XO_rD_rA_rB, Alu, 0),  // 73
    ROW(add, "add", 31, 266, X9, XO_rD_rA_rB, Alu, 0),  // 74
    ROW(divwu, "divwu", 31, 459, X9, XO_rD_rA_rB, Alu, 0),  // 75
    ROW(divw, "divw", 31, 491, X9, XO_rD_rA_rB, Alu, 0),  // 76
    ROW(cmp, "cmp", 31, 0, X10, X_CMP, Alu, 0),  // 77
    ROW(tw, "tw", 31, 4, X10, X_TW, Trap, 0),  // 78
    ROW(mulhwu, "mulhwu", 31, 11, X10, X_rD_rA_rB_RC, Alu, 0),  // 79
    ROW(mfcr, "mfcr", 31, 19, X10, X_rD, Alu, 0),  // 80
    ROW(lwarx, "lwarx", 31, 20, X10, X_LOADX, Memory, kFlagLoad),  // 81
    ROW(lwzx, "lwzx", 31, 23, X10, X_LOADX, Memory, kFlagLoad),  // 82
    ROW(slw, "slw", 31, 24, X10, X_rA_rS_rB, Alu, 0),  // 83
    ROW(cntlzw, "cntlzw", 31, 26, X10, X_rA_rS, Alu, 0),  // 84
    ROW(and_, "and", 31, 28, X10, X_rA_rS_rB, Alu, 0),  // 85
    ROW(cmpl, "cmpl", 31, 32, X10, X_CMP, Alu, 0),  // 86
    ROW(dcbst, "dcbst", 31, 54, X10, X_CACHE, System, 0),  // 87
    ROW(lwzux, "lwzux", 31, 55, X10, X_LOADX, Memory, kFlagLoad | kFlagUpdate),  // 88
    ROW(andc, "andc", 31, 60, X10, X_rA_rS_rB, Alu, 0),  // 89
    ROW(mulhw, "mulhw", 31, 75, X10, X_rD_rA_rB_RC, Alu, 0),  // 90
    ROW(mfmsr, "mfmsr", 31, 83, X10, X_rD, Alu, kFlagPrivileged),  // 91
    ROW(dcbf, "dcbf", 31, 86, X10, X_CACHE, System, 0),  // 92
    ROW(lbzx, "lbzx", 31, 87, X10, X_LOADX, Memory, kFlagLoad),  // 93
    ROW(lbzux, "lbzux", 31, 119, X10, X_LOADX, Memory, kFlagLoad | kFlagUpdate),  // 94
    ROW(nor, "nor", 31, 124, X10, X_rA_rS_rB, Alu, 0),  // 95
    ROW(mtcrf, "mtcrf", 31, 144, X10, X_MTCRF, Alu, 0),  // 96
    ROW(mtmsr, "mtmsr", 31, 146, X10, X_rS, System, kFlagPrivileged),  // 97
    ROW(stwcx_rc, "stwcx.", 31, 150, X10, X_STOREX, Memory, kFlagStore),  // 98
    ROW(stwx, "stwx", 31, 151, X10, X_STOREX, Memory, kFlagStore),  // 99
    ROW(stwux, "stwux", 31, 183, X10, X_STOREX, Memory, kFlagStore | kFlagUpdate),  // 100
    ROW(mtsr, "mtsr", 31, 210, X10, X_MTSR, Alu, kFlagPrivileged),  // 101
    ROW(stbx, "stbx", 31, 215, X10, X_STOREX, Memory, kFlagStore),  // 102
    ROW(mtsrin, "mtsrin", 31, 242, X10, X_MTSRIN, Alu, kFlagPrivileged),  // 103
    ROW(dcbtst, "dcbtst", 31, 246, X10, X_CACHE, System, 0),  // 104
    ROW(stbux, "stbux", 31, 247, X10, X_STOREX, Memory, kFlagStore | kFlagUpdate),  // 105
    ROW(dcbt, "dcbt", 31, 278, X10, X_CACHE, System, 0),  // 106
    ROW(lhzx, "lhzx", 31, 279, X10, X_LOADX, Memory, kFlagLoad),  // 107
    ROW(eqv, "eqv", 31, 284, X10, X_rA_rS_rB, Alu, 0),  // 108
    ROW(tlbie, "tlbie", 31, 306, X10, X_TLBIE, Alu, kFlagPrivileged),  // 109
    ROW(eciwx, "eciwx", 31, 310, X10, X_LOADX, Memory, kFlagLoad),  // 110
    ROW(lhzux, "lhzux", 31, 311, X10, X_LOADX, Memory, kFlagLoad | kFlagUpdate),  // 111
    ROW(xor_, "xor", 31, 316, X10, X_rA_rS_rB, Alu, 0),  // 112
    ROW(mfspr, "mfspr", 31, 339, X10, X_MFSPR, System, 0),  // 113
    ROW(lhax, "lhax", 31, 343, X10, X_LOADX, Memory, kFlagLoad),  // 114
    ROW(mftb, "mftb", 31, 371, X10, X_MFSPR, System, 0),  // 115
    ROW(lhaux, "lhaux", 31, 375, X10, X_LOADX, Memory, kFlagLoad | kFlagUpdate),  // 116
    ROW(sthx, "sthx", 31, 407, X10, X_STOREX, Memory, kFlagStore),  // 117
    ROW(orc, "orc", 31, 412, X10, X_rA_rS_rB, Alu, 0),  // 118
    ROW(ecowx, "ecowx", 31, 438, X10, X_STOREX, Memory, kFlagStore),  // 119
    ROW(sthux, "sthux", 31, 439, X10, X_STOREX, Memory, kFlagStore | kFlagUpdate),  // 120
    ROW(or_, "or", 31, 444, X10, X_rA_rS_rB, Alu, 0),  // 121
    ROW(mtspr, "mtspr", 31, 467, X10, X_MTSPR, System, 0),  // 122
    ROW(dcbi, "dcbi", 31, 470, X10, X_CACHE, System, kFlagPrivileged),  // 123
    ROW(nand, "nand", 31, 476, X10, X_rA_rS_rB, Alu, 0),  // 124
    ROW(mcrxr, "mcrxr", 31, 512, X10, X_MCRXR, Alu, 0),  // 125
    ROW(lswx, "lswx", 31, 533, X10, X_LOADX, Memory, kFlagLoad),  // 126
    ROW(lwbrx, "lwbrx", 31, 534, X10, X_LOADX, Memory, kFlagLoad),  // 127
    ROW(lfsx, "lfsx", 31, 535, X10, X_FLOADX, Memory, kFlagLoad | kFlagFloat),  // 128
    ROW(srw, "srw", 31, 536, X10, X_rA_rS_rB, Alu, 0),  // 129
    ROW(tlbsync, "tlbsync", 31, 566, X10, NONE, Alu, kFlagPrivileged),  // 130
    ROW(lfsux, "lfsux", 31, 567, X10, X_FLOADX, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 131
    ROW(mfsr, "mfsr", 31, 595, X10, X_MFSR, Alu, kFlagPrivileged),  // 132
    ROW(lswi, "lswi", 31, 597, X10, X_LSWI, Memory, kFlagLoad),  // 133
    ROW(sync, "sync", 31, 598, X10, NONE, Alu, 0),  // 134
    ROW(lfdx, "lfdx", 31, 599, X10, X_FLOADX, Memory, kFlagLoad | kFlagFloat),  // 135
    ROW(lfdux, "lfdux", 31, 631, X10, X_FLOADX, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 136
    ROW(mfsrin, "mfsrin", 31, 659, X10, X_MFSRIN, Alu, kFlagPrivileged),  // 137
    ROW(stswx, "stswx", 31, 661, X10, X_STOREX, Memory, kFlagStore),  // 138
    ROW(stwbrx, "stwbrx", 31, 662, X10, X_STOREX, Memory, kFlagStore),  // 139
    ROW(stfsx, "stfsx", 31, 663, X10, X_FSTOREX, Memory, kFlagStore | kFlagFloat),  // 140
    ROW(stfsux, "stfsux", 31, 695, X10, X_FSTOREX, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 141
    ROW(stswi, "stswi", 31, 725, X10, X_STSWI, Memory, kFlagStore),  // 142
    ROW(stfdx, "stfdx", 31, 727, X10, X_FSTOREX, Memory, kFlagStore | kFlagFloat),  // 143
    ROW(stfdux, "stfdux", 31, 759, X10, X_FSTOREX, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 144
    ROW(lhbrx, "lhbrx", 31, 790, X10, X_LOADX, Memory, kFlagLoad),  // 145
    ROW(sraw, "sraw", 31, 792, X10, X_rA_rS_rB, Alu, 0),  // 146
    ROW(srawi, "srawi", 31, 824, X10, X_SRAWI, Alu, 0),  // 147
    ROW(eieio, "eieio", 31, 854, X10, NONE, Alu, 0),  // 148
    ROW(sthbrx, "sthbrx", 31, 918, X10, X_STOREX, Memory, kFlagStore),  // 149
    ROW(extsh, "extsh", 31, 922, X10, X_rA_rS, Alu, 0),  // 150
    ROW(extsb, "extsb", 31, 954, X10, X_rA_rS, Alu, 0),  // 151
    ROW(icbi, "icbi", 31, 982, X10, X_CACHE, System, 0),  // 152
    ROW(stfiwx, "stfiwx", 31, 983, X10, X_FSTOREX, Memory, kFlagStore | kFlagFloat),  // 153
    ROW(dcbz, "dcbz", 31, 1014, X10, X_CACHE, Memory, kFlagStore),  // 154
    ROW(fdivs, "fdivs", 59, 18, X5, A_FAB, Alu, kFlagFloat),  // 155
    ROW(fsubs, "fsubs", 59, 20, X5, A_FAB, Alu, kFlagFloat),  // 156
    ROW(fadds, "fadds", 59, 21, X5, A_FAB, Alu, kFlagFloat),  // 157
    ROW(fres, "fres", 59, 24, X5, A_FB, Alu, kFlagFloat),  // 158
    ROW(fmuls, "fmuls", 59, 25, X5, A_FAC, Alu, kFlagFloat),  // 159
    ROW(fmsubs, "fmsubs", 59, 28, X5, A_FABC, Alu, kFlagFloat),  // 160
    ROW(fmadds, "fmadds", 59, 29, X5, A_FABC, Alu, kFlagFloat),  // 161
    ROW(fnmsubs, "fnmsubs", 59, 30, X5, A_FABC, Alu, kFlagFloat),  // 162
    ROW(fnmadds, "fnmadds", 59, 31, X5, A_FABC, Alu, kFlagFloat),  // 163
    ROW(fdiv, "fdiv", 63, 18, X5, A_FAB, Alu, kFlagFloat),  // 164
    ROW(fsub, "fsub", 63, 20, X5, A_FAB, Alu, kFlagFloat),  // 165
    ROW(fadd, "fadd", 63, 21, X5, A_FAB, Alu, kFlagFloat),  // 166
    ROW(fsel, "fsel", 63, 23, X5, A_FABC, Alu, kFlagFloat),  // 167
    ROW(fmul, "fmul", 63, 25, X5, A_FAC, Alu, kFlagFloat),  // 168
    ROW(frsqrte, "frsqrte", 63, 26, X5, A_FB, Alu, kFlagFloat),  // 169
    ROW(fmsub, "fmsub", 63, 28, X5, A_FABC, Alu, kFlagFloat),  // 170
    ROW(fmadd, "fmadd", 63, 29, X5, A_FABC, Alu, kFlagFloat),  // 171
    ROW(fnmsub, "fnmsub", 63, 30, X5, A_FABC, Alu, kFlagFloat),  // 172
    ROW(fnmadd, "fnmadd", 63, 31, X5, A_FABC, Alu, kFlagFloat),  // 173
    ROW(fcmpu, "fcmpu", 63, 0, X10, X_FCMP, Alu, kFlagFloat),  // 174
    ROW(frsp, "frsp", 63, 12, X10, X_FB, Alu, kFlagFloat),  // 175
    ROW(fctiw, "fctiw", 63, 14, X10, X_FB, Alu, kFlagFloat),  // 176
    ROW(fctiwz, "fctiwz", 63, 15, X10, X_FB, Alu, kFlagFloat),  // 177
    ROW(fcmpo, "fcmpo", 63, 32, X10, X_FCMP, Alu, kFlagFloat),  // 178
    ROW(mtfsb1, "mtfsb1", 63, 38, X10, X_MTFSB, Alu, kFlagFloat),  // 179
    ROW(fneg, "fneg", 63, 40, X10, X_FB, Alu, kFlagFloat),  // 180
    ROW(mcrfs, "mcrfs", 63, 64, X10, X_MCRFS, Alu, kFlagFloat),  // 181
    ROW(mtfsb0, "mtfsb0", 63, 70, X10, X_MTFSB, Alu, kFlagFloat),  // 182
    ROW(fmr, "fmr", 63, 72, X10, X_FB, Alu, kFlagFloat),  // 183
    ROW(mtfsfi, "mtfsfi", 63, 134, X10, X_MTFSFI, Alu, kFlagFloat),  // 184
    ROW(fnabs, "fnabs", 63, 136, X10, X_FB, Alu, kFlagFloat),  // 185
    ROW(fabs_, "fabs", 63, 264, X10, X_FB, Alu, kFlagFloat),  // 186
    ROW(mffs, "mffs", 63, 583, X10, X_MFFS, Alu, kFlagFloat),  // 187
    ROW(mtfsf, "mtfsf", 63, 711, X10, X_MTFSF, Alu, kFlagFloat),  // 188
    ROW(ps_sum0, "ps_sum0", 4, 10, X5, A_FABC, Alu, kFlagFloat),  // 189
    ROW(ps_sum1, "ps_sum1", 4, 11, X5, A_FABC, Alu, kFlagFloat),  // 190
    ROW(ps_muls0, "ps_muls0", 4, 12, X5, A_FAC, Alu, kFlagFloat),  // 191
    ROW(ps_muls1, "ps_muls1", 4, 13, X5, A_FAC, Alu, kFlagFloat),  // 192
    ROW(ps_madds0, "ps_madds0", 4, 14, X5, A_FABC, Alu, kFlagFloat),  // 193
    ROW(ps_madds1, "ps_madds1", 4, 15, X5, A_FABC, Alu, kFlagFloat),  // 194
    ROW(ps_div, "ps_div", 4, 18, X5, A_FAB, Alu, kFlagFloat),  // 195
    ROW(ps_sub, "ps_sub", 4, 20, X5, A_FAB, Alu, kFlagFloat),  // 196
    ROW(ps_add, "ps_add", 4, 21, X5, A_FAB, Alu, kFlagFloat),  // 197
    ROW(ps_sel, "ps_sel", 4, 23, X5, A_FABC, Alu, kFlagFloat),  // 198
    ROW(ps_res, "ps_res", 4, 24, X5, A_FB, Alu, kFlagFloat),  // 199
    ROW(ps_mul, "ps_mul", 4, 25, X5, A_FAC, Alu, kFlagFloat),  // 200
    ROW(ps_rsqrte, "ps_rsqrte", 4, 26, X5, A_FB, Alu, kFlagFloat),  // 201
    ROW(ps_msub, "ps_msub", 4, 28, X5, A_FABC, Alu, kFlagFloat),  // 202
    ROW(ps_madd, "ps_madd", 4, 29, X5, A_FABC, Alu, kFlagFloat),  // 203
    ROW(ps_nmsub, "ps_nmsub", 4, 30, X5, A_FABC, Alu, kFlagFloat),  // 204
    ROW(ps_nmadd, "ps_nmadd", 4, 31, X5, A_FABC, Alu, kFlagFloat),  // 205
    ROW(psq_lx, "psq_lx", 4, 6, X6, PSQ_X, Memory, kFlagLoad | kFlagFloat),  // 206
    ROW(psq_stx, "psq_stx", 4, 7, X6, PSQ_X, Memory, kFlagStore | kFlagFloat),  // 207
    ROW(psq_lux, "psq_lux", 4, 38, X6, PSQ_X, Memory, kFlagLoad | kFlagUpdate | kFlagFloat),  // 208
    ROW(psq_stux, "psq_stux", 4, 39, X6, PSQ_X, Memory, kFlagStore | kFlagUpdate | kFlagFloat),  // 209
    ROW(ps_cmpu0, "ps_cmpu0", 4, 0, X10, X_FCMP, Alu, kFlagFloat),  // 210
    ROW(ps_cmpo0, "ps_cmpo0", 4, 32, X10, X_FCMP, Alu, kFlagFloat),  // 211
    ROW(ps_neg, "ps_neg", 4, 40, X10, X_FB, Alu, kFlagFloat),  // 212
    ROW(ps_cmpu1, "ps_cmpu1", 4, 64, X10, X_FCMP, Alu, kFlagFloat),  // 213
    ROW(ps_mr, "ps_mr", 4, 72, X10, X_FB, Alu, kFlagFloat),  // 214
    ROW(ps_cmpo1, "ps_cmpo1", 4, 96, X10, X_FCMP, Alu, kFlagFloat),  // 215
    ROW(ps_nabs, "ps_nabs", 4, 136, X10, X_FB, Alu, kFlagFloat),  // 216
    ROW(ps_abs, "ps_abs", 4, 264, X10, X_FB, Alu, kFlagFloat),  // 217
    ROW(ps_merge00, "ps_merge00", 4, 528, X10, X_FAB, Alu, kFlagFloat),  // 218
    ROW(ps_merge01, "ps_merge01", 4, 560, X10, X_FAB, Alu, kFlagFloat),  // 219
    ROW(ps_merge10, "ps_merge10", 4, 592, X10, X_FAB, Alu, kFlagFloat),  // 220
    ROW(ps_merge11, "ps_merge11", 4, 624, X10, X_FAB, Alu, kFlagFloat),  // 221
    ROW(dcbz_l, "dcbz_l", 4, 1014, X10, X_CACHE, Memory, kFlagStore),  // 222
};
#undef ROW
static_assert(std::size(kOps) == kOpCount);

// Checked at compile time because op_info indexes kOps directly by Op value.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kOps); ++i)
    if (static_cast<std::size_t>(kOps[i].op) != i) return false;
  return true;
}
static_assert(rows_in_order(), "op table rows must sit at their Op value");

// A constexpr string comparison, since strcmp cannot run in a constant expression.
constexpr bool same_name(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The expected names are spelled out here in Sig order, so two swapped kSigs rows fail this check
// even though the count assertion alone would pass.
constexpr bool sigs_in_order() {
  constexpr const char* names[] = {
      "B_I", "B_BC", "B_BCLR", "NONE", "D_rD_rA_SIMM", "D_rA_rS_UIMM", "D_CMPI", "D_CMPLI",
      "D_TWI", "XO_rD_rA_rB", "XO_rD_rA", "X_rD_rA_rB_RC", "X_rA_rS_rB", "X_rA_rS",
      "X_SRAWI", "M_RLWI", "M_RLWNM", "X_CMP", "X_TW", "D_LOAD", "D_STORE", "D_FLOAD",
      "D_FSTORE", "PSQ_D", "PSQ_X", "X_LOADX", "X_STOREX", "X_FLOADX", "X_FSTOREX",
      "X_LSWI", "X_STSWI", "X_CACHE", "XL_CRBIT", "XL_MCRF", "X_MCRXR", "X_rD", "X_MTCRF",
      "X_rS", "X_MFSPR", "X_MTSPR", "X_MFSR", "X_MTSR", "X_MFSRIN", "X_MTSRIN", "X_TLBIE",
      "A_FABC", "A_FAB", "A_FAC", "A_FB", "X_FB", "X_FAB", "X_FCMP", "X_MFFS", "X_MTFSB",
      "X_MTFSFI", "X_MTFSF", "X_MCRFS"};
  static_assert(std::size(names) == kSigCount);
  for (std::size_t i = 0; i < kSigCount; ++i)
    if (!same_name(kSigs[i].name, names[i])) return false;
  return true;
}
static_assert(sigs_in_order(), "signature table must follow Sig");

// The extended-opcode kind follows from the row's signature.
constexpr bool kinds_match_sigs() {
  for (const OpInfo& r : kOps) {
    XoKind want = XoKind::X10;
    switch (r.sig) {
      case Sig::XO_rD_rA_rB:
      case Sig::XO_rD_rA: want = XoKind::X9; break;
      case Sig::A_FABC:
      case Sig::A_FAB:
      case Sig::A_FAC:
      case Sig::A_FB: want = XoKind::X5; break;
      case Sig::PSQ_X: want = XoKind::X6; break;
      default: break;
    }
    if (r.xo_kind != XoKind::None && r.xo_kind != want) return false;
  }
  return true;
}
static_assert(kinds_match_sigs());

// One decode array per primary opcode and code width, each sized to the full range of its index
// bits (2^10, 2^5 or 2^6), so decode indexes without bounds checks. x10_31 also holds the 9-bit XO
// codes.
struct Tables {
  Op primary[64];
  Op x10_4[1024];
  Op x10_19[1024];
  Op x10_31[1024];
  Op x10_63[1024];
  Op x5_4[32];
  Op x5_59[32];
  Op x5_63[32];
  Op x6_4[64];

  Tables() {
    auto clear = [](auto& a) {
      for (Op& o : a) o = Op::invalid;
    };
    // Every slot starts invalid, so any code no row claims decodes to Op::invalid.
    clear(primary), clear(x10_4), clear(x10_19), clear(x10_31), clear(x10_63);
    clear(x5_4), clear(x5_59), clear(x5_63), clear(x6_4);
    // Starts at 1 to skip the invalid row. A later row with the same slot replaces an earlier one.
    for (std::size_t i = 1; i < std::size(kOps); ++i) {
      const OpInfo& r = kOps[i];
      switch (r.xo_kind) {
        case XoKind::None: primary[r.primary & 63] = r.op; break;
        case XoKind::X10: {
          Op* t = r.primary == 4    ? x10_4
                  : r.primary == 19 ? x10_19
                  : r.primary == 31 ? x10_31
                  : r.primary == 63 ? x10_63
                                    : nullptr;
          // An X10 row outside primaries 4, 19, 31 and 63 throws when the tables are first built.
          if (!t) throw std::logic_error("bad X10 opcode");
          t[r.xo & 0x3FF] = r.op;
          break;
        }
        // The OE bit sits just above a 9-bit XO code inside the 10-bit field, so each XO row fills
        // both halves. add (266) lands at 266 and 778, so add and addo decode to the same Op.
        case XoKind::X9:
          x10_31[r.xo & 0x1FF] = r.op;
          x10_31[(r.xo & 0x1FF) + 512] = r.op;
          break;
        case XoKind::X5: {
          Op* t = r.primary == 63 ? x5_63 : r.primary == 59 ? x5_59 : r.primary == 4 ? x5_4 : nullptr;
          if (!t) throw std::logic_error("bad X5 opcode");
          t[r.xo & 0x1F] = r.op;
          break;
        }
        case XoKind::X6: x6_4[r.xo & 0x3F] = r.op; break;
        default: break;
      }
    }
  }
};

// Built once, on the first call. C++ initialises the static once even with concurrent callers, and
// a throw from the constructor reaches that caller.
const Tables& tables() {
  static const Tables t;
  return t;
}

// width must be 1 to 64, and v must fit in width bits. The XOR flips the sign bit and the
// subtraction restores it with a borrow: v 0xFFFC at width 16 gives 0x7FFC - 0x8000 = -4.
inline std::int64_t sign_extend(std::uint64_t v, unsigned width) {
  const std::uint64_t m = std::uint64_t(1) << (width - 1);
  return static_cast<std::int64_t>((v ^ m) - m);
}

}  // namespace

// Out-of-range values get the invalid row instead of reading past the table.
const OpInfo& op_info(Op op) {
  const auto i = static_cast<std::size_t>(op);
  return i < std::size(kOps) ? kOps[i] : kOps[0];
}

// Every real instruction, leaving out the invalid row 0.
std::span<const OpInfo> all_ops() { return std::span<const OpInfo>(kOps).subspan(1); }

std::span<const FieldDesc> sig_fields(Sig sig) {
  const auto i = static_cast<std::size_t>(sig);
  // Out-of-range signatures get an empty field list, so encode then accepts only an empty value
  // list.
  return i < kSigCount ? kSigs[i].fields : std::span<const FieldDesc>();
}

const char* sig_name(Sig sig) {
  const auto i = static_cast<std::size_t>(sig);
  return i < kSigCount ? kSigs[i].name : "";
}

// The top six bits select the primary table. For primary 4, the 5-bit table is tried first, then
// the 6-bit indexed forms, then the 10-bit codes, so a 10-bit code whose low five or six bits hit
// an earlier table is never returned. Primary 63 likewise tries the A-form table before the X-form
// one.
Op decode(u32 w) {
  const Tables& t = tables();
  // Both extended fields start at bit 1, above the Rc bit.
  const u32 x10 = (w >> 1) & 0x3FF;
  const u32 x5 = (w >> 1) & 0x1F;
  switch (w >> 26) {
    case 4: {
      if (Op o = t.x5_4[x5]; o != Op::invalid) return o;
      if (Op o = t.x6_4[(w >> 1) & 0x3F]; o != Op::invalid) return o;
      return t.x10_4[x10];
    }
    case 19: return t.x10_19[x10];
    case 31: return t.x10_31[x10];
    case 59: return t.x5_59[x5];
    case 63: {
      if (Op o = t.x5_63[x5]; o != Op::invalid) return o;
      return t.x10_63[x10];
    }
    default: return t.primary[w >> 26];
  }
}

std::int64_t field_get(const FieldDesc& desc, u32 w) {
  switch (desc.kind) {
    case FieldKind::Branch:
      // 24-bit branch fields read the whole 26-bit area and clear the AA and LK bits: word
      // 0x4BFFFFFC yields -4. Other branch fields read 16 bits the same way.
      if (desc.width == 24) return sign_extend(w & 0x3FFFFFF, 26) & ~std::int64_t(3);
      return sign_extend(w & 0xFFFF, 16) & ~std::int64_t(3);
    // The SPR field stores its two five-bit halves swapped: bits 16-20 become the low half and
    // bits 11-15 the high half, so LR reads back as 8 from bits 16-20 alone.
    case FieldKind::Spr: return ((w >> 6) & 0x3E0) | ((w >> 16) & 0x1F);
    default: {
      // Other kinds are a plain bit range of width bits at shift, sign-extended when is_signed.
      const std::uint64_t v = (std::uint64_t(w) >> desc.shift) & ((std::uint64_t(1) << desc.width) - 1);
      return desc.is_signed ? sign_extend(v, desc.width) : static_cast<std::int64_t>(v);
    }
  }
}

// The inverse of field_get for one field. Values are masked to the field's width and shifted into
// place, so extra high bits are dropped without an error. Branch values keep their low two bits
// clear, so AA and LK come only from their own fields. SPR halves are swapped back, so 8 goes to
// bits 16-20.
u32 field_put(const FieldDesc& desc, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  switch (desc.kind) {
    case FieldKind::Branch: return static_cast<u32>(v & (desc.width == 24 ? 0x3FFFFFCu : 0xFFFCu));
    case FieldKind::Spr: return static_cast<u32>(((v << 6) & 0xF800) | ((v & 0x1F) << 16));
    default: return static_cast<u32>((v & ((std::uint64_t(1) << desc.width) - 1)) << desc.shift);
  }
}

// values follow the signature's field order, one per field, including flag fields such as oe and
// rc. They are ORed into a word that holds the primary opcode and, for extended forms, xo shifted
// to bit 1. Because the OE bit comes from its own field, a 9-bit XO code stays 9 bits here.
u32 encode(Op op, std::span<const std::int64_t> values) {
  if (op == Op::invalid) throw std::invalid_argument("encode: invalid op");
  const OpInfo& r = op_info(op);
  const std::span<const FieldDesc> f = sig_fields(r.sig);
  // A count mismatch throws rather than leaving fields unset.
  if (values.size() != f.size())
    throw std::invalid_argument(std::string("encode: wrong field count for ") + r.mnemonic);
  u32 w = u32(r.primary) << 26;
  if (r.xo_kind != XoKind::None) w |= u32(r.xo) << 1;
  for (std::size_t i = 0; i < f.size(); ++i) w |= field_put(f[i], values[i]);
  return w;
}

u32 encode(Op op, std::initializer_list<std::int64_t> values) {
  return encode(op, std::span<const std::int64_t>(values.begin(), values.size()));
}

// Returns a mask with bit n set when the instruction writes rN. Update forms add rA. lmw writes rD
// through r31, so rD 29 gives bits 29 to 31. stwcx. has no update flag, so its mask is empty. Both
// string loads report all 32 registers.
u32 gpr_writes(u32 w, Op op) {
  const u32 rd = (w >> 21) & 31;
  const u32 ra = (w >> 16) & 31;
  const OpInfo& r = op_info(op);
  const u32 m = (r.flags & kFlagUpdate) ? u32(1) << ra : 0;
  switch (op) {
    case Op::lmw: return m | (~u32(0) << rd);
    case Op::stwcx_rc: return m;
    case Op::lswx:
    case Op::lswi: return 0xFFFFFFFF;
    default: break;
  }
  // Arithmetic, XO, multiply-high and move-from forms write rD. Logical, shift and rotate forms
  // write rA instead. Compares, stores, branches and CR forms fall to the default and report only
  // the update mask.
  switch (r.sig) {
    case Sig::D_rD_rA_SIMM:
    case Sig::XO_rD_rA_rB:
    case Sig::XO_rD_rA:
    case Sig::X_rD_rA_rB_RC:
    case Sig::X_rD:
    case Sig::X_MFSPR:
    case Sig::X_MFSR:
    case Sig::X_MFSRIN: return m | (u32(1) << rd);
    case Sig::D_rA_rS_UIMM:
    case Sig::X_rA_rS_rB:
    case Sig::X_rA_rS:
    case Sig::X_SRAWI:
    case Sig::M_RLWI:
    case Sig::M_RLWNM: return u32(1) << ra;
    case Sig::D_LOAD:
    case Sig::X_LOADX:
      // Only rows carrying kFlagLoad add rD.
      if (r.flags & kFlagLoad) return m | (u32(1) << rd);
      return m;
    default: return m;
  }
}

}  // namespace gekko
