#include "os/toml.h"

#include <memory>
#include <string>
#include <vector>

namespace os {
namespace {

// One pass over the text that follows the document's structure only as far
// as nesting needs: statements, headers, keys, strings, comments and the
// brackets of inline values. It agrees with the parser on every well-formed
// part of a document, and the parser stops at its first error, so nothing
// the parser builds nests deeper than what is counted here. An array of
// tables may stand for each header part, so the tree can reach about twice
// the count.
class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : s_(text) {}

  // The offset where the count first passes the limit, or npos.
  size_t too_deep_at() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      if (c == '"' || c == '\'') {
        if (mode_ == Mode::Start) begin_key(header_depth_);
        if (mode_ == Mode::Key && !start_key_part()) return i_;
        skip_string(c);
        continue;
      }
      if (!step(c)) return i_;
      ++i_;
    }
    return std::string_view::npos;
  }

 private:
  enum class Mode { Start, Header, Key, Value };
  struct Open {
    bool table;
    size_t depth_before;
  };

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  // False when the character at i_ nests too deep.
  bool step(char c) {
    switch (mode_) {
      case Mode::Start:
        if (blank(c) || c == '\n') return true;
        if (c == '[') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '[') ++i_;
          mode_ = Mode::Header;
          depth_ = 0;
          return deeper();
        }
        begin_key(header_depth_);
        return step(c);
      case Mode::Header:
        if (c == '.') return deeper();
        if (c == ']' || c == '\n') {
          header_depth_ = depth_;
          if (c == ']' && i_ + 1 < s_.size() && s_[i_ + 1] == ']') ++i_;
          mode_ = c == '\n' ? Mode::Start : Mode::Value;
        }
        return true;
      case Mode::Key:
        if (blank(c)) return true;
        if (c == '=') {
          mode_ = Mode::Value;
          return true;
        }
        if (c == '\n') {
          if (open_.empty()) mode_ = Mode::Start;
          return true;
        }
        if (c == '}') return close();
        if (c == '.') {
          key_part_started_ = false;
          return true;
        }
        return start_key_part();
      case Mode::Value:
        if (c == '\n' && open_.empty()) {
          mode_ = Mode::Start;
          return true;
        }
        if (c == '[' || c == '{') {
          open_.push_back({c == '{', depth_});
          if (!deeper()) return false;
          if (c == '{') begin_key(depth_);
          return true;
        }
        if (c == ']' || c == '}') return close();
        if (c == ',' && !open_.empty()) {
          depth_ = open_.back().depth_before + 1;
          if (open_.back().table) begin_key(depth_);
        }
        return true;
    }
    return true;
  }

  void begin_key(size_t base) {
    mode_ = Mode::Key;
    depth_ = base;
    key_part_started_ = false;
  }

  // Every part of a dotted key is one more table on the way to the value.
  bool start_key_part() {
    if (key_part_started_) return true;
    key_part_started_ = true;
    return deeper();
  }

  bool close() {
    if (!open_.empty()) {
      depth_ = open_.back().depth_before;
      open_.pop_back();
    }
    mode_ = Mode::Value;
    return true;
  }

  bool deeper() { return ++depth_ <= kTomlDepthLimit; }

  // From the opening quote at i_ past the closing one. A string left open at
  // the line's end stops there: the parser rejects it.
  void skip_string(char quote) {
    const bool escapes = quote == '"';
    if (i_ + 2 < s_.size() && s_[i_ + 1] == quote && s_[i_ + 2] == quote) {
      for (i_ += 3; i_ < s_.size();) {
        if (escapes && s_[i_] == '\\') {
          i_ += 2;
        } else if (s_[i_] == quote && i_ + 2 < s_.size() && s_[i_ + 1] == quote && s_[i_ + 2] == quote) {
          // Up to two quotes of the content may stand right before the closing three.
          i_ += 3;
          for (int extra = 0; extra < 2 && i_ < s_.size() && s_[i_] == quote; ++extra) ++i_;
          return;
        } else {
          ++i_;
        }
      }
      return;
    }
    for (++i_; i_ < s_.size() && s_[i_] != '\n';) {
      if (escapes && s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] != '\n') {
        i_ += 2;
      } else if (s_[i_++] == quote) {
        return;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  Mode mode_ = Mode::Start;
  size_t depth_ = 0;
  size_t header_depth_ = 0;
  bool key_part_started_ = false;
  std::vector<Open> open_;  // never longer than the limit
};

}  // namespace

toml::parse_result parse_toml(std::string_view text, std::string_view source) {
  const size_t at = NestingScan(text).too_deep_at();
  if (at == std::string_view::npos) return toml::parse(text, source);
  // The parser's own counting: lines from 1, columns in characters from 1.
  toml::source_position where{1, 1};
  for (size_t k = 0; k < at; ++k) {
    if (text[k] == '\n') {
      ++where.line;
      where.column = 1;
    } else if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
      ++where.column;
    }
  }
  toml::source_path_ptr path;
  if (!source.empty()) path = std::make_shared<const std::string>(source);
  return toml::parse_result(toml::parse_error(
      "nested deeper than " + std::to_string(kTomlDepthLimit) + " levels", where, path));
}

}  // namespace os
