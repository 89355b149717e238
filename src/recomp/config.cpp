/*
 * Loads the recompiler's TOML config into Config: input paths resolved against the config file's
 * folder, output settings, analysis settings (small-data bases, interrupt checks, exception-return
 * names) and the function, jump-table, patch and hook entries. Paths are resolved lexically by
 * Windows rules on every platform, so a config resolves the same way anywhere and the result uses
 * the host's separator. The first invalid value stops loading with "path: message" in *error, and
 * any fields already set stay set.
 */
#include "recomp/config.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "os/text.h"
#include "os/toml.h"

namespace recomp {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

#ifdef _WIN32
constexpr char kPreferred = '\\';
#else
constexpr char kPreferred = '/';
#endif

// A path taken apart the way Windows does, on every platform: the root name
// ("D:" or "\\server"), whether a root directory follows, and the rest.
struct Parts {
  std::string root_name;
  bool root_dir = false;
  std::string relative;
};

Parts split(std::string_view p) {
  Parts out;
  size_t i = 0;
  // "C:rel" gets a root name but no root directory: it is relative to that drive.
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':') {
    out.root_name = std::string(p.substr(0, 2));
    i = 2;
  } else if (p.size() >= 3 && is_sep(p[0]) && is_sep(p[1]) && !is_sep(p[2])) {
    size_t end = 2;
    while (end < p.size() && !is_sep(p[end])) ++end;
    out.root_name = std::string(p.substr(0, end));
    i = end;
  }
  // A run of separators after the root is one root directory.
  if (i < p.size() && is_sep(p[i])) {
    out.root_dir = true;
    while (i < p.size() && is_sep(p[i])) ++i;
  }
  out.relative = std::string(p.substr(i));
  return out;
}

// The lexical normal form of a path's parts, with one preferred separator.
std::string normal(const Parts& parts) {
  std::string root = parts.root_name;
  for (char& c : root)
    if (is_sep(c)) c = kPreferred;
  std::vector<std::string> names;
  bool trailing = false;  // the path ends in a separator after a filename
  std::string_view r = parts.relative;
  // Splits the relative part into names, applying "." and ".." and tracking whether the result
  // should end in a separator.
  for (size_t i = 0; i < r.size();) {
    size_t end = i;
    while (end < r.size() && !is_sep(r[end])) ++end;
    std::string_view c = r.substr(i, end - i);
    bool last = true;
    while (end < r.size() && is_sep(r[end])) ++end, last = false;
    // last means c is the final name: no separator followed it, or separators ran to the end.
    last = last || end == r.size();
    i = end;
    if (c == ".") {
      // The dot goes with its following separator; the one before it stays.
      if (last) trailing = true;
      continue;
    }
    if (c == "..") {
      // ".." cancels the previous name; at a root it is dropped ("/../a" gives "/a"); otherwise it
      // is kept ("../a" stays).
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
        if (last) trailing = true;
        continue;
      }
      if (names.empty() && parts.root_dir) {
        if (last) trailing = true;
        continue;
      }
    }
    names.emplace_back(c);
    // A kept name ends the result in a separator only if separators followed it to the end, so
    // "a/./" gives "a" plus one separator.
    trailing = end == r.size() && end > 0 && is_sep(r[end - 1]);
  }
  // An empty result or one ending in ".." never gets a trailing separator.
  if (names.empty() || names.back() == "..") trailing = false;
  std::string result = root;
  if (parts.root_dir) result += kPreferred;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k) result += kPreferred;
    result += names[k];
  }
  if (trailing) result += kPreferred;
  if (result.empty()) result = ".";
  return result;
}

// folder / value, by the Windows joining rules.
Parts join(const Parts& folder, const Parts& value) {
  // A value with both a drive and a root directory, or a different drive, replaces the folder:
  // "C:\cfg" with "D:x" gives "D:x".
  if ((!value.root_name.empty() && value.root_dir) ||
      (!value.root_name.empty() && value.root_name != folder.root_name))
    return value;
  Parts out = folder;
  // A value like "\x" keeps only the folder's drive: "C:\cfg" with "\x" gives "C:\x".
  if (value.root_dir) {
    out.root_dir = true;
    out.relative = value.relative;
    return out;
  }
  if (out.relative.empty()) {
    out.relative = value.relative;
  } else {
    // A forward slash works here because normal rewrites every separator.
    out.relative += '/';
    out.relative += value.relative;
  }
  return out;
}

