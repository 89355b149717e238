/*
 * Checks how settings records become TOML text and back. settings_text writes a record, with
 * optional game and link parts, and read_settings parses text into an existing record.
 * load_settings and save_settings do the same through a file path, and set_setting applies one
 * KEY=VALUE argument. Writer tests compare the text byte for byte with golden files under
 * src/app/tests/settings_files and read those files back. Reader tests start from a fixed record
 * and check that each key moves only its own field, with a joined message that names the file for
 * values the reader does not know. The settings_fields table drives the round-trip and per-key
 * checks.
 */
#include "app/settings_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "app/tests/settings_fields.h"
#include "os/text.h"
#include "testing/not_a_file.h"
#include "testing/testing.h"

namespace app {
namespace {

using testing_support::read_file;
using testing_support::source_dir;

// Read from the source folder, so the expectations are the files kept beside the tests.
std::string golden(const std::string& name) {
  return read_file(source_dir() / "src/app/tests/settings_files" / name);
}

// The record the golden file both_parts.toml was written from.
Settings both_parts_record() {
  // Most fields differ from the defaults, and several sit at the ends of their ranges, such as
  // port 65495 and com_level 4.
  Settings s;
  s.fullscreen = true;
  s.window_mode = 1;
  s.window_width = 2560;
  s.window_height = 1440;
  s.aspect_ratio = AspectRatio::Ratio21x9;
  s.internal_resolution = 4;
  s.auto_resolution_limit = 2;
  s.vsync = false;
  s.even_pacing = 1;
  s.match_refresh_rate = false;
  s.antialiasing = 1;
  s.anisotropy = 8;
  s.volume = 0;
  s.free_play = true;
  s.edited_data = true;
  s.camera_distance = 105;
  s.ball = 7;
  s.time_limits = 0;
  s.match_length = 150;
  s.time_of_day = 3;
  s.marker_size = 25;
  s.goal_replay = 1;
  s.ball_trail = false;
  s.button_hints = 0;
  s.shirt_names = true;
  s.music_2005 = true;
  s.com_level = 4;
  s.pause_in_menu = false;
  s.pause_in_background = true;
  s.first_run_hint = false;
  s.cabinet = 4;
  s.lan = true;
  s.port = 65495;
  return s;
}

// Window size, resolutions and anisotropy at the ends of their ranges (320x240, 8, 8, 16).
Settings no_parts_record() {
  Settings s;
  s.window_width = 320;
  s.window_height = 240;
  s.aspect_ratio = AspectRatio::Ratio4x3;
  s.internal_resolution = 8;
  s.auto_resolution_limit = 8;
  s.even_pacing = 0;
  s.anisotropy = 16;
  s.volume = 55;
  // free_play is written even without the game part, the same way WriteThenReadGivesTheSameRecord
  // counts it, so this record still reads back whole.
  s.free_play = true;
  return s;
}

// Each record must give its golden text byte for byte, and that text must read back to the record.
// The last checks show that default SettingsParts keep the game part and leave out the link.
TEST(SettingsWriter, GoldenTexts) {
  struct Case {
    const char* file;
    Settings record;
    SettingsParts parts;
  };
  const Case cases[] = {
      {"launcher_defaults.toml", Settings{}, SettingsParts{}},
      {"both_parts.toml", both_parts_record(), SettingsParts{true, true}},
      {"no_parts.toml", no_parts_record(), SettingsParts{false, false}},
  };
  for (const Case& c : cases) {
    std::string want = golden(c.file);
    ASSERT_FALSE(want.empty()) << c.file;
    EXPECT_EQ(settings_text(c.record, c.parts), want) << c.file;

    // And the golden text reads back to its record.
    Settings back;
    // Starts as "stale" so the check below shows that a successful read clears the string.
    std::string error = "stale";
    EXPECT_TRUE(read_settings(want, c.file, &back, &error)) << error;
    EXPECT_EQ(error, "");
    // `back` starts from defaults, so equality shows the text carries every field in which the
    // record differs.
    EXPECT_TRUE(back == c.record) << c.file;
  }
  // The launcher's default parts are the game part without the link.
  SettingsParts launcher;
  EXPECT_TRUE(launcher.game_part);
  EXPECT_FALSE(launcher.link_part);
}

// Every top-level entry must be a table, and every key must be one the field table knows, in the
// same section. Because a set holds each key once, equal sizes mean no field of the table is left
// unwritten.
TEST(SettingsWriter, EveryKeyIsWrittenOnceAndKnownToTheTests) {
  std::string text = settings_text(both_parts_record(), {true, true});
  toml::parse_result parsed = toml::parse(text);
  ASSERT_TRUE(parsed);
  std::set<std::string> written;
  for (const auto& [section, node] : parsed.table()) {
    ASSERT_TRUE(node.is_table()) << section.str();
    for (const auto& [key, value] : *node.as_table()) {
      const settings_fields::Field* f = settings_fields::find(std::string(key.str()));
      ASSERT_NE(f, nullptr) << key.str();
      EXPECT_EQ(f->section, section.str()) << key.str();
      written.insert(std::string(key.str()));
    }
  }
  EXPECT_EQ(written.size(), settings_fields::all().size());
}

// Values outside the record's ranges still give valid TOML, written the way
// the reader understands it.
TEST(SettingsWriter, OutOfRangeValuesStayValidToml) {
  struct Case {
    std::function<void(Settings&)> change;
    std::string line;
  };
  // Named fields out of range are written as one of their names, never as a number. Ball below
  // range gives "original" and above gives "roteiro", while aspect_ratio 9 gives "auto". com_level
  // 9 stays a number. Hundredths keep their sign: camera_distance with two decimals, and
  // match_length with one, the last digit dropped (125 → 1.2, -5 → -0.0). Values the reader
  // clamps, such as port -1, are written as they are.
  const Case cases[] = {
      {[](Settings& s) { s.camera_distance = -5; }, "camera_distance = -0.05"},
      {[](Settings& s) { s.camera_distance = -175; }, "camera_distance = -1.75"},
      {[](Settings& s) { s.camera_distance = INT32_MIN; }, "camera_distance = -21474836.48"},
      {[](Settings& s) { s.camera_distance = INT32_MAX; }, "camera_distance = 21474836.47"},
      {[](Settings& s) { s.camera_distance = 7; }, "camera_distance = 0.07"},
      {[](Settings& s) { s.match_length = -150; }, "match_length = -1.5"},
      {[](Settings& s) { s.match_length = -5; }, "match_length = -0.0"},
      {[](Settings& s) { s.match_length = INT32_MIN; }, "match_length = -21474836.4"},
      {[](Settings& s) { s.match_length = 125; }, "match_length = 1.2"},
      {[](Settings& s) { s.ball = -3; }, "ball = \"original\""},
      {[](Settings& s) { s.ball = 99; }, "ball = \"roteiro\""},
      {[](Settings& s) { s.time_of_day = INT32_MIN; }, "time_of_day = \"clock\""},
      {[](Settings& s) { s.time_of_day = 4; }, "time_of_day = \"night\""},
      {[](Settings& s) { s.aspect_ratio = AspectRatio(9); }, "aspect_ratio = \"auto\""},
      {[](Settings& s) { s.window_mode = 5; }, "window_mode = \"borderless\""},
      {[](Settings& s) { s.antialiasing = 7; }, "antialiasing = \"ssaa\""},
      {[](Settings& s) { s.time_limits = 9; }, "time_limits = \"original\""},
      {[](Settings& s) { s.goal_replay = 2; }, "goal_replay = \"best\""},
      {[](Settings& s) { s.button_hints = 3; }, "button_hints = \"on\""},
      {[](Settings& s) { s.even_pacing = 3; }, "even_pacing = false"},
      {[](Settings& s) { s.com_level = INT32_MIN; }, "com_level = \"auto\""},
      {[](Settings& s) { s.com_level = 9; }, "com_level = 9"},
      {[](Settings& s) { s.window_width = INT32_MIN; }, "window_width = -2147483648"},
      {[](Settings& s) { s.internal_resolution = 4294967295u; }, "internal_resolution = 4294967295"},
      {[](Settings& s) { s.port = -1; }, "port = -1"},
  };
  for (const Case& c : cases) {
    Settings s;
    c.change(s);
    std::string text = settings_text(s, {true, true});
    // The line must stand between newlines, so text matching only part of a longer line does not
    // count.
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << c.line;
    Settings back;
    std::string error;
    // Only that the text parses is checked here. What such values read back as is covered by the
    // reader tests.
    EXPECT_TRUE(read_settings(text, "w", &back, &error)) << c.line << ": " << error;
  }
}

// A negative camera distance or match length reads back as the nearest value
// the game has, and nothing else in the file is lost.
TEST(SettingsWriter, NegativeHundredthsReadBackClamped) {
  Settings s = both_parts_record();
  s.camera_distance = -175;
  s.match_length = -300;
  Settings back;
  std::string error;
  ASSERT_TRUE(read_settings(settings_text(s, {true, true}), "w", &back, &error));
  EXPECT_EQ(error, "");
  Settings expected = both_parts_record();
  // Both -175 and -300 lie below each field's smallest value, 100, so both become 100. Every other
  // field must still equal the record's.
  expected.camera_distance = 100;
  expected.match_length = 100;
  EXPECT_TRUE(back == expected);
}

// Every record whose fields hold their own values reads back unchanged, also
// into a record that held other values before.
TEST(SettingsWriter, WriteThenReadGivesTheSameRecord) {
  // A fixed seed draws the same 3000 records on every run, so a failure repeats.
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 3000; ++i) {
    Settings s = settings_fields::random_settings(rng);
    // `into` starts from other random values, so a field the reader skipped would show as a
    // mismatch.
    Settings into = settings_fields::random_settings(rng);
    SettingsParts parts{true, true};
    std::string error = "stale";
    ASSERT_TRUE(read_settings(settings_text(s, parts), "p", &into, &error)) << i;
    ASSERT_EQ(error, "") << i;
    ASSERT_TRUE(into == s) << i << "\n" << settings_text(s, parts) << "---\n" << settings_text(into, parts);

    // Without the optional parts the fields they hold keep what they had.
    Settings partial = s;
    // The low two bits of i go through all four mixes of parts every four rounds; i = 2 leaves the
    // game part out and writes the link part.
    parts = {bool(i & 1), bool(i & 2)};
    // A fresh random record, written with just those parts, is read over a copy of s.
    ASSERT_TRUE(read_settings(settings_text(settings_fields::random_settings(rng), parts), "p", &partial, &error));
    for (const settings_fields::Field& f : settings_fields::all()) {
      // In this count the game part is the game section without free_play, the pause_ keys and
      // first_run_hint.
      bool game_part = f.section == "game" && f.key != "free_play" && f.key.rfind("pause_", 0) != 0 &&
                       f.key != "first_run_hint";
      // Only fields of a part left out of the text are checked, and they must keep s's values
      // rather than take the random record's.
      if ((game_part && !parts.game_part) || (f.section == "link" && !parts.link_part)) {
        ASSERT_EQ(f.get(partial), f.get(s)) << f.key;
      }
    }
  }
}

// The record each reader case starts from: defaults, with "kept" values that
// are not the first of their tables.
Settings reader_base() {
  Settings s;
  s.aspect_ratio = AspectRatio::Ratio16x10;
  s.antialiasing = 1;
  s.ball = 5;
  s.com_level = 2;
  s.time_of_day = 1;
  return s;
}

// Each row is a one-key file read over reader_base(), with the value the field must then hold and
// the message expected (empty for none). Booleans take true, false or any integer, nonzero meaning
// on, but not floats or strings. Integer fields clamp to their range and take floats with no
// fraction (1e3 → 1000). Fractions, nan, infinities and values outside 32 bits leave the field as
// it was: 2147483648 keeps 1280, while 2147483647 clamps to 16384.
TEST(SettingsReader, KeyByValue) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // TOML
    int64_t field;      // what the field holds afterwards
    const char* message;
  };
  // Fields the base holds, for "unchanged" rows.
  const int64_t W = 1280, H = 720;
  // Some fields snap to the nearest value they allow, with ties going down. Anisotropy goes to a
  // power of two (6 → 4, 12 → 8, 0 → 1). marker_size goes to 25, 50, 75 or 100 (62 → 50, 63 → 75).
  // match_length goes to 1, 1.5, 2 or 3 (2.5 → 2, 2.51 → 3). camera_distance goes to fives of
  // hundredths within 1 to 2 (1.33 → 135). Names must match exactly and in case; named fields
  // ignore bare integers. com_level out of range is reported rather than clamped.
  const Case cases[] = {
      {"video", "fullscreen", "true", 1, ""},
      {"video", "fullscreen", "2", 1, ""},
      {"video", "fullscreen", "-1", 1, ""},
      {"video", "fullscreen", "0", 0, ""},
      {"video", "fullscreen", "1.0", 0, ""},
      {"video", "fullscreen", "\"true\"", 0, ""},
      {"video", "fullscreen", "[true]", 0, ""},
      {"video", "window_mode", "\"fullscreen\"", 1, ""},
      {"video", "window_mode", "\"borderless\"", 0, ""},
      {"video", "window_mode", "\"Fullscreen\"", 0, "unknown window_mode \"Fullscreen\" (borderless or fullscreen)"},
      {"video", "window_mode", "1", 0, ""},
      {"video", "window_width", "100", 320, ""},
      {"video", "window_width", "1e3", 1000, ""},
      {"video", "window_width", "1.5", W, ""},
      {"video", "window_width", "\"1280\"", W, ""},
      {"video", "window_width", "99999", 16384, ""},
      {"video", "window_width", "true", 320, ""},
      {"video", "window_width", "2147483647", 16384, ""},
      {"video", "window_width", "2147483648", W, ""},
      {"video", "window_width", "-2147483649", W, ""},
      {"video", "window_width", "2147483647.0", 16384, ""},
      {"video", "window_width", "2147483648.0", W, ""},
      {"video", "window_width", "-2147483648.0", 320, ""},
      {"video", "window_width", "nan", W, ""},
      {"video", "window_width", "-inf", W, ""},
      {"video", "window_width", "1e300", W, ""},
      {"video", "window_height", "50", 240, ""},
      {"video", "window_height", "-9223372036854775808", H, ""},
      {"video", "aspect_ratio", "\"16:9\"", 2, ""},
      {"video", "aspect_ratio", "\"21:9\"", 4, ""},
      {"video", "aspect_ratio", "\"16:9 \"", 3, "unknown aspect_ratio \"16:9 \" (kept 16:10)"},
      {"video", "aspect_ratio", "\"AUTO\"", 3, "unknown aspect_ratio \"AUTO\" (kept 16:10)"},
      {"video", "aspect_ratio", "2", 3, ""},
      {"video", "internal_resolution", "-3", 0, ""},
      {"video", "internal_resolution", "12", 8, ""},
      {"video", "internal_resolution", "3.0", 3, ""},
      {"video", "auto_resolution_limit", "9", 8, ""},
      {"video", "auto_resolution_limit", "-1", 0, ""},
      {"video", "vsync", "false", 0, ""},
      {"video", "even_pacing", "2", 1, ""},
      {"video", "even_pacing", "\"auto\"", 2, ""},
      {"video", "even_pacing", "false", 0, ""},
      {"video", "even_pacing", "\"on\"", 2, "unknown even_pacing \"on\" (true, false or \"auto\")"},
      {"video", "even_pacing", "1.0", 2, ""},
      {"video", "match_refresh_rate", "0", 0, ""},
      {"video", "antialiasing", "\"off\"", 0, ""},
      {"video", "antialiasing", "\"ssaa\"", 1, ""},
      {"video", "antialiasing", "\"msaa\"", 1, "unknown antialiasing \"msaa\" (kept ssaa)"},
      {"video", "anisotropy", "0", 1, ""},
      {"video", "anisotropy", "100", 16, ""},
      {"video", "anisotropy", "6", 4, ""},
      {"video", "anisotropy", "3", 2, ""},
      {"video", "anisotropy", "12", 8, ""},
      {"video", "anisotropy", "16", 16, ""},
      {"video", "anisotropy", "-7", 1, ""},
      {"video", "anisotropy", "true", 1, ""},
      {"video", "anisotropy", "8.0", 8, ""},
      {"video", "anisotropy", "9223372036854775807", 1, ""},
      {"audio", "volume", "-5", 0, ""},
      {"audio", "volume", "250", 100, ""},
      {"audio", "volume", "50.0", 50, ""},
      {"audio", "volume", "false", 0, ""},
      {"game", "free_play", "true", 1, ""},
      {"game", "edited_data", "7", 1, ""},
      {"game", "camera_distance", "1.33", 135, ""},
      {"game", "camera_distance", "5", 200, ""},
      {"game", "camera_distance", "true", 100, ""},
      {"game", "camera_distance", "1.74", 175, ""},
      {"game", "camera_distance", "1.125", 115, ""},  // halves away from zero
      {"game", "camera_distance", "0.5", 100, ""},
      {"game", "camera_distance", "-1.5", 100, ""},
      {"game", "camera_distance", "1e308", 200, ""},
      {"game", "camera_distance", "-1e308", 100, ""},
      {"game", "camera_distance", "nan", 100, ""},
      {"game", "camera_distance", "+inf", 100, ""},
      {"game", "camera_distance", "9007199254740992", 200, ""},
      {"game", "camera_distance", "9007199254740993", 100, ""},
      {"game", "camera_distance", "-9223372036854775808", 100, ""},
      {"game", "camera_distance", "\"1.5\"", 100, ""},
      {"game", "time_limits", "\"off\"", 0, ""},
      {"game", "time_limits", "\"none\"", 1, "unknown time_limits \"none\" (original or off)"},
      {"game", "time_limits", "false", 1, ""},
      {"game", "match_length", "1.75", 150, ""},
      {"game", "match_length", "2.6", 300, ""},
      {"game", "match_length", "1.25", 100, ""},
      {"game", "match_length", "2.5", 200, ""},
      {"game", "match_length", "2.51", 300, ""},
      {"game", "match_length", "2", 200, ""},
      {"game", "match_length", "0", 100, ""},
      {"game", "match_length", "-3", 100, ""},
      {"game", "match_length", "1e308", 300, ""},
      {"game", "match_length", "-1e308", 100, ""},
      {"game", "match_length", "-inf", 100, ""},
      {"game", "match_length", "nan", 100, ""},
      {"game", "match_length", "false", 100, ""},
      {"game", "marker_size", "0", 25, ""},
      {"game", "marker_size", "62", 50, ""},
      {"game", "marker_size", "63", 75, ""},
      {"game", "marker_size", "87", 75, ""},
      {"game", "marker_size", "88", 100, ""},
      {"game", "marker_size", "9223372036854775807", 100, ""},
      {"game", "marker_size", "-9223372036854775808", 25, ""},
      {"game", "marker_size", "62.0", 50, ""},
      {"game", "marker_size", "62.5", 100, ""},
      {"game", "marker_size", "9.2e18", 100, ""},
      {"game", "marker_size", "-9.2e18", 25, ""},
      {"game", "marker_size", "9.3e18", 100, ""},    // beyond 64 bits: not an integer
      {"game", "marker_size", "-1e19", 100, ""},
      {"game", "marker_size", "true", 25, ""},
      {"game", "goal_replay", "\"best\"", 1, ""},
      {"game", "goal_replay", "\"worst\"", 0, "unknown goal_replay \"worst\" (original or best)"},
      {"game", "ball_trail", "false", 0, ""},
      {"game", "button_hints", "\"off\"", 0, ""},
      {"game", "button_hints", "false", 0, ""},
      {"game", "button_hints", "0", 0, ""},
      {"game", "button_hints", "\"yes\"", 1, "unknown button_hints \"yes\" (on or off)"},
      {"game", "button_hints", "0.0", 1, ""},
      {"game", "shirt_names", "true", 1, ""},
      {"game", "music_2005", "true", 1, ""},
      {"game", "com_level", "\"auto\"", -1, ""},
      {"game", "com_level", "-1", 2, "unknown com_level -1 (\"auto\" or 0 to 4)"},
      {"game", "com_level", "5", 2, "unknown com_level 5 (\"auto\" or 0 to 4)"},
      {"game", "com_level", "4.0", 4, ""},
      {"game", "com_level", "true", 1, ""},
      {"game", "com_level", "0", 0, ""},
      {"game", "com_level", "\"hard\"", 2, "unknown com_level \"hard\" (\"auto\" or 0 to 4)"},
      {"game", "com_level", "\"3\"", 2, "unknown com_level \"3\" (\"auto\" or 0 to 4)"},
      {"game", "com_level", "9223372036854775807", 2,
       "unknown com_level 9223372036854775807 (\"auto\" or 0 to 4)"},
      {"game", "com_level", "-9223372036854775808", 2,
       "unknown com_level -9223372036854775808 (\"auto\" or 0 to 4)"},
      {"game", "com_level", "-4.0e18", 2, "unknown com_level -4000000000000000000 (\"auto\" or 0 to 4)"},
      {"game", "com_level", "4.5", 2, ""},
      {"game", "com_level", "1e19", 2, ""},
      {"game", "com_level", "-inf", 2, ""},
      {"game", "time_of_day", "\"night\"", 3, ""},
      {"game", "time_of_day", "\"clock\"", 0, ""},
      {"game", "time_of_day", "\"noon\"", 1, "unknown time_of_day \"noon\" (clock, day, evening or night)"},
      {"game", "time_of_day", "2", 1, ""},
      {"game", "ball", "\"pelias2\"", 4, ""},
      {"game", "ball", "\"roteiro\"", 7, ""},
      {"game", "ball", "\"Roteiro\"", 5, "unknown ball \"Roteiro\" (kept pelias)"},
      {"game", "ball", "3", 5, ""},
      {"game", "pause_in_menu", "false", 0, ""},
      {"game", "pause_in_background", "true", 1, ""},
      {"game", "first_run_hint", "0", 0, ""},
      {"link", "cabinet", "9", 4, ""},
      {"link", "cabinet", "-1", 0, ""},
      {"link", "cabinet", "2", 2, ""},
      {"link", "lan", "1", 1, ""},
      {"link", "port", "80", 1024, ""},
      {"link", "port", "70000", 65495, ""},
      {"link", "port", "28600.0", 28600, ""},
      {"link", "port", "\"28600\"", 28500, ""},
  };
  for (const Case& c : cases) {
    const settings_fields::Field* f = settings_fields::find(c.key);
    ASSERT_NE(f, nullptr) << c.key;
    // The file holds only the row's section header and its one key line, such as "[game]" then
    // "ball = 3".
    std::string text = std::string("[") + c.section + "]\n" + c.key + " = " + c.value + "\n";
    Settings s = reader_base();
    std::string error = "stale";
    std::string where = std::string(c.key) + " = " + c.value;
    ASSERT_TRUE(read_settings(text, "t.toml", &s, &error)) << where << ": " << error;
    EXPECT_EQ(f->get(s), c.field) << where;
    // Messages carry the name given to read_settings and ": " in front, so a row's message is
    // expected as "t.toml: unknown …".
    EXPECT_EQ(error, *c.message ? std::string("t.toml: ") + c.message : std::string()) << where;
    // Nothing but the key's own field moves.
    Settings expected = reader_base();
    // The expected record differs from the base only through this field's own setter, so a change
    // to any other field fails the row.
    f->set(expected, c.field);
    EXPECT_TRUE(s == expected) << where;
  }
}

