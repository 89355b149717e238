// One line of assembler text for a Gekko instruction word, written as the
// comment above every statement the recompiler emits.
#pragma once

#include <string>

#include "gekko/ops.h"

namespace gekko {

// `address` is the instruction's own address, for relative branch targets.
// Invalid words print as ".long 0x%08X". No line end.
std::string disasm(u32 word, u32 address);

}  // namespace gekko