// The folder part of a path, by the same rules on every platform.
Parts parent_of(std::string_view path) {
  Parts p = split(path);
  // Drops the last name and the separators before it: "C:\cfg\game.toml" leaves root "C:", a root
  // directory and "cfg".
  size_t cut = p.relative.size();
  while (cut > 0 && !is_sep(p.relative[cut - 1])) --cut;
  while (cut > 0 && is_sep(p.relative[cut - 1])) --cut;
  p.relative.resize(cut);
  return p;
}

std::string fail_text(const std::string& path, const char* message) { return path + ": " + message; }

// The TOML reader's conversion to u32: integers in range, integral finite
// floats in range, and booleans.
bool as_u32(const toml::node* n, uint32_t* out) {
  // For example 4096.0 gives 4096, 1.5 and -1 are refused, and true gives 1.
  if (!n) return false;
  if (auto* i = n->as_integer()) {
    int64_t v = i->get();
    if (v < 0 || v > int64_t(UINT32_MAX)) return false;
    *out = uint32_t(v);
    return true;
  }
  if (auto* f = n->as_floating_point()) {
    double v = f->get();
    if (!std::isfinite(v) || v != std::floor(v) || v < 0.0 || v > double(UINT32_MAX)) return false;
    *out = uint32_t(v);
    return true;
  }
  if (auto* b = n->as_boolean()) {
    *out = b->get() ? 1u : 0u;
    return true;
  }
  return false;
}

// skip and return: a boolean true or a non-zero integer.
bool as_flag(const toml::node* n) {
  if (!n) return false;
  if (auto* b = n->as_boolean()) return b->get();
  if (auto* i = n->as_integer()) return i->get() != 0;
  return false;
}

std::string as_string_or_empty(const toml::node* n) {
  if (n)
    if (auto* s = n->as_string()) return s->get();
  return {};
}

const toml::table* sub_table(const toml::table& root, std::string_view key) {
  const toml::node* n = root.get(key);
  return n ? n->as_table() : nullptr;
}

const toml::node* key_in(const toml::table* t, std::string_view key) { return t ? t->get(key) : nullptr; }

std::string resolve(const Parts& folder, const std::string& value) {
  // An empty value stays empty instead of becoming the folder.
  if (value.empty()) return {};
  Parts v = split(value);
  // Fully qualified paths are returned untouched; everything else, including "D:x" and "\x", is
  // joined with the folder and normalized.
  if (v.root_name.size() == 2 && v.root_dir) return value;  // D:\...
  if (v.root_name.size() > 2) return value;                 // \\server\...
  return normal(join(folder, v));
}
}  // namespace

std::string resolve_path(const std::string& folder, const std::string& value) { return resolve(split(folder), value); }

