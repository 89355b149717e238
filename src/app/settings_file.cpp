/*
 * Reads, writes and edits the TOML settings file. Reading parses the text and starts from the
 * record passed in. Each section reader then overwrites only the keys that are present and of a
 * usable kind, clamping or snapping numbers and gathering unknown words into one message without
 * failing the read. Writing emits every key with explanatory comment lines, leaving out the game
 * keys or the [link] section as the parts say. The --set handler checks a key against the writer's
 * own output and feeds a one-line document through the same reader, so command-line changes follow
 * the file's rules.
 */
#include "app/settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "os/atomic_write.h"
#include "os/text.h"
#include "os/toml.h"

namespace app {

namespace {

// Typed reads. Each gives nothing for a value of another kind, which the
// reader then treats as absent.

std::optional<bool> boolean(const toml::node* n) {
  if (!n) return {};
  if (const auto* b = n->as_boolean()) return b->get();
  // An integer counts as a boolean, nonzero being true, so 0 and 1 written by hand work as false
  // and true.
  if (const auto* i = n->as_integer()) return i->get() != 0;
  return {};
}

// An integer within lo..hi: a TOML integer, a finite integral float or a
// boolean. Floats are range-checked in double before any conversion.
std::optional<int64_t> integer(const toml::node* n, int64_t lo, int64_t hi) {
  if (!n) return {};
  if (const auto* i = n->as_integer()) {
    int64_t v = i->get();
    if (v < lo || v > hi) return {};
    return v;
  }
  if (const auto* f = n->as_floating_point()) {
    double x = f->get();
    // double(hi) + 1 is exact for 32 bits and rounds to 2^63 for 64 bits.
    if (!std::isfinite(x) || std::trunc(x) != x || x < double(lo) || x >= double(hi) + 1.0) return {};
    // The value is integral and below double(hi) + 1 here, so the conversion cannot overflow; 3.0
    // gives 3, while 3.5 gives nothing.
    return static_cast<int64_t>(x);
  }
  // true reads as 1 and false as 0; both lie inside the ranges of the two wrappers below.
  if (const auto* b = n->as_boolean()) return b->get() ? 1 : 0;
  return {};
}

// These wrappers only bound the value to the destination's width; each key's own range is applied
// by its reader afterwards.
std::optional<int64_t> integer32(const toml::node* n) { return integer(n, INT32_MIN, INT32_MAX); }
std::optional<int64_t> integer64(const toml::node* n) { return integer(n, INT64_MIN, INT64_MAX); }

// A finite float, or an integer that a double holds exactly.
std::optional<double> number(const toml::node* n) {
  if (!n) return {};
  if (const auto* f = n->as_floating_point()) {
    double x = f->get();
    if (!std::isfinite(x)) return {};
    return x;
  }
  if (const auto* i = n->as_integer()) {
    constexpr int64_t kExact = int64_t(1) << 53;
    int64_t v = i->get();
    // Beyond 2^53 not every integer has a double, so such values are treated as absent rather than
    // silently rounded.
    if (v < -kExact || v > kExact) return {};
    return double(v);
  }
  return {};
}

std::optional<std::string_view> text(const toml::node* n) {
  if (!n) return {};
  if (const auto* s = n->as_string()) return std::string_view(s->get());
  return {};
}

// A missing section gives a null table, and every key looked up in it then reads as absent, so the
// record keeps its values.
const toml::node* in(const toml::table* t, std::string_view key) { return t ? t->get(key) : nullptr; }

const toml::table* section(const toml::table& root, std::string_view name) {
  const toml::node* n = root.get(name);
  // A key that exists but is not a table, such as video = 1, counts as a missing section.
  return n ? n->as_table() : nullptr;
}

template <typename T>
T clamped(int64_t v, int64_t lo, int64_t hi) {
  // Clamps in 64 bits before narrowing, so -5 becomes 0 for an unsigned field instead of wrapping
  // to a huge value.
  return static_cast<T>(std::clamp(v, lo, hi));
}

// The index of text in names, or -1.
template <size_t N>
int index_of(const std::array<std::string_view, N>& names, std::string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == text) return int(i);
  return -1;
}

// The name of an index as the writer writes it: out-of-range indexes take the
// nearest end of the table.
template <size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, int index) {
  // Example: index 9 in the eight balls gives "roteiro", and -1 gives "original".
  return names[size_t(std::clamp(index, 0, int(N) - 1))];
}

