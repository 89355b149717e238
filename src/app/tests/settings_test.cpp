/*
 * Tests for presets, aspect ratio names and parsing, and the two game-side sizing helpers.
 * unusual() builds a record that differs from the defaults and from both presets, so applying a
 * preset to it and comparing whole records with == shows exactly which fields that preset writes.
 * preset_of is checked against apply_preset's output, and each of the eighteen preset fields is
 * flipped on its own to confirm that recognition depends on it. widescreen_side and internal_scale
 * are checked against tables of expected numbers, including zero, negative and near-overflow
 * inputs.
 */
#include "app/settings.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// A record whose every field differs from the defaults and from both presets.
Settings unusual() {
  // The preset tests compare whole records, so a field left at its default here could hide a
  // preset writing that same default.
  Settings s;
  s.fullscreen = false;
  s.window_mode = 1;
  s.window_width = 1600;
  s.window_height = 900;
  s.aspect_ratio = AspectRatio::Ratio16x10;
  s.internal_resolution = 3;
  s.auto_resolution_limit = 5;
  s.vsync = false;
  s.even_pacing = 1;
  s.match_refresh_rate = false;
  s.antialiasing = 1;
  s.anisotropy = 4;
  s.volume = 35;
  s.free_play = false;
  s.edited_data = false;
  s.camera_distance = 140;
  s.ball = 6;
  s.time_limits = 1;
  s.match_length = 150;
  s.time_of_day = 2;
  s.marker_size = 75;
  s.goal_replay = 0;
  s.ball_trail = false;
  s.button_hints = 1;
  s.shirt_names = false;
  s.music_2005 = true;
  s.com_level = 3;
  s.pause_in_menu = false;
  s.pause_in_background = true;
  s.first_run_hint = false;
  s.cabinet = 2;
  s.lan = true;
  s.port = 30000;
  return s;
}

TEST(Presets, FreshRecordIsCustomAndOriginalDiffersOnlyInPicture) {
  Settings fresh;
  EXPECT_EQ(preset_of(fresh), Preset::Custom);

  Settings s;
  // The expected record differs from a fresh one in only two fields, so every other field Original
  // writes must equal its default.
  apply_preset(Preset::Original, &s);
  Settings expected;
  expected.aspect_ratio = AspectRatio::Ratio4x3;
  expected.internal_resolution = 1;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(preset_of(s), Preset::Original);
}

// Recommended writes its eighteen fields and forces fullscreen on with window_mode 1, while window
// size, vsync, volume, port and the other unusual values survive.
TEST(Presets, RecommendedWritesItsFieldsAndTheScreenOnly) {
  Settings s = unusual();
  apply_preset(Preset::Recommended, &s);
  EXPECT_EQ(preset_of(s), Preset::Recommended);

  Settings expected = unusual();
  expected.aspect_ratio = AspectRatio::Auto;
  expected.internal_resolution = 0;
  expected.anisotropy = 16;
  expected.antialiasing = 0;
  expected.free_play = true;
  expected.time_limits = 0;
  expected.edited_data = true;
  expected.ball = 0;
  expected.camera_distance = 175;
  expected.match_length = 200;
  expected.time_of_day = 0;
  expected.marker_size = 50;
  expected.goal_replay = 1;
  expected.ball_trail = true;
  expected.button_hints = 0;
  expected.shirt_names = true;
  expected.music_2005 = false;
  expected.com_level = -1;
  expected.fullscreen = true;
  expected.window_mode = 1;
  EXPECT_EQ(s, expected);

  // A window_mode of 0 is raised to 1 as well, so the preset always leaves the screen fullscreen
  // with mode 1.
  Settings windowed = unusual();
  windowed.window_mode = 0;
  apply_preset(Preset::Recommended, &windowed);
  EXPECT_TRUE(windowed.fullscreen);
  EXPECT_EQ(windowed.window_mode, 1);
}

// Original turns fullscreen off but keeps window_mode, window width and port as the caller had
// them.
TEST(Presets, OriginalLeavesFullScreenButKeepsTheWindowMode) {
  Settings s = unusual();
  s.fullscreen = true;
  s.window_mode = 1;
  apply_preset(Preset::Original, &s);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.window_mode, 1);
  EXPECT_EQ(preset_of(s), Preset::Original);
  EXPECT_EQ(s.window_width, 1600);
  EXPECT_EQ(s.port, 30000);
}