// A key counts only under its own section with exactly these lower-case names. Keys in another
// section, at the top level, under an array of tables, in a subtable, in other case or dotted into
// another section change nothing and give no message. Every text is valid TOML, so each read still
// succeeds.
TEST(SettingsReader, KeysOutsideTheirSectionAreIgnored) {
  const char* texts[] = {
      "[video]\nvolume = 5\n",
      "[Video]\nfullscreen = true\n",
      "volume = 5\nfullscreen = true\n",
      "video = 5\n",
      "[[video]]\nfullscreen = true\n",
      "[video.fullscreen]\nx = 1\n",
      "[link]\nball = \"f50\"\n",
      "[other]\nport = 80\n",
      "[game]\nFree_play = true\nvideo.fullscreen = true\n",
  };
  for (const char* text : texts) {
    Settings s = reader_base();
    std::string error = "stale";
    EXPECT_TRUE(read_settings(text, "t", &s, &error)) << text;
    EXPECT_EQ(error, "") << text;
    EXPECT_TRUE(s == reader_base()) << text;
  }
}

TEST(SettingsReader, KeptNamesAreThoseTheWriterWrites) {
  struct Case {
    int ball;
    const char* kept;
  };
  // The kept name comes from the same names the writer uses. A ball below range or at 0 reads as
  // "original", above range as "roteiro", and the field keeps its own value.
  for (const Case& c : std::vector<Case>{{-1, "original"}, {INT32_MIN, "original"}, {8, "roteiro"},
                                         {INT32_MAX, "roteiro"}, {0, "original"}}) {
    Settings s;
    s.ball = c.ball;
    std::string error;
    ASSERT_TRUE(read_settings("[game]\nball = \"beach\"\n", "t", &s, &error));
    EXPECT_EQ(error, std::string("t: unknown ball \"beach\" (kept ") + c.kept + ")") << c.ball;
    EXPECT_EQ(s.ball, c.ball);
  }
  Settings s;
  s.aspect_ratio = AspectRatio(11);
  s.antialiasing = 4;
  std::string error;
  ASSERT_TRUE(read_settings("[video]\naspect_ratio = \"wide\"\nantialiasing = \"fxaa\"\n", "t", &s, &error));
  // Two problems are joined with "; ", and only the first carries the file name. aspect_ratio 11
  // is named "auto" and antialiasing 4 "ssaa", as the writer names them.
  EXPECT_EQ(error, "t: unknown aspect_ratio \"wide\" (kept auto); unknown antialiasing \"fxaa\" (kept ssaa)");
}

