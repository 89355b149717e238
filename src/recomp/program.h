// The list of functions to recompile, found from the symbols file and the
// configuration's hand-written ranges, plus the rules for identifiers and
// memory classes that the analysis and the emitter share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/symbols.h"

namespace recomp {

struct FunctionAnalysis;

struct Function {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string name;
  std::string ident;
};

enum class AccessKind : uint8_t { Ram = 0, Mmio = 1, GatherPipe = 2, Checked = 3 };

AccessKind classify_address(uint32_t address);
const char* access_kind_name(AccessKind kind);

// A C++ identifier for a guest function name; the address makes it unique
// when the name alone would be unsafe.
std::string sanitize_identifier(const std::string& name, uint32_t address);

// Names the generated code declares itself (locals, module tables, runtime
// functions reached by argument-dependent lookup): no function may take them.
const std::set<std::string>& generated_names();

struct Program {
  const Dol* dol = nullptr;
  const Config* config = nullptr;
  std::vector<Function> functions;
  std::map<uint32_t, size_t> function_index;
  std::map<uint32_t, uint32_t> object_sizes;
  std::vector<std::string> warnings;

  bool build(const Dol& dol, const SymbolFile* symbols, const Config& config, std::string* error);
  void add_secondary_entries(const SymbolFile* symbols, std::set<std::string>* used);

  const Function* function_at(uint32_t address) const;
  uint32_t instruction(uint32_t address) const;
  std::optional<uint32_t> object_size(uint32_t address) const;

  // Defined with the analysis (analysis.h).
  FunctionAnalysis analyze(const Function& function) const;
};

}  // namespace recomp
