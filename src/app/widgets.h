// The menu's own controls, drawn on the current Dear ImGui window with the
// theme and registered as Dear ImGui items, so mouse, keyboard and gamepad
// navigation work on them as on stock widgets. Immediate-mode: each call lays
// out, reads input and draws, and returns what happened this frame. Main
// thread only, between the start and the end of a Dear ImGui frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/theme.h"
#include "imgui.h"

namespace app::widgets {

enum class Kind : int { Secondary = 0, Primary = 1, Danger = 2 };

// One settings row. The label is also the row's identifier in the current scope.
struct Row {
  const char* label = "";
  const char* help = nullptr;  // null or empty: no help line
  bool enabled = true;
};

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct LastItem {
  uint32_t id = 0;
  Rect rect;
};

// Plain widgets.
void text(const char* s, float size, theme::Colour colour, theme::Weight weight = theme::Weight::Regular);
// Wrapped at the cursor's x + px(wrap), or at the available width when wrap <= 0.
void text_wrapped(const char* s, float size, theme::Colour colour, theme::Weight weight, float wrap);
void gap(float h);
bool pill_button(const char* label, Kind kind, bool enabled = true, float min_width = 0);
// width <= 0: the available width.
bool big_button(const char* label, Kind kind, bool enabled = true, float width = 0);
bool nav_item(const char* label, bool selected);
bool device_pill(const char* label, bool selected);
// Pressing it asks to remove the binding.
bool binding_chip(const char* label);
float binding_chip_width(const char* label);
bool add_chip();
void waiting_chip(const char* label);
void section(const char* title, const char* subtitle = nullptr);
void divider();
void info_box(const char* text, bool error);
void key_hint(const char* key, const char* action);

LastItem last_item();
// Gives the item the navigation focus; show_cursor also makes the focus visible.
void focus(const LastItem& item, bool show_cursor);
// Whether that identifier has the visible navigation focus.
bool focused(uint32_t id);
void focus_ring(ImDrawList* list, const ImVec2& min, const ImVec2& max, float rounding, theme::Colour colour);
// Dear ImGui's own check for items that share an identifier, which it makes
// for the item under the mouse only: how many items of the frame just drawn
// carry that item's identifier (two or more: a conflict). Between frames.
int hovered_id_count();

// Settings rows: the control sits at the row's right.
bool row_toggle(const Row& row, bool* value);
bool row_slider(const Row& row, float* value, float min, float max, float step, const char* format);
bool row_choice(const Row& row, int* index, const std::vector<std::string>& items,
                const std::function<void()>& on_open = {});
bool row_button(const Row& row, const char* label, Kind kind);
void row_text(const Row& row, const char* value);

}  // namespace app::widgets
