// The launcher window's controller: the user's files, the timed look-ups for
// disc images and companion discs, the file dialog's answer, the end of a
// build, and the full-window frame with its navigation column and pages.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/menu.h"
#include "app/names.h"
#include "app/settings.h"
#include "input/host_input.h"
#include "launcher/file_dialog.h"
#include "launcher/game.h"
#include "launcher/options.h"
#include "launcher/update_check.h"

namespace kickwell {

class Launcher {
 public:
  // Opens the package in home into its own game object and, when it opens,
  // reads the user's files and starts host input.
  Launcher(SDL_Window* window, app::Menu* menu, const std::filesystem::path& home);
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // True when the event was consumed (a binding capture took it).
  bool handle_event(const SDL_Event& event);
  // Once per loop pass: input, saving, look-ups, the dialog, a finished build.
  void tick();
  // Once per drawn frame, between the menu's begin and end of frame.
  void frame();

  void save_files();
  void check_chosen();
  void choose_image();
  void problem(const std::string& text);
  void look_in_folders();
  void look_for_extras();
  void build(const std::string& image);
  void play();
  void save_options();

  SDL_Window* window = nullptr;
  app::Menu* menu = nullptr;
  Game game;
  bool game_ok = false;
  std::string open_error;
  app::Settings settings;
  app::Settings saved_settings;
  std::string settings_path;
  std::string settings_error;
  input::HostInput input;
  bool input_ok = false;
  app::MenuModel model;
  int page = 0;
  bool page_changed = true;
  std::string chosen;
  bool chosen_ok = false;
  bool chosen_in_folders = false;
  uint64_t next_folder_look = 0;
  bool sound_page_seen = false;
  std::string chosen_message;
  std::string gr2002_path;
  std::string reva_path;
  uint64_t next_extras_look = 0;
  bool build_result_seen = true;
  LauncherOptions options;
  UpdateCheck update;
  bool names_checked = false;
  app::EditedNamesCheck names_check;
  std::string names_problem;
  bool play_requested = false;
  // SDL's file dialog; its answer outlives this object.
  FileDialog dialog;
  // A change made while a frame draws its page, for the next frame to act on.
  bool page_changed_next = false;
  // What the folder look-ups read, so that one every 2 s does not read every
  // rejected image again and stall the window.
  installer::ImageMemo folder_memo;

 private:
  void load_files();
  void pick_up(const std::string& image, bool in_folders);
  void draw_nav();
  void page_play();
  void draw_update();
  void draw_build();
  void draw_ready();
  void draw_setup();
  void found_image();
  void draw_discs();
  void build_button(const char* label, const std::string& image);
  void focus_last();
  void page_names();
  void page_info();
};

}  // namespace kickwell
