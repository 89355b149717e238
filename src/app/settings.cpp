/*
 * Applies and recognises the two presets and works out the aspect-ratio and resolution figures
 * from a Settings record. One field walker pairs the eighteen preset fields with the record's
 * fields. Applying a preset copies through it and recognising one compares through it, so the two
 * cannot disagree on which fields count. The two screen fields are handled apart, after the walk.
 */
#include "app/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace app {

namespace {

// Applies f to each of the eighteen settings fields of a preset and the
// record's field of the same name.
template <typename S, typename F>
void for_preset_fields(const PresetValues& p, S& s, F&& f) {
  f(p.aspect_ratio, s.aspect_ratio);
  f(p.internal_resolution, s.internal_resolution);
  f(p.anisotropy, s.anisotropy);
  f(p.antialiasing, s.antialiasing);
  f(p.free_play, s.free_play);
  f(p.time_limits, s.time_limits);
  f(p.edited_data, s.edited_data);
  f(p.ball, s.ball);
  f(p.camera_distance, s.camera_distance);
  f(p.match_length, s.match_length);
  f(p.time_of_day, s.time_of_day);
  f(p.marker_size, s.marker_size);
  f(p.goal_replay, s.goal_replay);
  f(p.ball_trail, s.ball_trail);
  f(p.button_hints, s.button_hints);
  f(p.shirt_names, s.shirt_names);
  f(p.music_2005, s.music_2005);
  f(p.com_level, s.com_level);
}

bool matches(const PresetValues& p, const Settings& s) {
  bool all = true;
  // Every pair is compared, so a preset matches only when all eighteen fields are equal;
  // fullscreen and window_mode are not walked and never affect recognition.
  for_preset_fields(p, s, [&](const auto& want, const auto& have) { all = all && want == have; });
  return all;
}

}  // namespace

void apply_preset(Preset preset, Settings* settings) {
  const PresetValues* p = preset == Preset::Recommended ? &kRecommended
                          : preset == Preset::Original  ? &kOriginal
                                                        : nullptr;
  if (!p || !settings) return;
  for_preset_fields(*p, *settings, [](const auto& from, auto& to) { to = from; });
  settings->fullscreen = p->fullscreen;
  // Leaving full screen keeps the user's choice of how full screen is made.
  if (p->fullscreen) settings->window_mode = p->window_mode;
}

Preset preset_of(const Settings& settings) {
  // Recommended is tried first; the two presets differ in several fields, so at most one can
  // match.
  if (matches(kRecommended, settings)) return Preset::Recommended;
  if (matches(kOriginal, settings)) return Preset::Original;
  return Preset::Custom;
}

std::string_view aspect_name(AspectRatio aspect) {
  size_t i = static_cast<size_t>(aspect);
  return i < kAspects.size() ? kAspects[i].name : kAspects[0].name;
}

bool parse_aspect(std::string_view text, AspectRatio* aspect) {
  for (const AspectInfo& a : kAspects) {
    if (text == a.name) {
      if (aspect) *aspect = a.id;
      return true;
    }
  }
  return false;
}

int widescreen_side(AspectRatio aspect, int width, int height) {
  double r = 4.0 / 3.0;
  switch (aspect) {
    case AspectRatio::Ratio16x9:
    case AspectRatio::Ratio16x10:
    case AspectRatio::Ratio21x9:
      r = kAspects[static_cast<size_t>(aspect)].ratio;
      break;
    case AspectRatio::Auto:
      if (width >= 1 && height >= 1) r = double(width) / double(height);
      break;
    default:
      break;
  }
  // Ratios wider than 32:9 are capped, and anything within a hundredth of 4:3, or narrower, has no
  // side. Example: 16:9 gives (1.7778 * 480 - 640) / 2 = 106.67, rounded to 107.
  r = std::min(r, 32.0 / 9.0);
  if (r <= 4.0 / 3.0 + 0.01) return 0;
  return int(std::lround((r * 480.0 - 640.0) / 2.0));
}

unsigned internal_scale(unsigned setting, int height, bool supersampling, unsigned limit) {
  if (setting != 0) return std::min(setting, 8u);
  if (height < 1) return 1;
  // In 64 bits: height + 479 overflows an int near its top.
  uint64_t n = (uint64_t(height) + 479) / 480;
  // There is one factor per started 480 rows: 1080 rows gives (1080 + 479) / 480 = 3, which the
  // limit then bounds.
  n = std::min<uint64_t>(n, limit == 0 ? 1 : limit);
  // Doubling comes after the limit, so 3 under a limit of 2 becomes 4; the final cap is 8.
  if (supersampling) n *= 2;
  n = std::min<uint64_t>(n, 8);
  return n == 0 ? 1 : unsigned(n);
}

}  // namespace app
