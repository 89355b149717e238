// The texts of the in-game screens, worked out from the menu's model apart
// from their drawing (Menu::update and its screens draw them).
#pragma once

#include <string>
#include <vector>

#include "app/theme.h"

namespace input {
class HostInput;
}

namespace app {

struct MenuModel;

namespace screens {

// The page names, in Menu::Page order.
extern const char* const kPageNames[6];

// The Linked cabinets page's status line and its dot's colour.
struct LinkStatus {
  std::string text;
  theme::Colour colour = theme::kDim;
};
LinkStatus link_status(const MenuModel& model, bool lan);

// The Performance page's values, row by row; scene is empty when the row is not shown.
struct ProfilerValues {
  std::string frame_times, drops, cpu, gpu, sound, scene;
};
ProfilerValues profiler_values(const MenuModel& model);

// The overlay's text lines below its title; counters leaves the CPU out when
// it is unavailable, and scene is empty when there is no scene line.
struct OverlayLines {
  std::string figures, counters, gpu, underruns, scene;
};
OverlayLines overlay_lines(const MenuModel& model);

// The labels of the pause control's bindings, keyboard first; none without host input.
std::vector<std::string> pause_keys(const input::HostInput* host);

}  // namespace screens
}  // namespace app
