// The symbols file: one symbol a line, "name = section:address; // attributes".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace recomp {

enum class SymbolKind : uint32_t { None = 0, Function = 1, Object = 2, Label = 3 };

struct Symbol {
  std::string name;
  std::string section;  // empty when the value names none
  uint32_t address = 0;
  SymbolKind kind = SymbolKind::None;
  uint32_t size = 0;
  bool has_size = false;
  std::string scope;
  std::map<std::string, std::string> attributes;  // every other attribute word
};

struct SymbolFile {
  // Far more than any game has; it bounds the memory that a file can take,
  // since a short line makes a Symbol many times its size.
  static constexpr size_t kMaxSymbols = size_t(1) << 20;

  std::vector<Symbol> symbols;  // file order

  // Reads the file and appends its symbols; messages begin with the path.
  bool load(const std::string& path, std::string* error = nullptr);
  // Appends the symbols of text. Stops at the first bad line with
  // "line N: message"; the symbols of earlier lines stay appended. The list
  // never grows past kMaxSymbols.
  bool parse(const std::string& text, std::string* error = nullptr);
  // The text of all symbols, in the syntax parse reads.
  std::string serialize() const;
};

}  // namespace recomp
