/*
 * Checks the disassembler's exact text for a fixed table of words. Each row holds a word, the
 * address it is taken to sit at, and the expected line. check feeds each row to disasm and
 * compares the strings, labelling any failure with the word in hex. The rows cover words no row
 * decodes (printed as .long), the simplified forms such as nop, li, mr, slwi and the
 * conditional-branch aliases, and branch targets computed from the address.
 */
#include "gekko/disasm.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace gekko {
namespace {

// The address matters only for relative branches, whose printed target is address plus
// displacement; rows without one use 0.
struct Line {
  u32 word;
  u32 address;
  const char* text;
};

// Every row is checked, so one run reports all wrong lines, not just the first.
void check(const Line* lines, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char w[16];
    // "0x%08X" pads to eight upper-case digits, for example 0x60000000, so a failing row can be
    // found in the table by its word.
    std::snprintf(w, sizeof w, "0x%08X", lines[i].word);
    EXPECT_EQ(disasm(lines[i].word, lines[i].address), lines[i].text) << w;
  }
}

// The rows also pin down edge cases: an ori with a nonzero immediate is not nop, a rotate by 0
// with the full mask prints as slwi by 0, and bdnz never shows CR text.
TEST(Disasm, WholeLines) {
  // Branch example: 0x4082FFF8 at 0x80003000 has BD bits 0xFFF8, which sign-extend to -8, giving
  // target 0x80002FF8; 0x48000103 has AA set, so its target 0x100 is absolute; 0x4BFFFFFC at
  // address 0 gives -4, which wraps to 0xFFFFFFFC.
  const Line lines[] = {
      {0x00000000, 0, ".long 0x00000000"},
      {0x04000000, 0, ".long 0x04000000"},
      {0x60000000, 0, "nop"},
      {0x60000001, 0, "ori r0, r0, 0x1"},
      {0x60630000, 0, "ori r3, r3, 0x0"},
      {0x38600000, 0, "li r3, 0x0"},
      {0x3860FFFF, 0, "li r3, -0x1"},
      {0x38630001, 0, "addi r3, r3, 0x1"},
      {0x38610008, 0, "addi r3, r1, 0x8"},
      {0x3C608000, 0, "lis r3, 0x8000"},
      {0x3C64FFFF, 0, "addis r3, r4, -0x1"},
      {0x7C832378, 0, "mr r3, r4"},
      {0x7C832379, 0, "or. r3, r4, r4"},
      {0x7C832B78, 0, "or r3, r4, r5"},
      {0x7C6318F8, 0, "not r3, r3"},
      {0x7C6318F9, 0, "not. r3, r3"},
      {0x7C6320F8, 0, "nor r3, r3, r4"},
      {0x7C0802A6, 0, "mflr r0"},
      {0x7C0903A6, 0, "mtctr r0"},
      {0x7C6102A6, 0, "mfxer r3"},
      {0x7C7A02A6, 0, "mfspr r3, SRR0"},
      {0x7C74FAA6, 0, "mfspr r3, 1012"},
      {0x7C70E3A6, 0, "mtspr GQR0, r3"},
      {0x7C6C42E6, 0, "mftb r3, TBL"},
      {0x5483103A, 0, "slwi r3, r4, 2"},
      {0x5483103B, 0, "slwi. r3, r4, 2"},
      {0x5483F0BE, 0, "srwi r3, r4, 2"},
      {0x5483043E, 0, "clrlwi r3, r4, 16"},
      {0x5483113A, 0, "rlwinm r3, r4, 2, 4, 29"},
      {0x5483003E, 0, "slwi r3, r4, 0"},  // a rotate by 0 with the full mask
      {0x2C030000, 0, "cmpwi r3, 0x0"},
      {0x2F83FFFF, 0, "cmpwi cr7, r3, -0x1"},
      {0x2883FFFF, 0, "cmplwi cr1, r3, 0xffff"},
      {0x7C032000, 0, "cmpw r3, r4"},
      {0x7F832040, 0, "cmplw cr7, r3, r4"},
      {0x80640010, 0, "lwz r3, 0x10(r4)"},
      {0x80600010, 0, "lwz r3, 0x10(r0)"},
      {0x9421FFE8, 0, "stwu r1, -0x18(r1)"},
      {0xC0230004, 0, "lfs f1, 0x4(r3)"},
      {0xE0232008, 0, "psq_l f1, 0x8(r3), 0, 2"},
      {0xE023AFF8, 0, "psq_l f1, -0x8(r3), 1, 2"},
      {0x1023210C, 0, "psq_lx f1, r3, r4, 0, 2"},
      {0x7C6FF120, 0, "mtcrf 0xff, r3"},
      {0x4CC63182, 0, "crxor 6, 6, 6"},
      {0xFC22193A, 0, "fmadd f1, f2, f4, f3"},
      {0xFFFFFFFF, 0, "fnmadd. f31, f31, f31, f31"},
      {0x0FE00000, 0, "twi 31, r0, 0x0"},
      {0x7C642E15, 0, "addo. r3, r4, r5"},
      {0x7C00012D, 0, "stwcx. r0, r0, r0"},
      {0x4E800020, 0, "blr"},
      {0x4E800021, 0, "blrl"},
      {0x4E800420, 0, "bctr"},
      {0x4E800421, 0, "bctrl"},
      {0x4D820020, 0, "beqlr"},
      {0x4D9E0020, 0, "beqlr cr7"},
      {0x4C810020, 0, "blelr"},
      {0x4C9E0420, 0, "bnectr cr7"},
      {0x4E000020, 0, "bdnzlr"},
      {0x4082FFF8, 0x80003000, "bne 0x80002FF8"},
      {0x40A2FFF8, 0x80003000, "bne 0x80002FF8"},  // hint bit set
      {0x41A2FFF8, 0x80003000, "beq 0x80002FF8"},
      {0x419E0010, 0x80003000, "beq cr7, 0x80003010"},
      {0x41830011, 0x80003000, "bsol 0x80003010"},
      {0x419E0012, 0x80003000, "beqa cr7, 0x00000010"},
      {0x4200FFF8, 0x80003000, "bdnz 0x80002FF8"},
      {0x421CFFF8, 0x80003000, "bdnz 0x80002FF8"},  // CR text never shown
      {0x4240FFF8, 0x80003000, "bdz 0x80002FF8"},
      {0x4280FFF8, 0x80003000, "b 0x80002FF8"},
      {0x4100FFF8, 0x80003000, "bc 8, 0, 0x80002FF8"},
      {0x401E0008, 0x80003000, "bc 0, 30, 0x80003008"},
      {0x4C1E0020, 0, "bclr 0, 30"},
      {0x48000011, 0x80003000, "bl 0x80003010"},
      {0x4BFFFFFC, 0x80003000, "b 0x80002FFC"},
      {0x48000103, 0x80003000, "bla 0x00000100"},
      {0x4BFFFFFC, 0x00000000, "b 0xFFFFFFFC"},  // wraps to 32 bits
      {0x44000002, 0, "sc"},
      {0x7C0004AC, 0, "sync"},
  };
  // std::size yields the row count of the array, so adding rows needs no other change.
  check(lines, std::size(lines));
}

}  // namespace
}  // namespace gekko