TEST(Presets, CustomAndUnknownValuesChangeNothing) {
  // Custom and the out-of-range values 3 and 255 leave the record exactly as it was.
  for (Preset p : {Preset::Custom, Preset(3), Preset(255)}) {
    Settings s = unusual();
    apply_preset(p, &s);
    EXPECT_EQ(s, unusual()) << int(p);
  }
  // A null record must be accepted without touching anything.
  apply_preset(Preset::Recommended, nullptr);  // no record: nothing to do
}

TEST(Presets, RecognitionLooksAtExactlyTheEighteenSettings) {
  Settings base;
  apply_preset(Preset::Recommended, &base);

  // Outside the preset: the screen and everything else may differ.
  Settings other = unusual();
  // Fullscreen and window_mode are changed after the preset, and it is still recognised, so
  // preset_of ignores them.
  apply_preset(Preset::Recommended, &other);
  other.fullscreen = false;
  other.window_mode = 0;
  EXPECT_EQ(preset_of(other), Preset::Recommended);

  // Each of the eighteen breaks the match on its own.
  std::vector<std::pair<std::string, std::function<void(Settings&)>>> changes = {
      {"aspect_ratio", [](Settings& s) { s.aspect_ratio = AspectRatio::Ratio16x9; }},
      {"internal_resolution", [](Settings& s) { s.internal_resolution = 2; }},
      {"anisotropy", [](Settings& s) { s.anisotropy = 8; }},
      {"antialiasing", [](Settings& s) { s.antialiasing = 1; }},
      {"free_play", [](Settings& s) { s.free_play = false; }},
      {"time_limits", [](Settings& s) { s.time_limits = 1; }},
      {"edited_data", [](Settings& s) { s.edited_data = false; }},
      {"ball", [](Settings& s) { s.ball = 1; }},
      {"camera_distance", [](Settings& s) { s.camera_distance = 180; }},
      {"match_length", [](Settings& s) { s.match_length = 300; }},
      {"time_of_day", [](Settings& s) { s.time_of_day = 3; }},
      {"marker_size", [](Settings& s) { s.marker_size = 25; }},
      {"goal_replay", [](Settings& s) { s.goal_replay = 0; }},
      {"ball_trail", [](Settings& s) { s.ball_trail = false; }},
      {"button_hints", [](Settings& s) { s.button_hints = 1; }},
      {"shirt_names", [](Settings& s) { s.shirt_names = false; }},
      {"music_2005", [](Settings& s) { s.music_2005 = true; }},
      {"com_level", [](Settings& s) { s.com_level = 0; }},
  };
  // Starting from an exact Recommended record, each single change must make preset_of report
  // Custom.
  for (const auto& [name, change] : changes) {
    Settings s = base;
    change(s);
    EXPECT_EQ(preset_of(s), Preset::Custom) << name;
    // The same change away from Original is caught too.
    Settings o;
    apply_preset(Preset::Original, &o);
    Settings before = o;
    change(o);
    // A change that sets the value Original already holds leaves the record equal, so it cannot
    // break the match and is skipped.
    if (!(o == before)) {
      EXPECT_EQ(preset_of(o), Preset::Custom) << name;
    }
  }
}

TEST(Aspects, NamesAndParsing) {
  const std::vector<std::pair<AspectRatio, std::string>> names = {
      {AspectRatio::Auto, "auto"},    {AspectRatio::Ratio4x3, "4:3"},    {AspectRatio::Ratio16x9, "16:9"},
      {AspectRatio::Ratio16x10, "16:10"}, {AspectRatio::Ratio21x9, "21:9"}, {AspectRatio(5), "auto"},
      {AspectRatio(7), "auto"},       {AspectRatio(255), "auto"},
  };
  // The five known ids have their own names, and 5, 7 and 255 fall back to "auto".
  for (const auto& [id, name] : names) EXPECT_EQ(aspect_name(id), name) << int(id);

  // Parsing each kAspects name must give the id equal to its index, so the table order has to
  // follow the enum; the 200 sentinel proves the output is written.
  for (size_t i = 0; i < kAspects.size(); ++i) {
    AspectRatio a = AspectRatio(200);
    EXPECT_TRUE(parse_aspect(kAspects[i].name, &a));
    EXPECT_EQ(a, AspectRatio(i));
  }
  // Matching is exact: case, surrounding whitespace, a trailing newline and other separators all
  // fail, and the output keeps its old value on failure.
  for (const char* bad : {"16:9 ", " 16:9", "AUTO", "Auto", "", "4/3", "21:9\n", "16:1"}) {
    AspectRatio a = AspectRatio::Ratio16x10;
    EXPECT_FALSE(parse_aspect(bad, &a)) << bad;
    EXPECT_EQ(a, AspectRatio::Ratio16x10) << bad;
  }
}

