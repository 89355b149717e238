/*
 * Builds the list of guest functions to recompile from a parsed DOL, an optional symbol file and
 * the config. build gathers candidates from function symbols in text sections and from config
 * overrides, then walks them in address order: it drops bad or non-text ranges, clips each
 * function to its section, truncates a preceding function that overlaps, and gives each a unique
 * C++ identifier. add_secondary_entries then adds functions that begin at branch targets inside
 * other functions and rebuilds function_index, which maps start addresses to positions.
 * instruction reads guest words, with config patches taking precedence over the DOL bytes, and
 * helpers classify guest addresses and turn names into identifiers.
 */
#include "recomp/program.h"

#include <cstdio>

#include "gekko/ops.h"
#include "recomp/config.h"
#include "recomp/dol.h"
#include "recomp/symbols.h"

namespace recomp {

namespace {

// "%08X" of a 32-bit value is 8 characters, well within the buffer.
std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

const std::set<std::string>& reserved_words() {
  // C++ keywords plus names that the generated code itself uses, such as the ctx and base
  // parameters.
  static const std::set<std::string> kReserved = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
      "case", "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr",
      "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
      "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
      "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
      "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
      "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
      "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
      "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
      "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
      "xor", "xor_eq", "main", "ctx", "base", "ppc", "guest"};
  return kReserved;
}

bool is_alnum(unsigned char c) {
  // An ASCII-only test that does not depend on the locale.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The identifier is made unique against everything already taken: the
// address suffix first, then a counter for the rare name that still collides.
std::string unique_identifier(const std::string& name, uint32_t start, std::set<std::string>* used) {
  // If "foo" is taken, start 0x80003100 gives "foo_80003100", then "foo_80003100_2",
  // "foo_80003100_3" and so on until one is free.
  std::string ident = sanitize_identifier(name, start);
  if (used->count(ident)) {
    const std::string stem = ident + "_" + hex8(start);
    ident = stem;
    for (unsigned n = 2; used->count(ident); ++n) ident = stem + "_" + std::to_string(n);
  }
  used->insert(ident);
  return ident;
}

bool is_text_at(const Dol& dol, uint32_t address) {
  // Only the first four bytes at address have to lie in a text section.
  const DolSection* s = dol.section_at(address, 4);
  return s && s->is_text;
}

}  // namespace

AccessKind classify_address(uint32_t a) {
  // Ranges are tested in order, and the first one lies inside the following Mmio range, so it must
  // come first: 0xCC008000 gives GatherPipe, 0xCC003000 gives Mmio, 0x80001234 gives Ram and
  // 0x00001234 gives Checked.
  if (a >= 0xCC008000u && a <= 0xCC008FFFu) return AccessKind::GatherPipe;
  if (a >= 0xCC000000u && a <= 0xCC00FFFFu) return AccessKind::Mmio;
  if (a >= 0xC8000000u && a <= 0xC8FFFFFFu) return AccessKind::Mmio;
  if (a >= 0x80000000u && a <= 0x83FFFFFFu) return AccessKind::Ram;
  if (a >= 0xC0000000u && a <= 0xC3FFFFFFu) return AccessKind::Ram;
  if (a >= 0xE0000000u && a <= 0xE0003FFFu) return AccessKind::Ram;
  return AccessKind::Checked;
}

// Any value not listed reads as "Checked"; the names are used as ::ppc::Mem:: template arguments
// by the emitter.
const char* access_kind_name(AccessKind kind) {
  switch (kind) {
    case AccessKind::Ram: return "Ram";
    case AccessKind::Mmio: return "Mmio";
    case AccessKind::GatherPipe: return "GatherPipe";
    default: return "Checked";
  }
}

std::string sanitize_identifier(const std::string& name, uint32_t address) {
  // An unnamed function becomes "fn_" plus its address, e.g. "fn_80003100".
  if (name.empty()) return "fn_" + hex8(address);
  std::string s = name;
  for (char& c : s)
    if (!is_alnum(static_cast<unsigned char>(c))) c = '_';
  // A leading digit gets an underscore, so "1up" becomes "_1up", which is kept as it is.
  if (s[0] >= '0' && s[0] <= '9') s.insert(s.begin(), '_');
  // Names containing "__" or starting with "_" and an upper-case letter are reserved in C++, so
  // they are treated like keywords and get the address suffix.
  const bool unsafe = reserved_words().count(s) || s.find("__") != std::string::npos ||
                      (s.size() >= 2 && s[0] == '_' && s[1] >= 'A' && s[1] <= 'Z');
  if (!unsafe) return s;
  std::string collapsed;
  for (char c : s)
    if (!(c == '_' && !collapsed.empty() && collapsed.back() == '_')) collapsed += c;
  // For example, "__init" at 0x80003100 collapses to "_init", becomes "f_init" and ends as
  // "f_init_80003100"; "new" becomes "new_80003100".
  if (collapsed[0] == '_') collapsed.insert(collapsed.begin(), 'f');
  return collapsed + "_" + hex8(address);
}

const std::set<std::string>& generated_names() {
  // These seed the set of used identifiers, so no function identifier can collide with them.
  static const std::set<std::string> kNames = {
      "g_module", "kFunctions", "kPatches", "entry_lr", "entry_sp", "taken",
      // Functions of namespace ppc that an unqualified call with ctx also
      // finds through argument-dependent lookup; the last two belong to the
      // build kit's runtime.
      "fatal", "bc_cond", "bcctr_cond", "call", "jump", "check_interrupts", "g_hooks", "deliver_interrupts",
      "run_entry",
      // Macros of the standard headers the runtime includes.
      "offsetof", "errno", "assert", "setjmp", "va_start", "va_arg", "va_end", "va_copy", "NULL", "EOF"};
  return kNames;
}

// All derived state is reset; the DOL and config are kept by pointer and must outlive the Program.
bool Program::build(const Dol& d, const SymbolFile* symbols, const Config& c, std::string* error) {
  dol = &d;
  config = &c;
  functions.clear();
  function_index.clear();
  object_sizes.clear();
  warnings.clear();

  std::map<uint32_t, Function> candidates;
  if (symbols) {
    for (const Symbol& s : symbols->symbols) {
      // Object sizes are kept for object_size; a function symbol needs a non-zero size to become a
      // candidate.
      if (s.kind == SymbolKind::Object && s.has_size) {
        object_sizes[s.address] = s.size;
      } else if (s.kind == SymbolKind::Function && s.has_size && s.size != 0) {
        if (is_text_at(d, s.address)) {
          // Candidates are keyed by start address, so a later symbol with the same address
          // replaces an earlier one.
          candidates[s.address] = Function{s.address, s.address + s.size, s.name, {}};
        } else {
          warnings.push_back("function " + s.name + " is not in a text section; skipped");
        }
      }
    }
  }
  for (const FunctionOverride& o : c.functions) {
    // An override creates or replaces the candidate at its address; an empty override name keeps
    // the symbol's name, or leaves it empty so that an fn_ identifier is used.
    Function& f = candidates[o.address];
    f.start = o.address;
    f.end = o.address + o.size;
    if (!o.name.empty()) f.name = o.name;
  }
  if (candidates.empty()) {
    if (error) *error = "no functions: provide a symbols file or [[function]] entries";
    return false;
  }

  std::set<std::string> used = generated_names();
  // Hook names are reserved as well, since the generated bodies call them.
  for (const auto& [address, hook] : c.hooks) used.insert(hook.function);

  for (auto& [start, cand] : candidates) {
    // An end that wrapped, such as start 0xFFFFFF00 with size 0x200 giving end 0x100, is at or
    // below start and is skipped here.
    if (cand.start % 4 != 0 || cand.end % 4 != 0 || cand.end <= cand.start) {
      warnings.push_back("function " + cand.name + " has a bad range; skipped");
      continue;
    }
    const DolSection* sec = d.section_at(cand.start, 4);
    if (!sec || !sec->is_text) {
      warnings.push_back("function " + cand.name + " is not in a text section; skipped");
      continue;
    }
    // A section reaching the top of the address space has no 32-bit end; no
    // aligned end can pass it then.
    const uint64_t sec_end = uint64_t(sec->address) + sec->size;
    if (cand.end > sec_end) cand.end = uint32_t(sec_end);
    // Candidates come in ascending start order, so only the previous function can overlap; starts
    // are distinct map keys, so the truncated function keeps at least one word.
    if (!functions.empty() && functions.back().end > cand.start) {
      warnings.push_back("function " + functions.back().name + " overlaps " + cand.name + "; truncated");
      functions.back().end = cand.start;
    }
    cand.ident = unique_identifier(cand.name, cand.start, &used);
    functions.push_back(cand);
  }
  // The index must exist before add_secondary_entries, which looks up function starts.
  for (size_t i = 0; i < functions.size(); ++i) function_index[functions[i].start] = i;
  add_secondary_entries(symbols, &used);
  return true;
}

// Scans every b and bc in each function. A target that falls strictly inside a different function,
// is word-aligned and is not already a function start becomes a new function running from the
// target to the end of the function holding it. It takes the name of a Label symbol at that
// address when there is one. The holding function is not shortened.
void Program::add_secondary_entries(const SymbolFile* symbols, std::set<std::string>* used) {
  std::map<uint32_t, std::string> labels;
  if (symbols)
    for (const Symbol& s : symbols->symbols)
      if (s.kind == SymbolKind::Label) labels.emplace(s.address, s.name);

  std::map<uint32_t, uint32_t> found;  // target -> end of the function holding it
  for (const Function& f : functions) {
    // The counter is 64-bit, so stepping past 0xFFFFFFFC cannot wrap to 0 and loop forever.
    for (uint64_t a64 = f.start; a64 < f.end; a64 += 4) {
      const uint32_t a = static_cast<uint32_t>(a64);
      const uint32_t word = instruction(a);
      const gekko::Op op = gekko::decode(word);
      int64_t disp;
      if (op == gekko::Op::b) {
        // Sign-extends the 24-bit LI field by shifting it to the top and back: a field of
        // 0x03FFFFFC gives -4.
        disp = int64_t(int32_t((word & 0x03FFFFFCu) << 6) >> 6);
      } else if (op == gekko::Op::bc) {
        // The 16-bit cast sign-extends BD with its low two bits cleared: 0xFFF8 gives -8.
        disp = int64_t(int16_t(word & 0xFFFCu));
      } else {
        continue;
      }
      // Bit 1 (AA) makes the target absolute; otherwise it is relative to the branch.
      const uint32_t target = (word & 2) ? uint32_t(disp) : uint32_t(a + uint32_t(disp));
      if ((target >= f.start && target < f.end) || function_index.count(target) || target % 4 != 0) continue;
      // upper_bound followed by prev finds the function with the greatest start at or below the
      // target.
      auto it = function_index.upper_bound(target);
      if (it == function_index.begin()) continue;
      const Function& g = functions[std::prev(it)->second];
      if (!(g.start < target && target < g.end)) continue;
      // found is a map, so a target reached from several branches is added once.
      found.emplace(target, g.end);
    }
  }
  for (const auto& [target, end] : found) {
    auto l = labels.find(target);
    Function f{target, end, l != labels.end() ? l->second : std::string(), {}};
    f.ident = unique_identifier(f.name, f.start, used);
    functions.push_back(std::move(f));
  }
  // New entries are appended after the ordered ones, so the index is rebuilt to cover them.
  function_index.clear();
  for (size_t i = 0; i < functions.size(); ++i) function_index[functions[i].start] = i;
}

// Null unless a function starts exactly at address.
const Function* Program::function_at(uint32_t address) const {
  auto it = function_index.find(address);
  return it == function_index.end() ? nullptr : &functions[it->second];
}

// A patch at the address wins over the DOL; an address with no readable word gives 0, as does any
// address before build has set dol.
uint32_t Program::instruction(uint32_t address) const {
  if (config) {
    auto p = config->patches.find(address);
    if (p != config->patches.end()) return p->second;
  }
  uint32_t word = 0;
  if (dol && dol->read_u32(address, &word)) return word;
  return 0;
}

// Empty unless an object symbol with a size starts exactly at address.
std::optional<uint32_t> Program::object_size(uint32_t address) const {
  auto it = object_sizes.find(address);
  if (it == object_sizes.end()) return std::nullopt;
  return it->second;
}

}  // namespace recomp
