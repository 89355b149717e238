/*
 * Reads and writes the symbols text. parse splits the text at newlines, skips blank lines and
 * lines whose trimmed text starts with "//", and hands each other line to parse_line. parse_line
 * fills one Symbol from a quoted or bare name, a value made of an optional section and an address,
 * and the attribute words after a trailing "//". load reads the whole file and puts the path
 * before parse's message. serialize writes symbols back in the same syntax, quoting the names that
 * needs_quotes says a bare read would change.
 */
#include "recomp/symbols.h"

#include <cstdio>
#include <string_view>

#include "os/text.h"

namespace recomp {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Accepts "0x" or "0X" followed by hex digits, or plain decimal digits, with no sign, spaces or
// suffix. The value builds in 64 bits and fails once it passes 32 bits, so "0x100000000" fails at
// its ninth digit.
bool parse_number(std::string_view s, uint32_t* out) {
  uint64_t v = 0;
  size_t i = 0;
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (i = 2; i < s.size(); ++i) {
      char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = unsigned(c - 'A' + 10);
      else
        return false;
      v = v * 16 + d;
      if (v > UINT32_MAX) return false;  // also stops a 64-bit overflow
    }
  } else {
    // A bare "0x" is too short for the hex branch, so it lands here and fails at the 'x'.
    if (s.empty()) return false;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + unsigned(c - '0');
      if (v > UINT32_MAX) return false;
    }
  }
  *out = uint32_t(v);
  return true;
}

// Parses one line that is neither blank nor a comment.
bool parse_line(std::string_view line, Symbol* sym, std::string* why) {
  size_t pos = 0;
  while (pos < line.size() && is_space(line[pos])) ++pos;
  // After a quoted name, the search for '=' starts past the closing quote, so an '=' inside the
  // quotes stays part of the name.
  size_t search = pos;
  if (pos < line.size() && line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    if (close == std::string_view::npos) {
      *why = "unterminated quoted name";
      return false;
    }
    // A quoted name is taken verbatim: untrimmed, possibly empty, and never containing a quote.
    sym->name = std::string(line.substr(pos + 1, close - pos - 1));
    search = close + 1;
  } else {
    size_t eq = line.find('=', pos);
    if (eq == std::string_view::npos) {
      *why = "expected '='";
      return false;
    }
    // A bare name is everything before the first '=', trimmed, and may be empty.
    sym->name = std::string(trim(line.substr(pos, eq - pos)));
  }
  size_t eq = line.find('=', search);
  if (eq == std::string_view::npos) {
    *why = "expected '='";
    return false;
  }
  size_t semi = line.find(';', eq + 1);
  if (semi == std::string_view::npos) {
    *why = "expected ';'";
    return false;
  }
  std::string_view value = trim(line.substr(eq + 1, semi - eq - 1));
  std::string_view address_text = value;
  // rfind splits at the last colon, so "a:b:0x10" gives section "a:b". Without a colon the section
  // keeps its earlier value.
  size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) {
    sym->section = std::string(value.substr(0, colon));
    address_text = value.substr(colon + 1);
  }
  if (!parse_number(address_text, &sym->address)) {
    *why = "bad address '" + std::string(value) + "'";
    return false;
  }
  // Attributes count only after a "//" that follows the semicolon; any other text after the ';' is
  // ignored.
  size_t comment = line.find("//", semi + 1);
  if (comment == std::string_view::npos) return true;
  std::string_view attrs = line.substr(comment + 2);
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    size_t start = i;
    while (i < attrs.size() && !is_space(attrs[i])) ++i;
    if (start == i) break;
    std::string_view word = attrs.substr(start, i - start);
    // A word with no colon becomes a key with an empty value. An unknown type value leaves kind
    // unchanged.
    size_t c = word.find(':');
    std::string_view key = word.substr(0, c);
    std::string_view val = c == std::string_view::npos ? std::string_view() : word.substr(c + 1);
    if (key == "type") {
      if (val == "function")
        sym->kind = SymbolKind::Function;
      else if (val == "object")
        sym->kind = SymbolKind::Object;
      else if (val == "label")
        sym->kind = SymbolKind::Label;
    } else if (key == "size") {
      // A bare "size" word has an empty value, which parse_number rejects.
      if (!parse_number(val, &sym->size)) {
        *why = "bad size '" + std::string(val) + "'";
        return false;
      }
      sym->has_size = true;
    } else if (key == "scope") {
      sym->scope = std::string(val);
    } else {
      // A key that appears again overwrites its earlier value.
      sym->attributes[std::string(key)] = std::string(val);
    }
  }
  return true;
}

