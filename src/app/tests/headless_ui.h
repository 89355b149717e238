// A Dear ImGui context without a window or renderer, for driving the menu's
// pages frame by frame: items are found by their identifier path, focused,
// activated, and fed keys as the platform backend would.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/menu.h"
#include "app/theme.h"

namespace app::testing_ui {

class HeadlessUi {
 public:
  explicit HeadlessUi(float width = 1120, float height = 720) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {width, height};
    io.DeltaTime = 1.0f / 60.0f;
    // The atlas's textures are accepted without a renderer.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.ConfigNavEscapeClearFocusItem = false;
    theme::load_fonts(io);
  }
  ~HeadlessUi() { ImGui::DestroyContext(context_); }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  void set_display(float width, float height) { ImGui::GetIO().DisplaySize = {width, height}; }

  // One whole frame of the menu with the body drawn inside the window "page".
  void frame(Menu& menu, MenuModel& model, const std::function<void()>& body) {
    menu.begin_frame();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    menu.end_frame(model);
    settle_textures();
    menu.frame_ready = false;
  }
  void page_frames(Menu& menu, MenuModel& model, Menu::Page page, int n = 1) {
    for (int i = 0; i < n; ++i) frame(menu, model, [&] { menu.draw_settings_page(page, model); });
  }

  using Part = std::variant<const char*, int>;
  // The identifier of an item: the window's name, then the scopes and the label.
  static ImGuiID id(const char* window_name, std::initializer_list<Part> path) {
    ImGuiWindow* window = ImGui::FindWindowByName(window_name);
    ImGuiID seed = window ? window->ID : ImHashStr(window_name);
    for (const Part& p : path) {
      if (std::holds_alternative<int>(p)) {
        int n = std::get<int>(p);
        seed = ImHashData(&n, sizeof(n), seed);
      } else {
        seed = ImHashStr(std::get<const char*>(p), 0, seed);
      }
    }
    return seed;
  }
  // Pressed in the next frame, as by Enter or the pad's activate button.
  static void activate(ImGuiID item) { ImGui::ActivateItemByID(item); }
  // The visible navigation focus, as after moving to the item with the keys.
  static void focus(const char* window_name, ImGuiID item) {
    ImGuiWindow* window = ImGui::FindWindowByName(window_name);
    ImGui::SetFocusID(item, window);
    GImGui->NavCursorVisible = true;
    GImGui->NavHighlightItemUnderNav = true;
  }
  static void key(ImGuiKey k, bool down) { ImGui::GetIO().AddKeyEvent(k, down); }
  // A key pressed in one frame and released in the next.
  void tap(Menu& menu, MenuModel& model, Menu::Page page, ImGuiKey k) {
    key(k, true);
    page_frames(menu, model, page);
    key(k, false);
    page_frames(menu, model, page);
  }

 private:
  static void settle_textures() {
    for (ImTextureData* t : ImGui::GetPlatformIO().Textures) {
      if (t->Status == ImTextureStatus_WantCreate) {
        t->SetTexID(ImTextureID(1));
        t->SetStatus(ImTextureStatus_OK);
      } else if (t->Status == ImTextureStatus_WantUpdates) {
        t->SetStatus(ImTextureStatus_OK);
      } else if (t->Status == ImTextureStatus_WantDestroy) {
        t->SetTexID(ImTextureID_Invalid);
        t->SetStatus(ImTextureStatus_Destroyed);
      }
    }
  }

  ImGuiContext* context_ = nullptr;
};

}  // namespace app::testing_ui