// Fields marked always_clamped in the field table are pulled into range on every read, even from
// an empty file or one whose sections are not tables. The other wild values change only when their
// key is read.
TEST(SettingsReader, AlwaysClampedEvenWhenAbsent) {
  Settings wild;
  wild.window_width = 5;
  wild.window_height = 99999;
  wild.internal_resolution = 40;
  wild.auto_resolution_limit = 4294967295u;
  wild.volume = -3;
  wild.cabinet = 7;
  wild.port = INT32_MIN;
  // Snapped only when read: these stay as they are.
  wild.anisotropy = 3;
  wild.camera_distance = 7;
  wild.match_length = 123;
  wild.marker_size = 60;
  wild.com_level = 12;

  Settings clamped = wild;
  clamped.window_width = 320;
  clamped.window_height = 16384;
  clamped.internal_resolution = 8;
  // 4294967295 clamps to the top of the range, 8, not to the bottom.
  clamped.auto_resolution_limit = 8;
  clamped.volume = 0;
  clamped.cabinet = 4;
  clamped.port = 1024;

  // An empty file, sections that are not tables, and sections without the keys.
  for (const char* text : {"", "video = 1\naudio = \"x\"\nlink = []\n", "[video]\n[audio]\n[game]\n[link]\n"}) {
    Settings s = wild;
    std::string error = "stale";
    ASSERT_TRUE(read_settings(text, "t", &s, &error)) << text;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(s == clamped) << text << settings_text(s, {true, true});
  }
  // In-range values are left alone.
  Settings fine = both_parts_record();
  // A null error pointer is accepted, and a record already in range is left as it is.
  ASSERT_TRUE(read_settings("", "t", &fine, nullptr));
  EXPECT_TRUE(fine == both_parts_record());
}

