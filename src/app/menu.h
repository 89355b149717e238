// The program's Dear ImGui menu: the settings pages, the confirmation popup and
// the notices, drawn with the SDL 3 platform backend and the SDL_GPU renderer
// backend into the caller's render pass.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_video.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/overlay.h"
#include "input/host_input.h"

namespace app {

struct Settings;

enum class NoticeKind : uint32_t { Info = 0, Error = 1 };

// What the menu shows and edits; owned by the caller, never kept by the menu.
struct MenuModel {
  const char* title = "";
  std::string note;
  Settings* settings = nullptr;
  input::HostInput* input = nullptr;  // null hides the Controls page
  std::string renderer;
  bool linked = false;
  bool link_active = false;
  int32_t cabinet_number = 0;
  bool cabinet_found[5] = {};
  bool cabinet_linked[5] = {};
  bool number_taken = false;
  std::string link_error;
  std::vector<std::string> mismatched_peers;
  bool restart_needed = false;
  std::function<void()> on_quit;
  std::function<void()> on_test_menu;  // empty hides the in-game Test menu button
  // Which optional rows the Game and Sound pages show.
  bool row_edited_data = false;
  bool row_camera_distance = false;
  bool row_ball = false;
  bool row_time_limits = false;
  bool row_match_length = false;
  bool row_time_of_day = false;
  bool row_marker_size = false;
  bool row_goal_replay = false;
  bool row_ball_trail = false;
  bool row_button_hints = false;
  bool row_shirt_names = false;
  bool row_music_2005 = false;
  bool row_com_level = false;
  bool row_preset = false;
  bool link_page = false;
  // Performance figures of the running game.
  uint64_t hitches = 0;
  uint64_t drops = 0;
  float fps = 0;
  float frame_ms = 0;
  float busy_ms = 0;
  float p99_ms = 0;
  float cpu_percent = 0;  // below 0: unavailable
  float audio_queued_ms = 0;
  uint64_t audio_underruns = 0;
  uint32_t textures = 0;
  uint32_t pipelines = 0;
  double texture_mb = 0;
  std::string scene;
  std::string scene_detail;
  std::vector<float> frame_times;
  bool profiler_overlay = false;
  std::function<void()> toggle_profiler_overlay;  // empty hides the Profiler page
};

class Menu : public video::Overlay {
 public:
  enum class Page : uint32_t { Game = 0, Video = 1, Sound = 2, Controls = 3, Link = 4, Profiler = 5 };

  using Clock = std::chrono::steady_clock;
  struct Notice {
    std::string text;  // UTF-8
    NoticeKind kind = NoticeKind::Info;
    Clock::time_point shown;
    Clock::time_point expires;
  };

  Menu() = default;
  ~Menu() override;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Dear ImGui on the window and the device, for a swapchain of that colour format.
  bool init(SDL_Window* window, SDL_GPUDevice* device, SDL_GPUTextureFormat colour_format,
            std::string* error = nullptr);
  void set_open(bool open);
  void begin_frame();
  void draw_settings_page(Page page, MenuModel& model);
  void end_frame(MenuModel& model);
  void prepare(SDL_GPUCommandBuffer* command_buffer) override;
  void draw(SDL_GPUCommandBuffer* command_buffer, SDL_GPURenderPass* render_pass) override;
  void notify(const std::string& text, NoticeKind kind);

  bool handle_event(const SDL_Event& event);
  bool visible() const;
  void apply_scale(float s);
  bool back_pressed() const;
  void go_back(MenuModel& model);
  void set_page(Page page, MenuModel& model, bool show_cursor);
  void take_focus();
  void block_gamepad_while_capturing(const MenuModel& model);
  void draw_page(MenuModel& model);
  void draw_confirm(MenuModel& model);
  void draw_notices();

  // The settings pages.
  void page_game(MenuModel& model);
  void page_video(MenuModel& model);
  void page_sound(MenuModel& model);
  void page_controls(MenuModel& model);

  // The UI scale for a drawing area of that height: height / 720 within 0.75 .. 4.
  static float scale_for_height(float height);
  // How long a notice of that text stays.
  static Clock::duration notice_duration(const std::string& text);

  SDL_Window* window = nullptr;
  input::HostInput* input = nullptr;
  bool initialized = false;
  bool open = false;
  bool paused = false;
  bool save_hint = false;
  std::string prompt_title;
  std::string prompt_detail;
  bool overlay = false;
  bool focus_window = false;
  bool focus_pending = false;
  bool focus_cursor = true;
  bool scroll_reset = false;
  bool frame_ready = false;
  bool popup_open = false;
  bool pad_blocked = false;
  bool was_capturing = false;
  float scale = 0;
  float open_t = 0;
  uint32_t view = 0;  // 0 the card, 1 the settings view
  Page page = Page::Game;
  int confirm = 0;  // 0 none, 1 quit, 2 open the test menu, 3 restore the default controls
  std::vector<Notice> notices;  // oldest first, at most 4
  input::HostInput::DeviceKind device = input::HostInput::DeviceKind(0);
  uint64_t capture_control = 0;

 private:
  void update_pad_block(const input::HostInput* host);
  void binding_row(input::HostInput& host, size_t control);
  void open_controls_folder(const input::HostInput& host);
};

}  // namespace app