// The value of the list nearest to v; of two equally near, the first listed.
template <size_t N>
int nearest(const std::array<int, N>& values, int64_t v) {
  int best = values[0];
  // Strict less-than keeps the earlier entry on ties: 125 is equally near 100 and 150 in
  // kMatchLengths and gives 100.
  for (int c : values)
    if (std::llabs(v - c) < std::llabs(v - best)) best = c;
  return best;
}

// Gathers non-fatal messages into one line, with the source name and a colon before the first and
// semicolons between the rest; it stays empty when nothing was reported, which is how callers tell
// that every key was taken.
class Problems {
 public:
  explicit Problems(std::string_view source) : source_(source) {}
  void add(const std::string& message) {
    if (text_.empty()) {
      text_.append(source_).append(": ");
    } else {
      text_ += "; ";
    }
    text_ += message;
  }
  void add_unknown(std::string_view key, std::string_view value, std::string_view rest) {
    add("unknown " + std::string(key) + " \"" + std::string(value) + "\" " + std::string(rest));
  }
  const std::string& text() const { return text_; }

 private:
  // A view only: the text it refers to must outlive the object.
  std::string_view source_;
  std::string text_;
};

void read_video(const toml::table* t, Settings& s, Problems& p) {
  if (auto v = boolean(in(t, "fullscreen"))) s.fullscreen = *v;
  if (auto v = text(in(t, "window_mode"))) {
    if (*v == "borderless") {
      s.window_mode = 0;
    } else if (*v == "fullscreen") {
      s.window_mode = 1;
    } else {
      p.add_unknown("window_mode", *v, "(borderless or fullscreen)");
    }
  }
  if (auto v = integer32(in(t, "window_width"))) s.window_width = int(*v);
  // The clamp runs even without the key, so a width already in the record is brought into
  // 320..16384 as well.
  s.window_width = std::clamp(s.window_width, 320, 16384);
  if (auto v = integer32(in(t, "window_height"))) s.window_height = int(*v);
  s.window_height = std::clamp(s.window_height, 240, 16384);
  if (auto v = text(in(t, "aspect_ratio"))) {
    if (!parse_aspect(*v, &s.aspect_ratio))
      p.add_unknown("aspect_ratio", *v, "(kept " + std::string(aspect_name(s.aspect_ratio)) + ")");
  }
  if (auto v = integer32(in(t, "internal_resolution"))) s.internal_resolution = clamped<unsigned>(*v, 0, 8);
  // Both a value just read and one already in the record end up at most 8.
  s.internal_resolution = std::min(s.internal_resolution, 8u);
  if (auto v = integer32(in(t, "auto_resolution_limit"))) s.auto_resolution_limit = clamped<unsigned>(*v, 0, 8);
  s.auto_resolution_limit = std::min(s.auto_resolution_limit, 8u);
  if (auto v = boolean(in(t, "vsync"))) s.vsync = *v;
  const toml::node* pacing = in(t, "even_pacing");
  // Tried as a boolean first, so true, false, 0 and 1 set 0 or 1; only the string "auto" selects
  // 2.
  if (auto v = boolean(pacing)) {
    s.even_pacing = *v ? 1 : 0;
  } else if (auto v = text(pacing)) {
    if (*v == "auto") {
      s.even_pacing = 2;
    } else {
      p.add_unknown("even_pacing", *v, "(true, false or \"auto\")");
    }
  }
  if (auto v = boolean(in(t, "match_refresh_rate"))) s.match_refresh_rate = *v;
  if (auto v = text(in(t, "antialiasing"))) {
    if (*v == "off") {
      s.antialiasing = 0;
    } else if (*v == "ssaa") {
      s.antialiasing = 1;
    } else {
      // The message names the value that stays in effect.
      p.add_unknown("antialiasing", *v, std::string("(kept ") + (s.antialiasing != 0 ? "ssaa" : "off") + ")");
    }
  }
  if (auto v = integer32(in(t, "anisotropy"))) {
    // Rounds down to a power of two: 12 becomes 8, zero or negatives become 1, and anything above
    // 16 becomes 16.
    unsigned a = clamped<unsigned>(*v, 1, 16);
    unsigned power = 1;
    while (power * 2 <= a) power *= 2;
    s.anisotropy = power;
  }
}

