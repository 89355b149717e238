// Headless Dear ImGui for UI tests: a context without a platform backend, the
// menu's real fonts and style, a fake renderer that acknowledges texture
// requests, input fed frame by frame, and every item of the last frame found
// by its label or identifier (recorded through Dear ImGui's item hooks, which
// only the test variant of the library has; every test program links it).
//
//   testing_support::UiHarness ui;
//   bool on = false;
//   ui.set_ui([&] { app::widgets::row_toggle({"Vibration"}, &on); });
//   ui.click("Vibration");            // moves, presses, releases: 3 frames
//   EXPECT_TRUE(on);
//
// Two items under one identifier in a frame fail the running test: every item
// that an ItemAdd registers is checked, and so is Dear ImGui's own count for
// the item under the mouse.
//
// The UI callback runs once per frame inside a borderless window "ui" that
// covers the display (Options::window false: no window, the callback makes its
// own). Input given between frames is fed at the start of the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "testing/imgui_hooks.h"

namespace testing_support {

// One item that Dear ImGui registered in the last frame.
struct UiItem {
  uint32_t id = 0;
  ImVec2 min, max;        // navigation rectangle, screen pixels
  uint32_t seed = 0;      // identifier scope it was made in
  std::string window;     // name of the window it belongs to
  std::string label;      // told by stock widgets only
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// Fails the running test when two items of one frame carry one identifier,
// checking every item that an ItemAdd registers (once for each identifier:
// it would be the same every frame). The harness runs one; a test that draws
// on a context of its own attaches one there.
class IdConflictCheck : public ItemSink {
 public:
  IdConflictCheck() = default;
  ~IdConflictCheck() override;
  IdConflictCheck(const IdConflictCheck&) = delete;
  IdConflictCheck& operator=(const IdConflictCheck&) = delete;

  // Receives that context's items from now on, until detached or destroyed
  // (before the context is).
  void attach(ImGuiContext* ctx);
  void detach();
  // A conflict found another way.
  void report(ImGuiContext& ctx, uint32_t id, const std::string& window, const std::string& how);
  // The identifiers found twice so far, each once.
  const std::vector<uint32_t>& conflicts() const { return conflicts_; }

  void item_added(ImGuiContext& ctx, uint32_t id, const ImRect& rect, const ImGuiLastItemData* data) override;
  void item_info(ImGuiContext&, uint32_t, const char*, int) override {}

 private:
  ImGuiContext* attached_ = nullptr;
  std::vector<uint32_t> added_;  // this frame's, also over frames that the harness does not start
  int added_frame_ = -1;
  std::vector<uint32_t> conflicts_;
};

class UiHarness : public ItemSink {
 public:
  struct Options {
    float width = 1120;
    float height = 720;
    float scale = 1;               // UI scale for the theme (set_scale and apply_style)
    bool theme = true;             // load the menu's fonts and style
    bool window = true;            // run the UI inside the window "ui"
    bool external_renderer = false;  // a real renderer backend handles the textures
  };

  UiHarness();
  explicit UiHarness(const Options& options);
  ~UiHarness() override;
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  ImGuiContext* context() const { return ctx_; }
  ImGuiIO& io() const;

  // The UI drawn every frame from now on.
  void set_ui(std::function<void()> ui) { ui_ = std::move(ui); }
  // Runs frames with the current UI.
  void step(int frames = 1);
  // Seconds each frame lasts (1/60 at first); Dear ImGui's clock advances by it.
  void set_frame_time(float seconds) { frame_time_ = seconds; }
  int frame_count() const { return frames_; }

  // Input, fed at the start of the next frame.
  void key(ImGuiKey key, bool down);
  void analog(ImGuiKey key, bool down, float value);  // gamepad sticks and triggers
  void mouse_move(ImVec2 pos);
  void mouse_button(int button, bool down);
  void mouse_wheel(float dy);

  // Input with the frames around it.
  void tap(ImGuiKey key);                   // down, a frame, up, a frame
  void hold(ImGuiKey key, int frames);      // down for that many frames, then up and a frame
  void move_to(ImVec2 pos);                 // mouse there, a frame
  void click_at(ImVec2 pos);                // move, press, release: 3 frames
  void drag(ImVec2 from, ImVec2 to);        // move, press, move, release: 4 frames
  // Clicks an item of the last frame; false (and no input) when there is none.
  bool click(std::string_view label);
  bool hover(std::string_view label);
  // Moves the keyboard focus with Down (then Up) until the item has it.
  bool nav_to(std::string_view label, int max_steps = 40);

  // Items of the last frame: by label (the label a widget hashed into its
  // identifier, "###" rules included, or a stock widget's label) or identifier.
  const UiItem* item(std::string_view label) const;
  const UiItem* item(uint32_t id) const;
  std::vector<const UiItem*> items(std::string_view label) const;
  const std::vector<UiItem>& all_items() const { return items_; }
  // The identifier a label has in an item's scope (what GetID gives there).
  static uint32_t id_of(std::string_view label, uint32_t seed);

  uint32_t nav_id() const;        // Dear ImGui's navigation identifier
  uint32_t focused_id() const;    // the same while the navigation cursor shows, else 0
  uint32_t active_id() const;
  uint32_t hovered_id() const;
  bool popup_open() const;        // any popup open in the last frame

  // Identifiers that two items of one frame carried, since the harness began,
  // each once (each already failed the test).
  const std::vector<uint32_t>& id_conflicts() const { return ids_.conflicts(); }

  // Texture requests the fake renderer answered.
  int textures_created() const { return textures_created_; }
  int texture_updates() const { return texture_updates_; }

  // ItemSink.
  void item_added(ImGuiContext& ctx, uint32_t id, const ImRect& rect, const ImGuiLastItemData* data) override;
  void item_info(ImGuiContext& ctx, uint32_t id, const char* label, int flags) override;

 private:
  void answer_textures();

  Options options_;
  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  std::function<void()> ui_;
  float frame_time_ = 1.0f / 60.0f;
  int frames_ = 0;
  std::vector<UiItem> items_;      // last frame
  std::vector<UiItem> building_;   // frame in progress
  bool popup_open_ = false;
  IdConflictCheck ids_;
  int textures_created_ = 0;
  int texture_updates_ = 0;
  uintptr_t next_texture_ = 1;
};

}  // namespace testing_support