TEST(SettingsReader, ProblemsJoinInReadingOrder) {
  // time_of_day is read before ball, whatever the file's order; good values
  // beside the bad ones are still taken.
  const char* text =
      "[game]\n"
      "ball = \"x\"\n"
      "time_of_day = \"y\"\n"
      "free_play = true\n"
      "[video]\n"
      "window_mode = \"full\"\n";
  Settings s;
  std::string error;
  ASSERT_TRUE(read_settings(text, "settings_gr4.toml", &s, &error));
  // Video problems come before game ones, and within the game section time_of_day comes before
  // ball.
  EXPECT_EQ(error,
            "settings_gr4.toml: unknown window_mode \"full\" (borderless or fullscreen); "
            "unknown time_of_day \"y\" (clock, day, evening or night); "
            "unknown ball \"x\" (kept original)");
  EXPECT_TRUE(s.free_play);

  // Without an error string the read still happens.
  Settings t;
  // With no error string the same values are still taken.
  ASSERT_TRUE(read_settings(text, "x", &t, nullptr));
  EXPECT_TRUE(t == s);
}

// Each text fails to parse: a doubled "=", a repeated key or table, an unclosed string or header,
// an integer too large for 64 bits, and the byte in the last row. The read returns false, leaves
// every field as it was, and starts its message with the name and "line N: ", N being the line the
// row gives.
TEST(SettingsReader, SyntaxErrorLeavesTheRecordAsItWas) {
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"[video]\nfullscreen = true\nwindow_width = = 5\n", 3},
      {"[audio]\nvolume = 5\nvolume = 6\n", 3},
      {"[game]\nball = \"f50\ncabinet = 1\n", 2},
      {"[video]\nvsync = false\n[link\n", 3},
      {"[link]\nport = 99999999999999999999\n", 2},
      {"[video]\nfullscreen = true\n[video]\n", 3},
      {std::string("[game]\nball = \"a\xff\"\n"), 2},
  };
  for (const Case& c : cases) {
    Settings s = both_parts_record();
    std::string error;
    EXPECT_FALSE(read_settings(c.text, "src.toml", &s, &error)) << c.text;
    EXPECT_TRUE(s == both_parts_record()) << c.text;
    // Only this prefix is fixed; the parser's own description follows and must not be empty.
    std::string start = "src.toml: line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.substr(0, start.size()), start) << error;
    EXPECT_GT(error.size(), start.size()) << error;
    // The same must hold without an error string.
    EXPECT_FALSE(read_settings(c.text, "src.toml", &s, nullptr));
    EXPECT_TRUE(s == both_parts_record());
  }
}

