/*
 * Turns the names in an edited-names TOML into the game's one-byte text and gathers readable
 * problems. to_game_text allows a fixed set of ASCII characters and two-byte UTF-8 sequences that
 * decode to 0xC0–0xFF (except 0xD7 and 0xF7), each as a single byte. parse_edited_names walks the
 * `team` table, whose keys are team numbers mapping to player indices; each player holds a quoted
 * name or a table with name and shirt, and bad entries are reported and skipped.
 * check_edited_names runs that parse, then scans the raw lines for repeated headers and numbers,
 * players with no name, and team.0's placeholder slots.
 */
#include "app/names.h"

#include <map>
#include <string>

#include "os/toml.h"

namespace app {

namespace {

constexpr std::string_view kShowable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .'-!?/()&+,:;#@[]_*%$~=<>";

// The range check comes first, so values above 0xFF cannot wrap through char() into a listed
// character.
bool showable_ascii(unsigned v) { return v < 0x80 && kShowable.find(char(v)) != std::string_view::npos; }

// Tests one name or shirt; on success stores its game text in `dest`.
bool game_text(const std::string& where, std::string_view text, std::string& dest,
               std::vector<std::string>& problems) {
  std::string out, bad;
  // `dest` is written only on success. Length is counted after conversion, where each character is
  // one byte.
  if (!to_game_text(text, out, &bad)) {
    problems.push_back(where + " \"" + std::string(text) + "\": characters the game cannot show: \"" + bad +
                       "\" (the game's name stays)");
    return false;
  }
  if (out.size() > kMaxNameLength) {
    problems.push_back(where + " \"" + std::string(text) + "\": " + std::to_string(out.size()) +
                       " characters, the game has room for " + std::to_string(kMaxNameLength) +
                       " (the game's name stays)");
    return false;
  }
  dest = std::move(out);
  return true;
}

// Writes a sorted list of numbers as runs: 0-2, 5, 7-8.
std::string ranges(const std::vector<int>& list) {
  std::string out;
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(list[i]);
    if (j > i) out += "-" + std::to_string(list[j]);
    i = j + 1;
  }
  return out;
}

// A whole decimal integer (optional minus sign, digits) in canonical form:
// no leading zeros, "-0" as "0". Empty when the text is not one.
std::string canonical_integer(std::string_view s) {
  bool negative = false;
  // For example, "007" gives "7", "-000" gives "0", and "-", "+5" and "1.0" all give "".
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return {};
  for (char c : s)
    if (c < '0' || c > '9') return {};
  size_t first = s.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  std::string digits(s.substr(first));
  return negative ? "-" + digits : digits;
}

// The key as a number from 0 to max, or -1.
int key_in_range(std::string_view key, int max) {
  std::string n = canonical_integer(key);
  // More than three digits is refused before stoi, so stoi cannot overflow. Leading zeros are
  // allowed, so "0042" reads as 42.
  if (n.empty() || n[0] == '-' || n.size() > 3) return -1;
  int v = std::stoi(n);
  return v <= max ? v : -1;
}

std::string_view trim(std::string_view s, std::string_view front, std::string_view back) {
  // If the text is all `front` characters, the result is empty. `back` also takes '\r', which
  // drops a CRLF ending.
  size_t b = s.find_first_not_of(front);
  if (b == std::string_view::npos) return {};
  s.remove_prefix(b);
  size_t e = s.find_last_not_of(back);
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

}  // namespace

bool to_game_text(std::string_view text, std::string& out, std::string* bad) {
  out.clear();
  if (bad) bad->clear();
  // Sequences already listed, compared whole: a lone byte that also occurs
  // inside a longer sequence still gets its own place in the list.
  std::vector<std::string_view> seen;
  bool all = true;
  // The lead byte sets the length: C0–DF gives 2, E0–EF 3, F0–F7 4, and anything else 1. Only
  // one-byte and two-byte sequences can pass; three-byte and four-byte ones are always listed as
  // bad. For example, C3 A9 gives v = 0xC0 | 0x29 = 0xE9, which is kept as one byte.
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (lead >= 0xC0 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF7) len = 4;
    // A sequence cut short by the end of the text is shortened to what remains, which then fails
    // both branches; a lone C3 at the end is one bad byte.
    if (len > text.size() - i) len = text.size() - i;
    const std::string_view seq = text.substr(i, len);
    i += len;

    bool ok = false;
    if (len == 1 && lead < 0x80) {
      ok = showable_ascii(lead);
      if (ok) out += char(lead);
    } else if (len == 2 && lead >= 0xC0 && lead <= 0xDF) {
      const unsigned v = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(seq[1]) & 0x3Fu);
      if (showable_ascii(v) || (v >= 0xC0 && v <= 0xFF && v != 0xD7 && v != 0xF7)) {
        ok = true;
        out += char(v);
      }
    }
    // Bad sequences go into `bad` once each, in the order first seen; one bad sequence makes the
    // whole result false, while `out` keeps the good characters.
    if (!ok) {
      all = false;
      bool listed = false;
      for (std::string_view s : seen)
        if (s == seq) listed = true;
      if (!listed) {
        seen.push_back(seq);
        if (bad) bad->append(seq);
      }
    }
  }
  return all;
}

