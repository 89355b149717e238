// The C++ text of one analysed function.
#pragma once

#include <string>

#include "recomp/analysis.h"
#include "recomp/program.h"

namespace recomp {

std::string emit_function(const Program& program, const FunctionAnalysis& analysis);

// A name made safe for a // comment line: control bytes become \xHH.
std::string comment_text(const std::string& text);

}  // namespace recomp