// Whether the name, written bare, would read back as something else: a
// comment when it starts with "//", a trimmed or split name otherwise.
bool needs_quotes(const std::string& name) {
  // rfind at position 0 is a prefix test.
  if (name.empty() || name.rfind("//", 0) == 0) return true;
  for (char c : name)
    if (is_space(c) || c == '"' || c == ';' || c == '=') return true;
  return false;
}

}  // namespace

bool SymbolFile::load(const std::string& path, std::string* error) {
  // Read whole and binary: carriage returns are white space to the parser,
  // and a read that fails half-way must not drop the rest of the symbols.
  std::string text;
  if (!os::read_file(path, &text, error)) return false;
  std::string why;
  if (!parse(text, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

bool SymbolFile::parse(const std::string& text, std::string* error) {
  std::string_view all = text;
  // Editors on Windows like to start UTF-8 files with a byte-order mark.
  if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
  size_t line_no = 0;
  size_t start = 0;
  for (;;) {
    size_t end = all.find('\n', start);
    // The last line has no newline, so it runs to the end of the text.
    std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++line_no;
    std::string_view t = trim(line);
    // The comment test uses the trimmed text, but parse_line receives the untrimmed line.
    if (!t.empty() && t.substr(0, 2) != "//") {
      Symbol sym;
      std::string why;
      // The limit is checked before parsing. A file with exactly kMaxSymbols symbol lines loads,
      // and one more non-blank line fails.
      bool ok = symbols.size() < kMaxSymbols;
      if (!ok)
        why = "more than " + std::to_string(kMaxSymbols) + " symbols";
      else
        ok = parse_line(line, &sym, &why);
      if (!ok) {
        if (error) *error = "line " + std::to_string(line_no) + ": " + why;
        return false;
      }
      symbols.push_back(std::move(sym));
    }
    // A trailing newline yields one more empty line, which the blank test skips.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::string SymbolFile::serialize() const {
  std::string out;
  out.reserve(symbols.size() * 48);
  char num[16];
  for (const Symbol& s : symbols) {
    if (needs_quotes(s.name)) {
      out += '"';
      out += s.name;
      out += '"';
    } else {
      out += s.name;
    }
    out += " = ";
    if (!s.section.empty()) {
      out += s.section;
      out += ':';
    }
    // The address is always written as "0x" and eight hex digits, a form parse_number reads back.
    std::snprintf(num, sizeof num, "0x%08X", s.address);
    out += num;
    out += ';';
    std::string attrs;
    switch (s.kind) {
      case SymbolKind::Function: attrs += " type:function"; break;
      case SymbolKind::Object: attrs += " type:object"; break;
      case SymbolKind::Label: attrs += " type:label"; break;
      default: break;
    }
    if (s.has_size) {
      std::snprintf(num, sizeof num, "0x%X", s.size);
      attrs += " size:";
      attrs += num;
    }
    if (!s.scope.empty()) {
      attrs += " scope:";
      attrs += s.scope;
    }
    for (const auto& [key, value] : s.attributes) {
      attrs += ' ';
      attrs += key;
      // A lone space would not read back: an empty key keeps its colon.
      if (!value.empty() || key.empty()) {
        attrs += ':';
        attrs += value;
      }
    }
    // The " //" marker appears only when there is at least one attribute, so a plain symbol line
    // ends at ';'.
    if (!attrs.empty()) {
      out += " //";
      out += attrs;
    }
    out += '\n';
  }
  return out;
}

}  // namespace recomp
