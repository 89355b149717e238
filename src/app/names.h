// The player-names file (names_edited.toml): reading it as the game reads it,
// and checking it for what a TOML parser does not tell (repeats, gaps).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// One usable name, already in the game's one-byte text.
struct EditedName {
  int team = 0;       // 0 to 63
  int player = 0;     // 0 to 28
  std::string name;   // 1 to 19 bytes
  std::string shirt;  // 0 to 19 bytes; empty when none
};

struct EditedNames {
  std::vector<EditedName> names;      // in reading order
  std::vector<std::string> problems;  // one per entry left out or changed
};

struct EditedNamesCheck {
  EditedNames names;
  std::vector<std::string> twice;         // sections and player keys given again
  std::vector<std::string> missing;       // players without a name, sections without any
  std::vector<std::string> placeholders;  // team 0's players the game leaves empty
};

inline constexpr int kMaxTeam = 63;
inline constexpr int kMaxPlayer = 28;
inline constexpr size_t kMaxNameLength = 19;

// Converts UTF-8 text into the game's one-byte text. Returns true when every
// character can be shown; `bad` (when given) receives each sequence that
// cannot, once, in order of first appearance. Both strings are cleared first.
bool to_game_text(std::string_view text, std::string& out, std::string* bad = nullptr);

// Reads a names file's text. Never fails: bad entries are left out with a message.
EditedNames parse_edited_names(std::string_view text);

// Reads the text and also scans it line by line for repeats and gaps.
EditedNamesCheck check_edited_names(std::string_view text);

}  // namespace app
