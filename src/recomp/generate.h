// Writes the generated sources, the function mapping and the report.
#pragma once

#include <cstdint>
#include <string>

#include "recomp/program.h"

namespace recomp {

struct GenerateStats {
  uint64_t functions = 0;
  uint64_t instructions = 0;
  uint64_t jump_tables = 0;
  uint64_t checked_accesses = 0;
  uint64_t io_accesses = 0;
  uint64_t warnings = 0;  // function warnings only
};

// Files whose bytes already match are left untouched, so an unchanged rebuild
// keeps their times.
bool generate(const Program& program, const std::string& folder, GenerateStats* stats, std::string* error);

}  // namespace recomp
