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

}  // namespace recomp