void read_game(const toml::table* t, Settings& s, Problems& p) {
  if (auto v = boolean(in(t, "free_play"))) s.free_play = *v;
  if (auto v = boolean(in(t, "edited_data"))) s.edited_data = *v;
  if (auto x = number(in(t, "camera_distance"))) {
    // Clamped in double: a huge number must not reach the conversion.
    double hundredths = std::clamp(std::round(*x * 20.0) * 5.0, 100.0, 200.0);
    s.camera_distance = int(hundredths);
  }
  if (auto v = text(in(t, "time_limits"))) {
    if (*v == "off") {
      s.time_limits = 0;
    } else if (*v == "original") {
      s.time_limits = 1;
    } else {
      p.add_unknown("time_limits", *v, "(original or off)");
    }
  }
  if (auto x = number(in(t, "match_length"))) {
    // Beyond 0..400 the nearest length no longer changes.
    double hundredths = std::clamp(std::round(*x * 100.0), 0.0, 400.0);
    // Example: 1.7 becomes 170 hundredths, 20 from 150 and 30 from 200, so 150.
    s.match_length = nearest(kMatchLengths, int64_t(hundredths));
  }
  // Read as a whole percent and clamped before the search, so the differences in nearest stay
  // small; 60 is nearer 50 than 75 and gives 50.
  if (auto v = integer64(in(t, "marker_size"))) s.marker_size = nearest(kMarkerSizes, std::clamp<int64_t>(*v, 0, 200));
  if (auto v = text(in(t, "goal_replay"))) {
    if (*v == "original") {
      s.goal_replay = 0;
    } else if (*v == "best") {
      s.goal_replay = 1;
    } else {
      p.add_unknown("goal_replay", *v, "(original or best)");
    }
  }
  if (auto v = boolean(in(t, "ball_trail"))) s.ball_trail = *v;
  const toml::node* hints = in(t, "button_hints");
  // Text is tried before boolean; since boolean() also accepts integers, button_hints = 0 or 1
  // works as off or on.
  if (auto v = text(hints)) {
    if (*v == "off") {
      s.button_hints = 0;
    } else if (*v == "on") {
      s.button_hints = 1;
    } else {
      p.add_unknown("button_hints", *v, "(on or off)");
    }
  } else if (auto b = boolean(hints)) {
    s.button_hints = *b ? 1 : 0;
  }
  if (auto v = boolean(in(t, "shirt_names"))) s.shirt_names = *v;
  if (auto v = boolean(in(t, "music_2005"))) s.music_2005 = *v;
  const toml::node* com = in(t, "com_level");
  // A string other than "auto" and an integer outside 0..4 are both reported and leave the level
  // unchanged; a boolean reads as level 0 or 1 through integer64.
  if (auto v = text(com)) {
    if (*v == "auto") {
      s.com_level = -1;
    } else {
      p.add_unknown("com_level", *v, "(\"auto\" or 0 to 4)");
    }
  } else if (auto level = integer64(com)) {
    if (*level >= 0 && *level <= 4) {
      s.com_level = int(*level);
    } else {
      p.add("unknown com_level " + std::to_string(*level) + " (\"auto\" or 0 to 4)");
    }
  }
  if (auto v = text(in(t, "time_of_day"))) {
    int i = index_of(kTimesOfDay, *v);
    if (i >= 0) {
      s.time_of_day = i;
    } else {
      p.add_unknown("time_of_day", *v, "(clock, day, evening or night)");
    }
  }
  if (auto v = text(in(t, "ball"))) {
    int i = index_of(kBalls, *v);
    if (i >= 0) {
      s.ball = i;
    } else {
      // name_of clamps, so even an out-of-range index already in the record names a ball in the
      // message.
      p.add_unknown("ball", *v, "(kept " + std::string(name_of(kBalls, s.ball)) + ")");
    }
  }
  if (auto v = boolean(in(t, "pause_in_menu"))) s.pause_in_menu = *v;
  if (auto v = boolean(in(t, "pause_in_background"))) s.pause_in_background = *v;
  if (auto v = boolean(in(t, "first_run_hint"))) s.first_run_hint = *v;
}