bool Config::load(const std::string& path, std::string* error) {
  auto fail = [&](const char* message) {
    if (error) *error = fail_text(path, message);
    return false;
  };

  std::string text;
  if (!os::read_file(path, &text)) {
    // The same words the TOML reader uses for a file it cannot open.
    if (error) *error = path + ":0: File could not be opened for reading";
    return false;
  }
  // Parsing through os::parse_toml applies its nesting limit before the library sees the text.
  toml::parse_result parsed = os::parse_toml(text, path);
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    // Parse errors read "path:line: description".
    if (error) *error = path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return false;
  }
  const toml::table& root = parsed.table();

  const toml::table* input = sub_table(root, "input");
  dol = resolve(parent_of(path), as_string_or_empty(key_in(input, "dol")));
  symbols = resolve(parent_of(path), as_string_or_empty(key_in(input, "symbols")));

  const toml::table* output = sub_table(root, "output");
  // output.directory is kept as written, not resolved against the config folder; a value that is
  // not a string is ignored.
  if (const toml::node* n = key_in(output, "directory"))
    if (auto* s = n->as_string()) output_dir = s->get();
  if (const toml::node* n = key_in(output, "file_count")) {
    // as_u32 accepts 0 and false, so the next check is what refuses them.
    if (!as_u32(n, &file_count)) return fail("output.file_count must be a positive integer");
  }
  if (file_count == 0) return fail("output.file_count must be at least 1");

  const toml::table* analysis = sub_table(root, "analysis");
  if (const toml::node* n = key_in(analysis, "sda_base")) {
    uint32_t v;
    if (!as_u32(n, &v)) return fail("analysis.sda_base must be an address");
    sda_base = v;
  }
  if (const toml::node* n = key_in(analysis, "sda2_base")) {
    uint32_t v;
    if (!as_u32(n, &v)) return fail("analysis.sda2_base must be an address");
    sda2_base = v;
  }
  if (const toml::node* n = key_in(analysis, "interrupt_checks")) {
    // Types other than boolean or integer leave interrupt_checks unchanged.
    if (auto* b = n->as_boolean())
      interrupt_checks = b->get();
    else if (auto* i = n->as_integer())
      interrupt_checks = i->get() != 0;
  }
  if (const toml::node* n = key_in(analysis, "exception_return")) {
    // A value that is not an array is ignored, but any non-string element fails the load.
    if (auto* a = n->as_array()) {
      for (const toml::node& e : *a) {
        auto* s = e.as_string();
        if (!s) return fail("analysis.exception_return must be a list of function names");
        exception_return.insert(s->get());
      }
    }
  }

  auto array = [&](std::string_view key) -> const toml::array* {
    const toml::node* n = root.get(key);
    return n ? n->as_array() : nullptr;
  };

  if (const toml::array* a = array("function")) {
    for (const toml::node& e : *a) {
      const toml::table* t = e.as_table();
      if (!t) return fail("[[function]] entries must be tables");
      FunctionOverride f;
      // address and size are required; name may be missing.
      if (!as_u32(t->get("address"), &f.address) || !as_u32(t->get("size"), &f.size))
        return fail("[[function]] needs address and size");
      f.name = as_string_or_empty(t->get("name"));
      functions.push_back(std::move(f));
    }
  }
  if (const toml::array* a = array("jump_table")) {
    for (const toml::node& e : *a) {
      const toml::table* t = e.as_table();
      if (!t) return fail("[[jump_table]] entries must be tables");
      JumpTableOverride j;
      if (!as_u32(t->get("bctr"), &j.bctr) || !as_u32(t->get("table"), &j.table) ||
          !as_u32(t->get("count"), &j.count))
        return fail("[[jump_table]] needs bctr, table and count");
      jump_tables.push_back(j);
    }
  }
  if (const toml::array* a = array("patch")) {
    for (const toml::node& e : *a) {
      const toml::table* t = e.as_table();
      if (!t) return fail("[[patch]] entries must be tables");
      uint32_t address, value;
      if (!as_u32(t->get("address"), &address) || !as_u32(t->get("value"), &value))
        return fail("[[patch]] needs address and value");
      // A later patch at the same address replaces an earlier one.
      patches[address] = value;
    }
  }
  if (const toml::array* a = array("hook")) {
    for (const toml::node& e : *a) {
      const toml::table* t = e.as_table();
      if (!t) return fail("[[hook]] entries must be tables");
      Hook h;
      if (!as_u32(t->get("address"), &h.address)) return fail("[[hook]] needs an address");
      h.function = as_string_or_empty(t->get("function"));
      if (h.function.empty()) return fail("[[hook]] needs a function name");
      // skip and return are set only by true or a non-zero integer; anything else reads as false.
      h.skip = as_flag(t->get("skip"));
      h.returns = as_flag(t->get("return"));
      // Hooks are keyed by address, so a later hook at the same address replaces an earlier one.
      hooks[h.address] = std::move(h);
    }
  }
  return true;
}

}  // namespace recomp