// The folder name checks that paths pass through os::utf8_path whole. The saved bytes must equal
// the golden file and load back to the record, and a save with default parts writes the launcher
// file. A missing file loads as success with nothing changed. A broken file fails with its path
// and line and keeps the record.
TEST(SettingsFile, SaveThenLoad) {
  testing_support::TempDir dir;
  // A folder name outside ASCII, as a user folder may have.
  std::string folder = os::utf8(dir.path()) + "/r\xc3\xa9glages";
  ASSERT_TRUE(std::filesystem::create_directory(os::utf8_path(folder)));
  std::string path = folder + "/settings_gr4.toml";

  std::string error = "stale";
  ASSERT_TRUE(save_settings(path, both_parts_record(), &error, {true, true})) << error;
  EXPECT_EQ(read_file(os::utf8_path(path)), golden("both_parts.toml"));
  Settings loaded;
  error = "stale";
  ASSERT_TRUE(load_settings(path, &loaded, &error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(loaded == both_parts_record());

  // The launcher's own save leaves the link out.
  ASSERT_TRUE(save_settings(path, Settings{}, &error));
  EXPECT_EQ(read_file(os::utf8_path(path)), golden("launcher_defaults.toml"));

  // No file is no error and changes nothing.
  Settings kept = both_parts_record();
  error = "stale";
  EXPECT_TRUE(load_settings(folder + "/missing.toml", &kept, &error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(kept == both_parts_record());

  // A broken file names itself and its line.
  ASSERT_TRUE(testing_support::write_file(os::utf8_path(path), "[video]\nfullscreen = yes\n"));
  EXPECT_FALSE(load_settings(path, &kept, &error));
  EXPECT_EQ(error.rfind(path + ": line 2: ", 0), 0u) << error;
  EXPECT_TRUE(kept == both_parts_record());

  // Problems name the file too.
  ASSERT_TRUE(testing_support::write_file(os::utf8_path(path), "[game]\nball = \"x\"\n"));
  EXPECT_TRUE(load_settings(path, &kept, &error));
  // `kept` still holds ball 7 from both_parts_record, so the message names roteiro.
  EXPECT_EQ(error, path + ": unknown ball \"x\" (kept roteiro)");

  // Below a file there is no folder to write into.
  error.clear();
  // The path uses the settings file as if it were a folder, so nothing can be created there.
  EXPECT_FALSE(save_settings(path + "/settings_gr4.toml", Settings{}, &error));
  EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
}

// For each kind of entry that is not a regular file, loading must return without waiting for a
// writer. It must fail with exactly "cannot read " and the path, keep the record, and leave the
// entry as it was before.
TEST(SettingsFile, WhatIsNoRegularFileCannotBeRead) {
  for (testing_support::NotAFile kind : testing_support::not_a_file_kinds()) {
    SCOPED_TRACE(testing_support::name_of(kind));
    testing_support::TempDir dir;
    const std::filesystem::path place = dir / "settings_gr4.toml";
    ASSERT_TRUE(testing_support::make_not_a_file(kind, place));
    const std::string before = testing_support::state_of(place), path = os::utf8(place);
    Settings kept = both_parts_record();
    std::string error = "stale";
    bool ok = true;
    EXPECT_TRUE(testing_support::returns_without_a_writer([&] { ok = load_settings(path, &kept, &error); }, {place}))
        << "the read waited for a writer";
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot read " + path);
    EXPECT_TRUE(kept == both_parts_record());
    EXPECT_EQ(testing_support::state_of(place), before);
  }
}

// The argument is KEY or SECTION.KEY, "=", and a value, with spaces and tabs trimmed around each.
// A value that is not TOML becomes a string, so "abc" for window_width is ignored the same way a
// string in a file is, and "#" starts a comment. Unknown names and a bad com_level fail here,
// whereas the file reader only reports them. Clamping is the same as in the file, so port=80 gives
// 1024.
TEST(SetSetting, OneKeyFromTheCommandLine) {
  struct Case {
    std::string argument;
    std::function<void(Settings&)> change;  // null: the call fails and changes nothing
    std::string error;                      // after "--set " and the argument
  };
  // The message when the key, the "=" or the value is missing.
  const std::string usage = ": give KEY=VALUE, KEY a setting of the settings file";
  const Case cases[] = {
      {"window_mode=fullscreen", [](Settings& s) { s.window_mode = 1; }, ""},
      {"video.vsync = false", [](Settings& s) { s.vsync = false; }, ""},
      {"\tvolume\t=\t7 ", [](Settings& s) { s.volume = 7; }, ""},
      {"audio.volume=50", [](Settings& s) { s.volume = 50; }, ""},
      {"port=80", [](Settings& s) { s.port = 1024; }, ""},
      {"link.lan=true", [](Settings& s) { s.lan = true; }, ""},
      {"window_width=abc", [](Settings&) {}, ""},
      {"window_width=1e3", [](Settings& s) { s.window_width = 1000; }, ""},
      {"volume=5=6", [](Settings&) {}, ""},  // the string "5=6": not a number
      {"game.ball=fevernova", [](Settings& s) { s.ball = 6; }, ""},
      {"ball=\"pelias\"", [](Settings& s) { s.ball = 5; }, ""},
      {"aspect_ratio=16:9", [](Settings& s) { s.aspect_ratio = AspectRatio::Ratio16x9; }, ""},
      {"camera_distance=1.5", [](Settings& s) { s.camera_distance = 150; }, ""},
      {"com_level=auto", [](Settings& s) { s.com_level = -1; }, ""},
      {"even_pacing=auto", [](Settings& s) { s.even_pacing = 2; }, ""},
      {"fullscreen=1 # on", [](Settings& s) { s.fullscreen = true; }, ""},
      // A value never brings other keys or sections along: it becomes a string.
      {"vsync=false\n[link]\nport=2000", [](Settings&) {}, ""},
      {"volume=5\nfree_play=true", [](Settings&) {}, ""},
      {"volume={free_play=true}", [](Settings&) {}, ""},
      {"volume", nullptr, usage},
      {"volume=", nullptr, usage},
      {"volume= \t", nullptr, usage},
      {"=5", nullptr, usage},
      {"", nullptr, usage},
      {"audio.vsync=false", nullptr, ": there is no setting audio.vsync"},
      {"video.volume=5", nullptr, ": there is no setting video.volume"},
      {"nosuch=1", nullptr, ": there is no setting nosuch"},
      {"Vsync=false", nullptr, ": there is no setting Vsync"},
      {"Video.vsync=false", nullptr, ": there is no setting Video.vsync"},
      {".vsync=false", nullptr, ": there is no setting .vsync"},
      {"video.=1", nullptr, ": there is no setting video."},
      {"video.vsync.x=1", nullptr, ": there is no setting video.vsync.x"},
      {"window_mode=full", nullptr, ": unknown window_mode \"full\" (borderless or fullscreen)"},
      {"com_level=-1", nullptr, ": unknown com_level -1 (\"auto\" or 0 to 4)"},
      // Quoting escapes quotes and backslashes and leaves control bytes out.
      {"ball=a\"b\\c\x01" "d", nullptr, ": unknown ball \"a\"b\\cd\" (kept f50)"},
  };
  for (const Case& c : cases) {
    Settings base;
    // ball 2 and com_level 3 differ from the defaults, so a kept-value message names them; ball 2
    // shows as f50.
    base.ball = 2;
    base.com_level = 3;
    Settings s = base;
    std::string error = "stale";
    bool ok = set_setting(c.argument, &s, &error);
    Settings expected = base;
    if (c.change) c.change(expected);
    // A row succeeds exactly when it has a change function, even one that changes nothing.
    EXPECT_EQ(ok, bool(c.change)) << c.argument << ": " << error;
    EXPECT_EQ(error, c.change ? std::string() : "--set " + c.argument + c.error) << c.argument;
    EXPECT_TRUE(s == expected) << c.argument << "\n" << settings_text(s, {true, true});
  }
}

TEST(SetSetting, ReaderErrorsComeBackWhole) {
  // A value that makes the one-line file unreadable: the record stays.
  Settings s;
  std::string error;
  EXPECT_FALSE(set_setting("ball=\xff", &s, &error));
  EXPECT_EQ(error.rfind("--set ball=\xff: line 2: ", 0), 0u) << error;
  EXPECT_TRUE(s == Settings{});
}

}  // namespace
}  // namespace app
