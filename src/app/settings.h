// The game settings record that the launcher edits and the game reads, its two
// presets, the value tables of the game's choices, and two small calculations
// the game library makes from the record. Plain data and pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace app {

enum class AspectRatio : uint8_t { Auto = 0, Ratio4x3 = 1, Ratio16x9 = 2, Ratio16x10 = 3, Ratio21x9 = 4 };

struct AspectInfo {
  AspectRatio id;
  std::string_view name;
  double ratio;  // 0 for auto: the window's shape
};

// 21:9 is the shape of 2560x1080, not 21/9.
inline constexpr std::array<AspectInfo, 5> kAspects{{
    {AspectRatio::Auto, "auto", 0.0},
    {AspectRatio::Ratio4x3, "4:3", 4.0 / 3.0},
    {AspectRatio::Ratio16x9, "16:9", 16.0 / 9.0},
    {AspectRatio::Ratio16x10, "16:10", 1.6},
    {AspectRatio::Ratio21x9, "21:9", 64.0 / 27.0},
}};

inline constexpr std::array<std::string_view, 4> kTimesOfDay{"clock", "day", "evening", "night"};
inline constexpr std::array<std::string_view, 8> kBalls{"original", "teamgeist", "f50",       "telstar",
                                                        "pelias2",  "pelias",    "fevernova", "roteiro"};
inline constexpr std::array<int, 4> kMatchLengths{100, 150, 200, 300};
inline constexpr std::array<int, 4> kMarkerSizes{100, 75, 50, 25};

// One field per key of the settings file, in the file's key order. The record
// checks nothing: the file reader and whoever else writes it keep the ranges.
struct Settings {
  // [video]
  bool fullscreen = false;
  uint8_t window_mode = 0;  // 0 borderless, 1 fullscreen
  int window_width = 1280;   // 320 to 16384
  int window_height = 720;   // 240 to 16384
  AspectRatio aspect_ratio = AspectRatio::Auto;
  unsigned internal_resolution = 0;    // 0 (the window's size) to 8
  unsigned auto_resolution_limit = 0;  // 0 (no limit) to 8
  bool vsync = true;
  uint8_t even_pacing = 2;  // 0 false, 1 true, 2 auto
  bool match_refresh_rate = true;
  uint8_t antialiasing = 0;  // 0 off, 1 ssaa
  unsigned anisotropy = 1;   // 1, 2, 4, 8, 16
  // [audio]
  int volume = 100;  // percent
  // [game]
  bool free_play = false;
  bool edited_data = false;
  int camera_distance = 100;  // hundredths, 100 to 200 in steps of 5
  int ball = 0;               // index into kBalls
  uint8_t time_limits = 1;    // 0 off, 1 original
  int match_length = 100;     // hundredths: one of kMatchLengths
  int time_of_day = 0;        // index into kTimesOfDay
  int marker_size = 100;      // percent: one of kMarkerSizes
  uint8_t goal_replay = 0;    // 0 original, 1 best
  bool ball_trail = true;
  uint8_t button_hints = 1;  // 0 off, 1 on
  bool shirt_names = false;
  bool music_2005 = false;
  int com_level = -1;  // -1 auto, else 0 to 4
  bool pause_in_menu = true;
  bool pause_in_background = false;
  bool first_run_hint = true;
  // [link]
  int cabinet = 0;  // 0 keeps the game's own, else 1 to 4
  bool lan = false;
  int port = 28500;  // 1024 to 65495, the first of 40

  bool operator==(const Settings&) const = default;
};

// The optional parts of the written settings file.
struct SettingsParts {
  bool game_part = true;   // the game-specific keys of [game], edited_data to com_level
  bool link_part = false;  // the [link] section
};

enum class Preset : uint8_t { Recommended = 0, Original = 1, Custom = 2 };

// A preset's values: the first eighteen are its settings proper, the last two
// only set the screen when it is applied.
struct PresetValues {
  AspectRatio aspect_ratio;
  unsigned internal_resolution;
  unsigned anisotropy;
  uint8_t antialiasing;
  bool free_play;
  uint8_t time_limits;
  bool edited_data;
  int ball;
  int camera_distance;
  int match_length;
  int time_of_day;
  int marker_size;
  uint8_t goal_replay;
  bool ball_trail;
  uint8_t button_hints;
  bool shirt_names;
  bool music_2005;
  int com_level;
  uint8_t window_mode;
  bool fullscreen;
};

inline constexpr PresetValues kRecommended{AspectRatio::Auto, 0, 16, 0, true, 0, true, 0, 175, 200,
                                           0, 50, 1, true, 0, true, false, -1, 1, true};
inline constexpr PresetValues kOriginal{AspectRatio::Ratio4x3, 1, 1, 0, false, 1, false, 0, 100, 100,
                                        0, 100, 0, true, 1, false, false, -1, 0, false};

// Writes the preset's settings and screen into the record; Custom (or any
// other value) changes nothing.
void apply_preset(Preset preset, Settings* settings);

// The preset whose eighteen settings the record holds, else Custom.
Preset preset_of(const Settings& settings);

// The name of kAspects; "auto" for any value above the table.
std::string_view aspect_name(AspectRatio aspect);

// Takes exactly one of the five names (case-sensitive); otherwise false and
// the value stays.
bool parse_aspect(std::string_view text, AspectRatio* aspect);

// The extra width on each side of the game's 4:3 picture, in units of a
// 640x480 picture.
int widescreen_side(AspectRatio aspect, int width, int height);

// The factor of the game's internal resolution, 1 to 8.
unsigned internal_scale(unsigned setting, int height, bool supersampling, unsigned limit);

}  // namespace app