TEST(GameSide, WidescreenSide) {
  struct Case {
    AspectRatio aspect;
    int width, height, side;
  };
  // The expected sides fit half the extra width of a 480-high picture over 640, e.g. 16:9 gives
  // 480*16/9 = 853.3 and (853.3 - 640) / 2 = 106.7, which becomes 107. Auto takes its shape from
  // the window, capped at 32:9 (533), and it gives 0 for empty, negative or no-wider-than-4:3
  // windows: 1344x1000 gives (645.1 - 640) / 2 = 2.56, which becomes 3.
  const Case cases[] = {
      {AspectRatio::Ratio16x9, 0, 0, 107},
      {AspectRatio::Ratio16x10, 0, 0, 64},
      {AspectRatio::Ratio21x9, 0, 0, 249},
      {AspectRatio::Ratio4x3, 1920, 1080, 0},  // fixed 4:3 ignores the window
      {AspectRatio::Ratio16x9, 640, 480, 107},  // fixed shapes ignore it too
      {AspectRatio::Auto, 5120, 1440, 533},     // 32:9, the cap
      {AspectRatio::Auto, 10000, 100, 533},     // wider still: capped
      {AspectRatio::Auto, 1350, 1000, 4},
      {AspectRatio::Auto, 1920, 1080, 107},
      {AspectRatio::Auto, 1920, 0, 0},
      {AspectRatio::Auto, 0, 1080, 0},
      {AspectRatio::Auto, -5, -5, 0},
      {AspectRatio::Auto, 1000, 1000, 0},  // narrower than 4:3
      {AspectRatio::Auto, 1343, 1000, 0},  // within 0.01 of 4:3
      {AspectRatio::Auto, 1344, 1000, 3},  // just beyond it
      {AspectRatio(5), 1920, 1080, 0},
      {AspectRatio(200), 1920, 1080, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(widescreen_side(c.aspect, c.width, c.height), c.side)
        << int(c.aspect) << " " << c.width << "x" << c.height;
}

TEST(GameSide, InternalScale) {
  struct Case {
    unsigned setting;
    int height;
    bool ssaa;
    unsigned limit, scale;
  };
  // With setting 0 the scale is ceil(height / 480), capped by the limit (0 acting as 1), then
  // doubled for SSAA and capped at 8. For example, 1080 gives 3, or 6 with SSAA, and 2160 with
  // SSAA gives 10, capped to 8. A nonzero setting is used as given, up to 8, and height, SSAA and
  // limit are ignored.
  const Case cases[] = {
      {0, 1080, false, 8, 3},   {0, 1080, true, 8, 6},  {0, 2160, true, 8, 8},   {0, 1080, false, 0, 1},
      {12, 1080, false, 8, 8},  {0, 0, false, 8, 1},    {0, -100, true, 8, 1},   {0, 480, false, 8, 1},
      {0, 481, false, 8, 2},    {0, 1, true, 8, 2},     {0, 1080, false, 2, 2},  {0, 1080, true, 2, 4},
      {0, 1080, true, 0, 2},    {5, 0, true, 0, 5},     {8, 1080, true, 1, 8},   {0, 4320, false, 100, 8},
      {0, 2147483647, false, 4294967295u, 8},  // near the top of int: no overflow
      {0, 2147483647, true, 3, 6},
      {4294967295u, 720, false, 8, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(internal_scale(c.setting, c.height, c.ssaa, c.limit), c.scale)
        << c.setting << " " << c.height << " " << c.ssaa << " " << c.limit;
}

}  // namespace
}  // namespace app