EditedNames parse_edited_names(std::string_view text) {
  EditedNames result;
  toml::parse_result parsed = os::parse_toml(text);
  // A syntax error rejects the whole file, with the line where the error begins. A file with no
  // `team` table gives no names and no problem.
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    result.problems.push_back("line " + std::to_string(e.source().begin.line) + ": " +
                              std::string(e.description()) + " (no names used)");
    return result;
  }
  const toml::table* teams = parsed.table()["team"].as_table();
  if (!teams) return result;

  for (const auto& [team_key, team_node] : *teams) {
    const std::string tkey(team_key.str());
    const int team = key_in_range(tkey, kMaxTeam);
    const toml::table* players = team_node.as_table();
    if (team < 0 || !players) {
      result.problems.push_back("team." + tkey + ": not a team number from 0 to " + std::to_string(kMaxTeam));
      continue;
    }
    for (const auto& [player_key, value] : *players) {
      const std::string pkey(player_key.str());
      const std::string where = "team." + tkey + " " + pkey;
      const int player = key_in_range(pkey, kMaxPlayer);
      if (player < 0) {
        result.problems.push_back(where + ": not a player's index from 0 to " + std::to_string(kMaxPlayer));
        continue;
      }
      const std::string* name = nullptr;
      const std::string* shirt = nullptr;
      // A plain string is the name alone. In a table, a shirt that is not a string, or an unknown
      // key, is reported, but the entry still goes on with its name.
      if (const auto* s = value.as_string()) {
        name = &s->get();
      } else if (const toml::table* t = value.as_table()) {
        if (const auto* n = t->get_as<std::string>("name")) name = &n->get();
        if (const toml::node* s = t->get("shirt")) {
          if (const auto* str = s->as_string()) shirt = &str->get();
          else result.problems.push_back(where + ": shirt is not a name in quotes");
        }
        for (const auto& [k, v] : *t) {
          (void)v;
          if (k.str() != "name" && k.str() != "shirt")
            result.problems.push_back(where + ": " + std::string(k.str()) + " is not known (name, shirt)");
        }
      }
      if (!name) {
        result.problems.push_back(where + ": not a name in quotes");
        continue;
      }
      // An empty name is reported and the game's name stays. An empty shirt is skipped with no
      // report.
      if (name->empty()) {
        result.problems.push_back(where + ": empty (the game's name stays)");
        continue;
      }
      EditedName entry{team, player, {}, {}};
      // A bad name drops the whole entry, while a bad shirt only clears the shirt.
      if (!game_text(where, *name, entry.name, result.problems)) continue;
      if (shirt && !shirt->empty() && !game_text(where + " shirt", *shirt, entry.shirt, result.problems))
        entry.shirt.clear();
      result.names.push_back(std::move(entry));
    }
  }
  return result;
}

EditedNamesCheck check_edited_names(std::string_view text) {
  EditedNamesCheck check;
  check.names = parse_edited_names(text);

  // The TOML reader skips a leading byte-order mark (Windows editors write
  // one), and so must the scan, or the first header is not seen as one.
  // Spelt in characters: it is no text that the program draws.
  constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
  if (text.substr(0, 3) == std::string_view(kByteOrderMark, 3)) text.remove_prefix(3);

  std::map<std::string, int> headers;                        // section name -> first line
  std::map<std::string, std::map<std::string, int>> numbers;  // section -> number -> first line
  std::string section;
  int line_no = 0;
  // `<=` also handles a last line with no newline. Text ending in '\n' yields one more empty line,
  // which is skipped. line_no starts at 1.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;

    line = trim(line, " \t", " \t\r");
    const size_t hash = line.find('#');
    // A '#' starts a comment only when no quote comes before it, so a quoted name containing '#'
    // keeps its line.
    if (hash != std::string_view::npos) {
      const size_t quote = line.find('"');
      if (quote == std::string_view::npos || quote > hash) line = trim(line.substr(0, hash), " \t", " \t\r");
    }
    if (line.empty()) continue;

    // Blanks are removed from headers, so "[ team.1 ]" and "[team.1]" count as the same section. A
    // repeat names the line where the header first appeared.
    if (line[0] == '[') {
      std::string_view inside = line.substr(1);
      inside = inside.substr(0, inside.find(']'));
      std::string name;
      for (char c : inside)
        if (c != ' ' && c != '\t') name += c;
      section = name;
      auto [it, fresh] = headers.emplace(name, line_no);
      if (!fresh)
        check.twice.push_back("line " + std::to_string(line_no) + ": [" + name + "] again (first on line " +
                              std::to_string(it->second) + ")");
      continue;
    }
    // Only keys inside team.* sections count. Keys are put in canonical form, so "01" and "1" are
    // the same player; keys that are not integers are left for the parse to report.
    if (section.rfind("team.", 0) != 0) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string n = canonical_integer(trim(line.substr(0, eq), " \t", " \t\r"));
    if (n.empty()) continue;
    auto [it, fresh] = numbers[section].emplace(n, line_no);
    if (!fresh)
      check.twice.push_back("line " + std::to_string(line_no) + ": " + section + " " + n + " again (first on line " +
                            std::to_string(it->second) + ")");
  }

  // Each team section with at least one number lists the indices 0..kMaxPlayer it lacks, as runs.
  // In team.0, indices 16 and up go to placeholders instead.
  for (const auto& [name, seen] : numbers) {
    std::vector<int> missing, empty;
    for (int p = 0; p <= kMaxPlayer; ++p) {
      if (seen.count(std::to_string(p))) continue;
      if (name == "team.0" && p >= 16) empty.push_back(p);
      else missing.push_back(p);
    }
    if (!missing.empty()) check.missing.push_back(name + ": no name for " + ranges(missing));
    if (!empty.empty()) check.placeholders.push_back(name + ": " + ranges(empty) + " are empty in the game (placeholders)");
  }
  // Any header with no numbered lines under it, team section or not, is reported as having no
  // names at all.
  for (const auto& [name, first_line] : headers) {
    (void)first_line;
    if (!numbers.count(name)) check.missing.push_back(name + ": no names at all");
  }
  return check;
}

}  // namespace app
