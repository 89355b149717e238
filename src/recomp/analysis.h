// What the emitter needs to know about one function: its words, goto labels,
// jump tables and the memory class of every load and store.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gekko/ops.h"
#include "recomp/program.h"

namespace recomp {

struct JumpTable {
  uint32_t table = 0;
  std::vector<uint32_t> targets;  // in table order, duplicates kept
};

struct FunctionAnalysis {
  const Function* function = nullptr;
  std::vector<uint32_t> words;
  std::vector<gekko::Op> ops;
  std::set<uint32_t> labels;
  std::map<uint32_t, AccessKind> accesses;
  std::map<uint32_t, JumpTable> jump_tables;  // by bcctr address
  std::vector<std::string> warnings;
};

// Target of a direct branch (b or bc) at an address, absolute when AA is set.
inline uint32_t direct_target(uint32_t word, gekko::Op op, uint32_t address) {
  int32_t disp;
  if (op == gekko::Op::b)
    disp = int32_t((word & 0x03FFFFFCu) << 6) >> 6;
  else
    disp = int16_t(word & 0xFFFCu);
  return (word & 2) ? uint32_t(disp) : address + uint32_t(disp);
}

}  // namespace recomp