// Nothing is reported here: any integer is accepted and clamped, cabinet to 0..4 and port to
// 1024..65495, also when the key is absent.
void read_link(const toml::table* t, Settings& s) {
  if (auto v = integer32(in(t, "cabinet"))) s.cabinet = int(*v);
  s.cabinet = std::clamp(s.cabinet, 0, 4);
  if (auto v = boolean(in(t, "lan"))) s.lan = *v;
  if (auto v = integer32(in(t, "port"))) s.port = int(*v);
  s.port = std::clamp(s.port, 1024, 65495);
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

// Hundredths as a decimal number with the given digits after the point, the
// sign in front so that negative values stay valid TOML.
std::string hundredths(int value, bool two_digits) {
  int64_t v = value;
  // The sign is written apart from the magnitude, since dividing a negative value would put a sign
  // on both parts; -150 becomes -1.50.
  std::string out = v < 0 ? "-" : "";
  v = std::llabs(v);
  out += std::to_string(v / 100) + ".";
  int64_t rest = v % 100;
  if (two_digits) {
    // Pads one-digit remainders, so 105 becomes 1.05, not 1.5.
    if (rest < 10) out += "0";
    out += std::to_string(rest);
  } else {
    // One digit truncates the hundredths, so 175 would be written as 1.7; every entry of
    // kMatchLengths is a whole tenth.
    out += std::to_string(rest / 10);
  }
  return out;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string_view trim_blanks(std::string_view s) {
  // Only spaces and tabs are trimmed; an all-blank text gives an empty view.
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool read_settings(std::string_view text, std::string_view source, Settings* settings, std::string* error) {
  toml::parse_result parsed = os::parse_toml(text);
  // A parse failure reports the first error's line and returns false with the record untouched.
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    if (error)
      *error = std::string(source) + ": line " + std::to_string(e.source().begin.line) + ": " +
               std::string(e.description());
    return false;
  }
  const toml::table& root = parsed.table();
  // Changes go to a copy, so the caller's record is written only after every section is read; with
  // a null record the text is still checked.
  Settings s = settings ? *settings : Settings{};
  Problems problems(source);
  read_video(section(root, "video"), s, problems);
  // The audio section has a single key, read inline; volume is clamped to 0..100 even when absent.
  if (auto v = integer32(in(section(root, "audio"), "volume"))) s.volume = int(*v);
  s.volume = std::clamp(s.volume, 0, 100);
  read_game(section(root, "game"), s, problems);
  read_link(section(root, "link"), s);
  if (settings) *settings = s;
  // The error is overwritten even on success, with the problems or with an empty text, so callers
  // must check it to know whether any key was ignored.
  if (error) *error = problems.text();
  return true;
}

bool load_settings(const std::string& path, Settings* settings, std::string* error) {
  std::string content, why;
  if (!os::read_file(path, &content, &why)) {
    // What does not open at all is no file. What opens as anything else (a
    // FIFO, a device, a folder) or cannot be read whole must not pass for one:
    // its "cannot read" keeps the launcher from saving over it.
    const bool opened = why.rfind("cannot open ", 0) != 0;
    // A file that cannot be opened at all (the message starts with "cannot open ") gives true with
    // an empty error and the record unchanged; any other read failure gives false with its
    // message.
    if (error) *error = opened ? why : std::string();
    return !opened;
  }
  return read_settings(content, path, settings, error);
}

// Keys are written in the sections the reader looks in; set_setting parses this text as its list
// of known keys, so a key added here becomes settable there.
std::string settings_text(const Settings& s, const SettingsParts& parts) {
  std::string o;
  auto line = [&](std::string_view text) {
    o += text;
    o += '\n';
  };
  auto key = [&](std::string_view name, const std::string& value) {
    o += name;
    o += " = ";
    o += value;
    o += '\n';
  };
  auto flag = [&](std::string_view name, bool value) { key(name, yes_no(value)); };
  auto number = [&](std::string_view name, int64_t value) { key(name, std::to_string(value)); };

  line("# Kickwell settings. The menu (Esc) changes them too.");
  line("");
  line("[video]");
  flag("fullscreen", s.fullscreen);
  line("# Full screen as \"borderless\" (a window over the whole display, at the desktop's refresh");
  line("# rate) or \"fullscreen\" (the display to the game, at a refresh rate of its own).");
  // Only 1 is written as "fullscreen"; any other value is written as "borderless".
  key("window_mode", s.window_mode == 1 ? "\"fullscreen\"" : "\"borderless\"");
  line("# The window's size when not fullscreen, at 100% display scale (it grows with the scale).");
  number("window_width", s.window_width);
  number("window_height", s.window_height);
  line("# \"auto\" (the window's shape), \"4:3\", \"16:9\", \"16:10\" or \"21:9\".");
  key("aspect_ratio", quoted(aspect_name(s.aspect_ratio)));
  line("# 1 to 8 times the game's 640x528, or 0 to match the window's size.");
  number("internal_resolution", s.internal_resolution);
  line("# The highest resolution Auto chooses on this computer (0: no limit). The game lowers");
  line("# it by itself when the graphics card does not keep up; set 0 to measure again.");
  number("auto_resolution_limit", s.auto_resolution_limit);
  flag("vsync", s.vsync);
  line("# Show each frame on the game's own 60 Hz tick, as the cabinet's display does: evenly");
  line("# spaced frames (smoother with FreeSync or G-Sync), about half a frame later.");
  line("# \"auto\": when the display is found to refresh at a variable rate.");
  // Three-way: 2 is written as the string "auto", 1 as true and anything else as false, each a
  // form the reader accepts.
  key("even_pacing", s.even_pacing == 2 ? "\"auto\"" : yes_no(s.even_pacing == 1));
  line("# Without FreeSync/G-Sync, a display whose refresh rate is no multiple of 60 Hz (144 Hz)");
  line("# runs at 120 or 60 Hz while the game does: in full screen mode (window_mode \"fullscreen\")");
  line("# as that mode's rate, else as the desktop's (set back when the game ends).");
  flag("match_refresh_rate", s.match_refresh_rate);
  line("# \"ssaa\": supersampling, the game drawn at twice the automatic internal resolution");
  line("# and averaged down to the window (smoother edges, more work for the GPU), or \"off\".");
  key("antialiasing", s.antialiasing != 0 ? "\"ssaa\"" : "\"off\"");
  line("# Anisotropic filtering of the game's textures: 1 (off, as the cabinet), 2, 4, 8 or 16.");
  number("anisotropy", s.anisotropy);
  line("");
  line("[audio]");
  // The percent note is a TOML comment after the value, so the reader still sees an integer.
  key("volume", std::to_string(s.volume) + "  # percent");
  line("");
  line("[game]");
  line("# Play without coins.");
  flag("free_play", s.free_play);
  // free_play is written in every case, but the keys from edited_data to com_level only with
  // game_part; reading a file without them keeps the record's current values for those keys.
  if (parts.game_part) {
    line("# Goalrush 4: the players' names from names_edited.toml in this folder (\"Edited data\").");
    flag("edited_data", s.edited_data);
    line("# Goalrush 4: how much more of the pitch the match's side camera shows, 1.00 (the game's)");
    line("# to 2.00.");
    // Two digits, so 175 is written as 1.75, which the reader turns back into 175.
    key("camera_distance", hundredths(s.camera_distance, true));
    line("# Goalrush 4: the matches' ball: \"original\" (the game's choice), \"teamgeist\", \"f50\",");
    line("# \"telstar\", \"pelias2\", \"pelias\", \"fevernova\" or \"roteiro\".");
    key("ball", quoted(name_of(kBalls, s.ball)));
    line("# Goalrush 4: the time limits of the screens where you choose (team, players, continue)");
    line("# and of your set pieces:");
    line("# \"original\", or \"off\" (they wait until you confirm, or take the set piece).");
    key("time_limits", s.time_limits != 0 ? "\"original\"" : "\"off\"");
    line("# Goalrush 4: how long a match lasts, times the test menu's TIME SET: 1.0, 1.5, 2.0 or 3.0.");
    key("match_length", hundredths(s.match_length, false));
    line("# Goalrush 4: the matches' time of day: \"clock\" (the game's choice by the computer's clock),");
    line("# \"day\", \"evening\" or \"night\".");
    key("time_of_day", quoted(name_of(kTimesOfDay, s.time_of_day)));
    line("# Goalrush 4: the size of the markers over the players, in percent: 100, 75, 50 or 25.");
    number("marker_size", s.marker_size);
    line("# Goalrush 4: the replay after a goal: \"original\" (the game's choice) or \"best\" (always the");
    line("# long one, the goal shown up to three times).");
    key("goal_replay", s.goal_replay != 0 ? "\"best\"" : "\"original\"");
    line("# Goalrush 4: the ball's trail in the replay of the day's best goal (true: as the game draws it).");
    flag("ball_trail", s.ball_trail);
    line("# Goalrush 4: the panel showing which button does what at a set piece: \"on\" or \"off\"");
    line("# (the seconds to choose stay).");
    key("button_hints", s.button_hints != 0 ? "\"on\"" : "\"off\"");
    line("# Goalrush 4: each player's name on his back in place of the country (false: the country).");
    flag("shirt_names", s.shirt_names);
    line("# Goalrush 4: the title's and team select's music of its 2005 release (from a Rev A image");
    line("# beside the game's; without one, false is all there is).");
    flag("music_2005", s.music_2005);
    line("# Goalrush 4: the COM's strength in the Arcade Cup: \"auto\" (the game's own, from the test");
    line("# menu's difficulty and the round) or a level of 0 (weakest) to 4.");
    // A negative level is written as "auto", which reads back as -1.
    key("com_level", s.com_level < 0 ? "\"auto\"" : std::to_string(s.com_level));
  }
  line("# Pause the game while the menu is open, and while its window is in the background.");
  flag("pause_in_menu", s.pause_in_menu);
  flag("pause_in_background", s.pause_in_background);
  line("# Show the hint about coins and the menu the next time the game starts.");
  flag("first_run_hint", s.first_run_hint);
  if (parts.link_part) {
    line("");
    line("[link]");
    line("# Linked cabinets: give each Kickwell its own number, 1 to 4 (0 keeps the game's own setting).");
    number("cabinet", s.cabinet);
    line("# Also link with cabinets on other computers on the local network.");
    flag("lan", s.lan);
    line("# The first of the 40 ports the link uses on this computer.");
    number("port", s.port);
  }
  return o;
}

bool save_settings(const std::string& path, const Settings& settings, std::string* error,
                   const SettingsParts& parts) {
  // The text is built in full before the write starts; the result and any error message come from
  // the writer.
  return os::write_file_atomically(path, settings_text(settings, parts), error);
}

bool set_setting(std::string_view argument, Settings* settings, std::string* error) {
  std::string scratch;
  // A local string takes the error when the caller passes none, so every later path can write its
  // message unconditionally.
  if (!error) error = &scratch;
  const std::string prefix = "--set " + std::string(argument);

  size_t eq = argument.find('=');
  std::string_view key = trim_blanks(argument.substr(0, eq));
  // Without an equals sign the value is empty and fails just below, like a missing key.
  std::string_view value = eq == std::string_view::npos ? std::string_view{} : trim_blanks(argument.substr(eq + 1));
  if (key.empty() || value.empty()) {
    *error = prefix + ": give KEY=VALUE, KEY a setting of the settings file";
    return false;
  }
  std::string_view section_name;
  bool has_section = false;
  // Only the first dot splits: "video.vsync" gives section video and key vsync, while a bare
  // "vsync" is searched for in every section.
  if (size_t dot = key.find('.'); dot != std::string_view::npos) {
    has_section = true;
    section_name = key.substr(0, dot);
    key = key.substr(dot + 1);
  }
  if (!settings) {
    *error = prefix + ": no settings to change";
    return false;
  }

  // The sections and keys are those the writer writes, so the template knows them all.
  toml::parse_result templ = os::parse_toml(settings_text(*settings, {true, true}));
  std::vector<std::string> found;
  if (templ) {
    for (const auto& [name, node] : templ.table()) {
      const toml::table* t = node.as_table();
      // The key is looked for in each top-level table; a section prefix restricts the match to
      // that table, and a wrong prefix finds nothing.
      if (t && t->contains(key) && (!has_section || name.str() == section_name)) found.emplace_back(name.str());
    }
  }
  const std::string written_key =
      has_section ? std::string(section_name) + "." + std::string(key) : std::string(key);
  if (found.empty()) {
    *error = prefix + ": there is no setting " + written_key;
    return false;
  }
  // A bare key found in two sections is refused rather than guessed.
  if (found.size() > 1) {
    *error = prefix + ": " + std::string(key) + " is in more than one section; write SECTION." + std::string(key);
    return false;
  }

  // The value is taken as TOML only when it makes exactly this one key; a value
  // that would bring further keys or sections with it becomes a string.
  std::string line = std::string(key) + " = " + std::string(value);
  toml::parse_result alone = os::parse_toml(line);
  // Example: vsync=false parses as one boolean key and is kept as written, while ball=teamgeist is
  // not valid TOML and becomes ball = "teamgeist".
  if (!alone || alone.table().size() != 1 || !alone.table().contains(key)) {
    std::string q = "\"";
    for (char c : value) {
      // Control characters are dropped, and quotes and backslashes are escaped, so the value forms
      // one basic TOML string.
      if (static_cast<unsigned char>(c) < 32) continue;
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    q += '"';
    line = std::string(key) + " = " + q;
  }

  Settings copy = *settings;
  std::string problems;
  // The one-key document goes through the full reader on a copy, under its section's header so the
  // key lands in the right section; any reported problem, such as an unknown word, counts as
  // failure and leaves the record as it was.
  if (!read_settings("[" + found[0] + "]\n" + line + "\n", prefix, &copy, &problems) || !problems.empty()) {
    *error = problems;
    return false;
  }
  *settings = copy;
  // Any earlier text in the caller's string is cleared on success.
  error->clear();
  return true;
}

}  // namespace app
