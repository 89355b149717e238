// Helpers for driving the menu in the UI harness: identifiers by their path
// of scopes, and the menu's own frames (begin_frame .. end_frame) on the
// harness's context for what happens around a frame.
#pragma once

#include <initializer_list>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/menu.h"

namespace app::menu_ui {

using Part = std::variant<const char*, int>;

// The identifier of an item: the window's name, then the scopes and the label.
inline ImGuiID item_id(const char* window_name, std::initializer_list<Part> path) {
  ImGuiWindow* window = ImGui::FindWindowByName(window_name);
  ImGuiID seed = window ? window->ID : ImHashStr(window_name);
  for (const Part& p : path) {
    if (const int* n = std::get_if<int>(&p))
      seed = ImHashData(n, sizeof(*n), seed);
    else
      seed = ImHashStr(std::get<const char*>(p), 0, seed);
  }
  return seed;
}

// A frame as the caller runs it: the menu starts and ends it; body draws in between.
template <class Body>
void menu_frame(Menu& menu, MenuModel& model, Body body) {
  menu.begin_frame();
  body();
  menu.end_frame(model);
  menu.frame_ready = false;  // nothing renders here
}

}  // namespace app::menu_ui
