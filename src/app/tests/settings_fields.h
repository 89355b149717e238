// Every field of the settings record by its file key, with the values it may
// hold, for the tests that go over all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/settings.h"

namespace settings_fields {

// One settings field for table-driven tests: its file section and key, getter and setter that pass
// values through int64_t, and its allowed values as a closed range or an explicit list.
struct Field {
  std::string section;
  std::string key;
  std::function<int64_t(const app::Settings&)> get;
  std::function<void(app::Settings&, int64_t)> set;
  int64_t lo = 0, hi = 0;      // the range, when `only` is empty
  std::vector<int64_t> only;   // else exactly these values
  bool always_clamped = false;  // clamped by every read, present or not

  // With a list, only membership counts. Anisotropy accepts 8 but not 6, and its lo and hi of 0
  // are never looked at.
  bool valid(int64_t v) const {
    if (only.empty()) return v >= lo && v <= hi;
    for (int64_t o : only)
      if (o == v) return true;
    return false;
  }
  // Draws uniformly from [lo, hi] inclusive, or picks one list entry uniformly. The list is known
  // to be non-empty in that branch.
  int64_t random(std::mt19937_64& rng) const {
    if (only.empty()) return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    return only[std::uniform_int_distribution<size_t>(0, only.size() - 1)(rng)];
  }
};

// Expands to the section, the member name as the key, and two lambdas, which fill Field's first
// four members. The values after it in each entry land on lo, hi, only and always_clamped in that
// order. The setter casts back through decltype, so bool, enum and unsigned members each get their
// own type.
#define KW_FIELD(sec, name)                                                  \
  sec, #name, [](const app::Settings& s) { return int64_t(s.name); },        \
      [](app::Settings& s, int64_t v) { s.name = decltype(app::Settings::name)(v); }

// Gives lo, lo+step, … up to hi; steps(100, 200, 5) is the 21 values 100 to 200. `step` must be
// positive for the loop to end.
inline std::vector<int64_t> steps(int64_t lo, int64_t hi, int64_t step) {
  std::vector<int64_t> v;
  for (int64_t x = lo; x <= hi; x += step) v.push_back(x);
  return v;
}

// Built once on the first call and returned by reference, so pointers from find() stay valid for
// the whole run.
inline const std::vector<Field>& all() {
  static const std::vector<Field> fields = {
      {KW_FIELD("video", fullscreen), 0, 1, {}},
      {KW_FIELD("video", window_mode), 0, 1, {}},
      {KW_FIELD("video", window_width), 320, 16384, {}, true},
      {KW_FIELD("video", window_height), 240, 16384, {}, true},
      {KW_FIELD("video", aspect_ratio), 0, 4, {}},
      {KW_FIELD("video", internal_resolution), 0, 8, {}, true},
      {KW_FIELD("video", auto_resolution_limit), 0, 8, {}, true},
      {KW_FIELD("video", vsync), 0, 1, {}},
      {KW_FIELD("video", even_pacing), 0, 2, {}},
      {KW_FIELD("video", match_refresh_rate), 0, 1, {}},
      {KW_FIELD("video", antialiasing), 0, 1, {}},
      {KW_FIELD("video", anisotropy), 0, 0, {1, 2, 4, 8, 16}},
      {KW_FIELD("audio", volume), 0, 100, {}, true},
      {KW_FIELD("game", free_play), 0, 1, {}},
      {KW_FIELD("game", edited_data), 0, 1, {}},
      {KW_FIELD("game", camera_distance), 0, 0, steps(100, 200, 5)},
      {KW_FIELD("game", ball), 0, 7, {}},
      {KW_FIELD("game", time_limits), 0, 1, {}},
      {KW_FIELD("game", match_length), 0, 0, {100, 150, 200, 300}},
      {KW_FIELD("game", time_of_day), 0, 3, {}},
      {KW_FIELD("game", marker_size), 0, 0, {100, 75, 50, 25}},
      {KW_FIELD("game", goal_replay), 0, 1, {}},
      {KW_FIELD("game", ball_trail), 0, 1, {}},
      {KW_FIELD("game", button_hints), 0, 1, {}},
      {KW_FIELD("game", shirt_names), 0, 1, {}},
      {KW_FIELD("game", music_2005), 0, 1, {}},
      {KW_FIELD("game", com_level), -1, 4, {}},
      {KW_FIELD("game", pause_in_menu), 0, 1, {}},
      {KW_FIELD("game", pause_in_background), 0, 1, {}},
      {KW_FIELD("game", first_run_hint), 0, 1, {}},
      {KW_FIELD("link", cabinet), 0, 4, {}, true},
      {KW_FIELD("link", lan), 0, 1, {}},
      {KW_FIELD("link", port), 1024, 65495, {}, true},
  };
  return fields;
}

#undef KW_FIELD

// Matches on the key alone, so a section is never checked here. Returns null for an unknown key.
inline const Field* find(const std::string& key) {
  for (const Field& f : all())
    if (f.key == key) return &f;
  return nullptr;
}

// A record whose every field holds one of its own values, picked at random.
inline app::Settings random_settings(std::mt19937_64& rng) {
  app::Settings s;
  for (const Field& f : all()) f.set(s, f.random(rng));
  return s;
}

// The fields that hold a value outside their own, as "key=value" words.
inline std::string invalid_fields(const app::Settings& s) {
  std::string out;
  for (const Field& f : all())
    if (!f.valid(f.get(s))) out += " " + f.key + "=" + std::to_string(f.get(s));
  return out;
}

}  // namespace settings_fields
