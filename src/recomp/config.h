// Settings of one recompilation, loaded from a game's recomp.toml.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace recomp {

// A function range given by hand.
struct FunctionOverride {
  uint32_t address = 0;  // first instruction
  uint32_t size = 0;     // in bytes
  std::string name;      // may be empty
};

// A jump table given by hand for one bcctr.
struct JumpTableOverride {
  uint32_t bctr = 0;   // address of the bcctr that dispatches through the table
  uint32_t table = 0;  // address of the first table word
  uint32_t count = 0;  // number of words
};

// A host function called in the middle of a guest function.
struct Hook {
  uint32_t address = 0;  // the instruction it sits on
  std::string function;  // host function name; never empty after loading
  bool skip = false;     // the instruction itself is not emitted
  bool returns = false;  // the generated function returns after the hook (key "return")
};

struct Config {
  std::string dol;
  std::string symbols;
  std::string output_dir = "generated";
  uint32_t file_count = 16;
  std::optional<uint32_t> sda_base;   // r13 at every function entry
  std::optional<uint32_t> sda2_base;  // r2 at every function entry
  bool interrupt_checks = true;
  std::set<std::string> exception_return;
  std::vector<FunctionOverride> functions;
  std::vector<JumpTableOverride> jump_tables;
  std::map<uint32_t, uint32_t> patches;
  std::map<uint32_t, Hook> hooks;

  // Loads recomp.toml (UTF-8 path) over the current values. Stops at the first
  // bad entry: returns false with "PATH: message" in *error (when given). On a
  // failure the fields read before the bad entry keep their new values.
  bool load(const std::string& path, std::string* error = nullptr);
};

// Resolves a path written in recomp.toml against the folder (UTF-8) that holds
// the file. Drive and network roots are recognised in the text on every
// platform; absolute drive and network paths come back unchanged, anything
// else is joined by the Windows rules and made lexically normal, written with
// the platform's preferred separator. Exposed for tests.
std::string resolve_path(const std::string& folder, const std::string& value);

}  // namespace recomp
