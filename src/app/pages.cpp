// The settings pages of the menu: Game, Video, Sound and Controls.
#include "app/pages.h"

#include <SDL3/SDL_misc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "os/text.h"

namespace app {

namespace pages {

// std::round sends halves away from zero and the result is truncated to int, so 2.5 gives 3 and
// -2.5 gives -3. The camera distance and volume rows round through here.
int round_half_away(double v) { return int(std::round(v)); }

// Only a stored 1 shows as "Original" (index 0). Any other byte, including 0 and 2, shows as
// "Off". Writing back turns index 0 into 1 and any other index into 0.
int time_limits_index(uint8_t time_limits) { return time_limits == 1 ? 0 : 1; }
uint8_t time_limits_value(int index) { return index == 0 ? 1 : 0; }

// Stored levels map onto the list with "Auto" first. -1 maps to 0 and 0..3 map to 1..4. Anything
// from 4 up maps to 5, and anything below -1 also shows as "Auto". A stored -5 therefore shows
// "Auto" but stays -5 until the row is changed.
int com_level_index(int com_level) {
  if (com_level < -1) return 0;
  if (com_level < 4) return com_level + 1;
  return 5;
}
// The inverse is a plain shift: index 0 stores -1 and index 5 stores 4.
int com_level_value(int index) { return index - 1; }

// Picks the largest power of two not above the stored value, as a list index. 0 or 1 gives 0
// (Off), 3 gives 1, 12 gives 3 and 32 gives 4.
int anisotropy_index(unsigned anisotropy) {
  if (anisotropy < 2) return 0;
  if (anisotropy < 4) return 1;
  if (anisotropy < 8) return 2;
  if (anisotropy < 16) return 3;
  return 4;
}
// Index 0 stores 1 and index 4 stores 16. The clamp keeps the shift within 1..16, so a stored 12
// shows the 8 entry and becomes 8 once changed.
unsigned anisotropy_value(int index) { return 1u << std::clamp(index, 0, 4); }

// Only the exact values 150, 200 and 300 have their own entries. Every other value shows as
// "Original" (index 0).
int match_length_index(int match_length) {
  switch (match_length) {
    case 150: return 1;
    case 200: return 2;
    case 300: return 3;
    default: return 0;
  }
}
// The index is clamped to 0..3 before kMatchLengths is read, so a stray index still lands on one
// of the four entries.
int match_length_value(int index) { return kMatchLengths[std::clamp(index, 0, 3)]; }

// The list runs from large to small, so 75 maps to 1, 50 to 2 and 25 to 3. Any other value,
// including 100, shows as "100%".
int marker_size_index(int marker_size) {
  switch (marker_size) {
    case 25: return 3;
    case 50: return 2;
    case 75: return 1;
    default: return 0;
  }
}
int marker_size_value(int index) { return kMarkerSizes[std::clamp(index, 0, 3)]; }

// Values 1..4 are their own index. 0, and anything above 4, shows as "Auto".
int aspect_index(uint8_t aspect_ratio) { return aspect_ratio >= 1 && aspect_ratio <= 4 ? aspect_ratio : 0; }
// The table is the identity. It exists so that the clamp turns an index such as 7 into 4 rather
// than an out-of-range ratio.
uint8_t aspect_value(int index) {
  static const uint8_t kAspectValues[] = {0, 1, 2, 3, 4};
  return kAspectValues[std::clamp(index, 0, 4)];
}

// The stored multiple is the list index itself, with 0 being the Auto entry. Anything above 8
// shows on the last entry, and page_video writes the chosen index straight back.
int resolution_index(unsigned internal_resolution) { return int(std::min(internal_resolution, 8u)); }

// The setting is kept in hundredths, so 150 shows as 1.50 on the slider.
float camera_distance_slider(int camera_distance) { return float(camera_distance) / 100.0f; }
// Slider times 20, rounded, counts twentieths; times 5 turns them into hundredths in steps of 5.
// For example, 1.37 gives 27.4, then 27, then 135. The clamp keeps the result within 100..200.
int camera_distance_value(float slider) { return std::clamp(round_half_away(double(slider) * 20) * 5, 100, 200); }

// The slider runs 0..100 with a step of 1, so a value such as 49.5 is stored as 50.
int volume_value(float slider) { return round_half_away(slider); }

// A limit of 0 means none is known and gives the plain label. Otherwise the number is placed in
// the text, so 3 gives "Auto (up to 3" followed by the times sign and " here)".
std::string auto_resolution_label(unsigned limit) {
  if (limit == 0) return "Auto";
  return "Auto (up to " + std::to_string(limit) + "\xC3\x97 here)";
}

// The parent of the controls file is made absolute against the working directory. On an error, or
// an empty result, false is returned and *folder is left as it was.
bool controls_folder(const std::string& controls_path, std::string* folder) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(os::utf8_path(controls_path).parent_path(), ec);
  if (ec || dir.empty()) return false;
  // Creating the folder is best effort. Its error code is not read again, so only the absolute
  // path decides the return value.
  std::filesystem::create_directories(dir, ec);
  // make_preferred: backslashes on Windows, and the path left alone elsewhere.
  dir = dir.lexically_normal().make_preferred();
  // The trimming below keeps a lone "/" (size 1) and a drive root such as "C:\" (the separator
  // follows ':'). A path like "/a/b//" loses both trailing slashes.
  std::string text = os::utf8(dir);
  // A normalised folder keeps a trailing separator; the plain path goes without.
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') && text[text.size() - 2] != ':')
    text.pop_back();
  *folder = text;
  return true;
}

}  // namespace pages

namespace {

using theme::px;
using widgets::Row;

// A switch over a 0/1 byte.
bool toggle_byte(const Row& row, uint8_t* value) {
  // Any nonzero byte shows as on. The byte is only rewritten, as exactly 1 or 0, when the user
  // flips the switch, so a stored 2 stays 2 until then.
  bool on = *value != 0;
  // False when the row was not changed this frame, so callers can tell a real edit from a redraw.
  if (!widgets::row_toggle(row, &on)) return false;
  *value = on ? 1 : 0;
  return true;
}

// A choice list whose entry is computed from the stored value.
template <class Get, class Set>
void choice(const Row& row, const std::vector<std::string>& items, Get get, Set set) {
  // get runs every frame, so the entry always follows the stored setting, including changes from
  // presets. set runs only in the frame row_choice reports a change.
  int index = get();
  if (widgets::row_choice(row, &index, items, {})) set(index);
}

}  // namespace

void Menu::page_game(MenuModel& model) {
  Settings& s = *model.settings;
  // Function-local statics: the lists are built on the first call and reused every frame after.
  static const std::vector<std::string> kPresets = {"Recommended", "Original", "Custom"};
  static const std::vector<std::string> kData = {"Original data", "Edited data"};
  static const std::vector<std::string> kBallNames = {"Original", "Teamgeist", "F50",    "Telstar",
                                                      "Pelias 2", "Pelias",    "Fevernova", "Roteiro"};
  static const std::vector<std::string> kLimits = {"Original", "Off"};
  static const std::vector<std::string> kLengths = {"Original", "1.5\xC3\x97", "2\xC3\x97", "3\xC3\x97"};
  static const std::vector<std::string> kTimes = {"Clock", "Day", "Evening", "Night"};
  static const std::vector<std::string> kSizes = {"100%", "75%", "50%", "25%"};
  static const std::vector<std::string> kReplays = {"Original", "Best"};
  static const std::vector<std::string> kLevels = {"Auto", "0", "1", "2", "3", "4"};

  // preset_of is worked out from the current settings every frame. Picking an entry calls
  // apply_preset, which rewrites s, so the other rows already show the new values in the same
  // frame.
  if (model.row_preset) {
    widgets::section("Preset", "");
    choice({"Preset",
            "Recommended: widescreen, sharp, free play, screens that wait, your players' names. Original: as at the "
            "cabinet. Changing one of these settings makes it Custom.",
            true},
           kPresets, [&] { return int(preset_of(s)); }, [&](int i) { apply_preset(Preset(i), &s); });
    take_focus();
  }

  widgets::section("Pause", "");
  // Both pause rows pass !model.linked as the third Row field, so they change with the link. The
  // card likewise reports that a linked game can't pause.
  widgets::row_toggle({"Pause while the menu is open", "Pause the game while the in-game menu is open.", !model.linked},
                      &s.pause_in_menu);
  widgets::row_toggle({"Pause when unfocused", "Pause the game when it's in the background.", !model.linked},
                      &s.pause_in_background);

  widgets::section("Arcade", "");
  widgets::row_toggle({"Free play", "Enables Free Play mode.", true}, &s.free_play);
  if (model.row_edited_data)
    choice({"Players' names",
            "Edited data: the names in names_edited.toml in the user folder (for the next team selection).", true},
           kData, [&] { return s.edited_data ? 1 : 0; }, [&](int i) { s.edited_data = i == 1; });
  if (model.row_camera_distance) {
    // The slider covers 1.00..2.00 in 0.05 steps. The stored value changes only through
    // camera_distance_value when the slider moves.
    float value = pages::camera_distance_slider(s.camera_distance);
    if (widgets::row_slider({"Camera distance",
                             "How much of the pitch the match's side camera shows (1.00: the game's own): its view "
                             "widens. Set pieces and replays keep theirs.",
                             true},
                            &value, 1.0f, 2.0f, 0.05f, "%.2f"))
      s.camera_distance = pages::camera_distance_value(value);
  }
  if (model.row_ball)
    choice({"Ball", "The ball the matches are played with, from the game's next start. Original: the game chooses.",
            true},
           kBallNames, [&] { return std::clamp(s.ball, 0, 7); }, [&](int i) { s.ball = i; });
  if (model.row_time_limits)
    choice({"Time limits",
            "Off: choosing the team, changing players and the half time wait until you confirm. Continue? waits too: "
            "Start continues, Long pass or Shoot ends the game. Your throw-ins, goal kicks, corners, free kicks and "
            "penalties wait until you take them. A match of the COM against the COM keeps the original timers.",
            true},
           kLimits, [&] { return pages::time_limits_index(s.time_limits); },
           [&](int i) { s.time_limits = pages::time_limits_value(i); });
  if (model.row_match_length)
    choice({"Match length",
            "How long a match lasts, times the test menu's TIME SET (Original: as set there, 1'30\" a half on a new "
            "cabinet). From the next match.",
            true},
           kLengths, [&] { return pages::match_length_index(s.match_length); },
           [&](int i) { s.match_length = pages::match_length_value(i); });
  if (model.row_time_of_day)
    choice({"Time of day",
            "Day, evening or night for the matches. Clock: the game's own choice, by this computer's clock. From the "
            "next match.",
            true},
           kTimes, [&] { return std::clamp(s.time_of_day, 0, 3); }, [&](int i) { s.time_of_day = i; });
  if (model.row_marker_size)
    choice({"Player markers size", "The markers over the players (P1, COM and the dash gauge). 100%: the game's.", true},
           kSizes, [&] { return pages::marker_size_index(s.marker_size); },
           [&](int i) { s.marker_size = pages::marker_size_value(i); });
  if (model.row_goal_replay)
    choice({"Goal replay",
            "The replay after a goal. Best: always the game's long one, the goal shown up to three times. Pass or "
            "shoot skips it.",
            true},
           kReplays, [&] { return s.goal_replay == 1 ? 1 : 0; }, [&](int i) { s.goal_replay = i == 1 ? 1 : 0; });
  if (model.row_ball_trail)
    widgets::row_toggle({"Ball trail in replays",
                         "The ball's coloured trail in the replay of the day's best goal. Off: no trail (and no sound "
                         "with it); the replay is the same otherwise.",
                         true},
                        &s.ball_trail);
  // toggle_byte rather than row_toggle, because button_hints is a byte and not a bool.
  if (model.row_button_hints)
    toggle_byte({"Button hints",
                 "The panel showing which button does what at a set piece or with the goalkeeper holding the ball. "
                 "Off: no panel; the seconds left to choose stay, and the buttons work as before.",
                 true},
                &s.button_hints);
  if (model.row_com_level)
    choice({"COM strength",
            "How well the COM plays in the Arcade Cup. Auto: the game's own, by the test menu's difficulty and the "
            "round (stronger from round to round). 0 (weakest) to 4: that level in every match, as the league lets "
            "you choose for its COMs. From the next match.",
            true},
           kLevels, [&] { return pages::com_level_index(s.com_level); },
           [&](int i) { s.com_level = pages::com_level_value(i); });
  if (model.row_shirt_names)
    widgets::row_toggle({"Names on shirts",
                         "Each player's name on his back, in the lettering of his shirt, in place of the country. "
                         "Off: the country, as the game has it. From the next match.",
                         true},
                        &s.shirt_names);
}

// Only the resolution list is rebuilt per call; the other lists are statics built once.
void Menu::page_video(MenuModel& model) {
  Settings& s = *model.settings;
  static const std::vector<std::string> kWindowModes = {"Borderless", "Fullscreen"};
  static const std::vector<std::string> kAspects = {"Auto", "4:3 (Original)", "16:9 (Widescreen)", "16:10",
                                                    "21:9 (Ultrawide)"};
  static const std::vector<std::string> kAntialiasing = {"Off", "Supersampling"};
  static const std::vector<std::string> kAnisotropy = {"Off (Original)", "2\xC3\x97", "4\xC3\x97", "8\xC3\x97",
                                                       "16\xC3\x97"};
  static const std::vector<std::string> kPacing = {"Off", "On", "Auto"};
  // Rebuilt every time: the first entry tells the limit found on this computer.
  const std::vector<std::string> resolutions = {pages::auto_resolution_label(s.auto_resolution_limit),
                                                "1\xC3\x97 (Original)",
                                                "2\xC3\x97 (720p)",
                                                "3\xC3\x97 (1080p)",
                                                "4\xC3\x97 (1440p)",
                                                "5\xC3\x97",
                                                "6\xC3\x97 (4K)",
                                                "7\xC3\x97",
                                                "8\xC3\x97 (5K)"};

  widgets::row_toggle({"Full screen", "F11 or Alt+Enter switches in the game too.", true}, &s.fullscreen);
  choice({"Window mode",
          "How full screen is shown. Borderless: a window over the whole display. Fullscreen: the display to the "
          "game, at a refresh rate of its own (120 Hz on a 144 Hz display without FreeSync or G-Sync).",
          true},
         kWindowModes, [&] { return int(s.window_mode); }, [&](int i) { s.window_mode = uint8_t(i); });
  take_focus();
  // AspectRatio goes through a byte for aspect_index, so only values 1..4 keep their own entry.
  choice({"Aspect ratio", "Set the aspect ratio of the game.", true}, kAspects,
         [&] { return pages::aspect_index(uint8_t(s.aspect_ratio)); },
         [&](int i) { s.aspect_ratio = AspectRatio(pages::aspect_value(i)); });
  // The literal is split after the escape because a hex escape takes every hex digit that follows
  // it, and "528" would otherwise run into it.
  choice({"Resolution",
          "How sharply the game draws, as a multiple of the cabinet's 640\xC3\x97"
          "528. High levels need a strong graphics card.",
          true},
         resolutions, [&] { return pages::resolution_index(s.internal_resolution); },
         [&](int i) { s.internal_resolution = unsigned(i); });
  // Only a stored 1 shows as Supersampling. Any other value is written back as 0 once changed.
  choice({"Anti-aliasing",
          "Supersampling: with Resolution on Auto, the game draws at twice the resolution and is averaged down to "
          "the window. Smoother edges; needs a strong graphics card.",
          true},
         kAntialiasing, [&] { return s.antialiasing == 1 ? 1 : 0; }, [&](int i) { s.antialiasing = i == 1 ? 1 : 0; });
  choice({"Anisotropic filtering", "Sharper textures seen at an angle (the pitch, the boards).", true}, kAnisotropy,
         [&] { return pages::anisotropy_index(s.anisotropy); },
         [&](int i) { s.anisotropy = pages::anisotropy_value(i); });
  widgets::row_toggle({"VSync",
                       "Show each frame at your display's refresh: no tearing. Off: frames are shown at once, a "
                       "little sooner, with tearing (unless G-Sync or FreeSync is on).",
                       true},
                      &s.vsync);
  // The three entries match the stored values 0, 1 and 2 exactly, so index and value are cast
  // across unchanged.
  choice({"Frame pacing",
          "Syncs frame times to those of the original cabinet: smoother with FreeSync or G-Sync, but adds a slight "
          "delay. Auto: on when the display is found to refresh at a variable rate.",
          true},
         kPacing, [&] { return int(s.even_pacing); }, [&](int i) { s.even_pacing = uint8_t(i); });
  widgets::row_toggle({"Match the refresh rate",
                       "Without FreeSync or G-Sync, a display at a rate that is no multiple of 60 Hz (144 Hz) runs at "
                       "120 or 60 Hz while the game does, for smooth motion: in the Fullscreen window mode as its own "
                       "rate, else the desktop's, set back when the game ends.",
                       true},
                      &s.match_refresh_rate);
  // Read-only: shows the renderer name the model carries.
  widgets::row_text({"Renderer", nullptr, true}, model.renderer.c_str());
}

void Menu::page_sound(MenuModel& model) {
  Settings& s = *model.settings;
  // The volume is an integer percentage. The slider edits a float copy, and the setting is
  // rewritten, rounded, only when the slider moves.
  float volume = float(s.volume);
  if (widgets::row_slider({"Volume", nullptr, true}, &volume, 0, 100, 1, "%.0f%%"))
    s.volume = pages::volume_value(volume);
  take_focus();
  // Drawn only when the model's row flag is set.
  if (model.row_music_2005)
    widgets::row_toggle({"Music of 2005",
                         "The title's and the team select's music of Goalrush 4 (2005), from your Rev A image beside "
                         "the game's, in place of Ver.Ostra's. From the next start.",
                         true},
                        &s.music_2005);
}

// device is the Menu's current tab. Every kind from 2 up belongs to the third tab.
void Menu::page_controls(MenuModel& model) {
  using Kind = input::HostInput::DeviceKind;
  input::HostInput& host = *model.input;
  const bool steers = host.steers();
  const uint32_t d = uint32_t(device);

  ImGui::Indent(px(12));
  // The third tab is named after what the host steers with: wheels when steers() is true, arcade
  // sticks otherwise.
  const char* tabs[3] = {"Keyboard", "Gamepad",
                         steers ? "Wheel and other controllers" : "Arcade sticks and other controllers"};
  for (uint32_t t = 0; t < 3; ++t) {
    if (t > 0) ImGui::SameLine(0, px(6));
    // The last pill counts as selected for any device kind of 2 or more, so several kinds share
    // it.
    bool selected = t == 2 ? d >= 2 : d == t;
    // Clicking the pill already selected does nothing. Switching tab cancels a binding capture in
    // progress, which was started for the previous kind.
    if (widgets::device_pill(tabs[t], selected) && !selected) {
      device = Kind(t);
      host.cancel_capture();
    }
    if (t == 0) take_focus();
  }
  ImGui::Unindent(px(12));
  widgets::gap(6);

  // The test-menu keys hint appears on every tab of a host that does not steer.
  if (!steers)
    widgets::text_wrapped("Test menu (F2): the lever up and down (or Service, F1) moves, Test (F2), a short pass or "
                          "Start chooses.",
                          12, theme::kMuted, theme::Weight::Regular, 0);

  // Layout presets appear only on the gamepad tab (device 1) and only when the host does not
  // steer.
  if (uint32_t(device) == 1 && !steers) {
    static const std::vector<std::string> names = {"FIFA style", "PES style", "Custom"};
    // Rows are FIFA and PES style. Columns are the gamepad binding names for short pass, long pass
    // and shoot, in the order of ids.
    static const char* const kLayouts[2][3] = {{"a", "x", "b"}, {"a", "b", "x"}};
    const char* help = host.playstation_pad()
                           ? "FIFA style: Cross pass, Square long pass, Circle shoot. PES style: Cross pass, Circle "
                             "long pass, Square shoot. The other buttons stay as they are."
                           : "FIFA style: A pass, X long pass, B shoot. PES style: A pass, B long pass, X shoot. The "
                             "other buttons stay as they are.";
    // Each player's three controls are looked up by name, for example "p1_short_pass".
    for (int player = 1; player <= 2; ++player) {
      std::string p = "p" + std::to_string(player) + "_";
      size_t ids[3] = {host.find_control(p + "short_pass"), host.find_control(p + "long_pass"),
                       host.find_control(p + "shoot")};
      // A shoot index at or past control_count means no such control. That player and every later
      // one are then skipped.
      if (ids[2] >= host.control_count()) break;
      // Starts as Custom (2). It becomes 0 or 1 only if each of the three controls has exactly one
      // gamepad binding, equal to that layout's column. For example, {"a"}, {"b"}, {"x"} is PES
      // style; any extra binding keeps Custom.
      int layout = 2;
      for (int l = 0; l < 2 && layout == 2; ++l) {
        bool same = true;
        for (int j = 0; j < 3; ++j) {
          std::vector<std::string> b = host.bindings(Kind::Gamepad, ids[j]);
          same = same && b.size() == 1 && b[0] == kLayouts[l][j];
        }
        if (same) layout = l;
      }
      std::string label = "P" + std::to_string(player) + " button layout";
      // Choosing Custom changes nothing. Choosing 0 or 1 replaces each of the three gamepad
      // bindings with that layout's single name.
      if (widgets::row_choice({label.c_str(), help, true}, &layout, names, {}) && layout < 2)
        for (int j = 0; j < 3; ++j) host.set_bindings(Kind::Gamepad, ids[j], {kLayouts[layout][j]});
    }
    widgets::divider();
  }

  // Indices below cabinet_control_count are the cabinet's controls. The rest, up to control_count,
  // are listed under Performance.
  const size_t cabinet = host.cabinet_control_count();
  for (size_t i = 0; i < cabinet; ++i) binding_row(host, i);
  widgets::divider();
  widgets::section("Performance", "Kickwell's own: they work while playing, not in the menu.");
  for (size_t i = cabinet; i < host.control_count(); ++i) binding_row(host, i);
  widgets::divider();

  const Kind kind = device;
  // Any tab but the keyboard gets a dead zone for its own kind, stored as a fraction 0..0.5 and
  // shown as a percentage. For example, 0.15 shows as 15%.
  if (d != 0) {
    float dz = host.deadzone(kind) * 100;
    if (widgets::row_slider({"Dead zone", "How far a stick or wheel moves before the game reads the input.", true}, &dz,
                            0, 50, 1, "%.0f%%"))
      host.set_deadzone(kind, dz / 100);
    // Force feedback is a factor 0..2, shown as 0..200% in steps of 5.
    if (steers) {
      float ff = host.force_feedback() * 100;
      if (widgets::row_slider({"Force feedback", "Adjusts rumble intensity.", true}, &ff, 0, 200, 5, "%.0f%%"))
        host.set_force_feedback(ff / 100);
    }
  } else if (steers) {
    // Only on the keyboard tab of a steering host: keys turn the wheel at this speed, between 0.5
    // and 10.
    float speed = host.steer_speed();
    if (widgets::row_slider({"Steering speed", "How fast keys turn the wheel. Simulates analogue steering.", true},
                            &speed, 0.5f, 10, 0.5f, "%.1f"))
      host.set_steer_speed(speed);
  }
  // The setting is read from the host every frame and written back only when the switch is
  // flipped.
  bool background = host.background_input();
  if (widgets::row_toggle({"Background input", "Allows the game to be controlled while the window is not in focus.",
                           true},
                          &background))
    host.set_background_input(background);
  // Only sets confirm to 3. The card's Quit and Test menu use 1 and 2. While confirm is nonzero,
  // draw_settings ignores the page keys and popup_open stays false.
  if (widgets::row_button({"Bindings", "Every device goes back to Kickwell's defaults.", true}, "Restore the defaults",
                          widgets::Kind::Secondary))
    confirm = 3;
  // Only the file name is shown; the folder itself opens through the button.
  std::string file_help =
      "Your bindings are kept in " + os::utf8(os::utf8_path(host.path()).filename()) + ".";
  if (widgets::row_button({"Controls file", file_help.c_str(), true}, "Open folder", widgets::Kind::Secondary))
    open_controls_folder(host);
}

// Nothing happens when the folder can't be made absolute. Otherwise the plain local path is passed
// to SDL_OpenURL.
void Menu::open_controls_folder(const input::HostInput& host) {
  std::string folder;
  if (pages::controls_folder(host.path(), &folder)) SDL_OpenURL(folder.c_str());
}

// Axis controls get no row on the keyboard tab (kind 0).
void Menu::binding_row(input::HostInput& host, size_t i) {
  using Kind = input::HostInput::DeviceKind;
  const Kind kind = device;
  if (uint32_t(kind) == 0 && host.control_is_axis(i)) return;
  // The control index is pushed as an ID, and each chip pushes its own index below it, so
  // identical chip labels in different rows don't collide.
  ImGui::PushID(int(i));
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float x0 = start.x, y0 = start.y;
  const float right = x0 + ImGui::GetContentRegionAvail().x;
  // Rows are laid out in 30 px chip lines. The label below is centred vertically in the first
  // line.
  const float chip_h = px(30);

  theme::push_font(theme::Weight::Regular, 16);
  const float line = ImGui::GetTextLineHeight();
  std::string label = host.control_label(i);
  // The label goes straight onto the draw list, so it takes no layout space. The chips start 162
  // px in (12 + 150), at x1.
  ImGui::GetWindowDrawList()->AddText({x0 + px(12), y0 + std::round((chip_h - line) / 2)},
                                      ImGui::GetColorU32(theme::kText), label.c_str());
  theme::pop_font();

  const float x1 = x0 + px(12) + px(150);
  float cx = x1, cy = y0;
  bool first = true;
  const float line_gap = ImGui::GetStyle().ItemSpacing.y;
  // Places the next chip of width w after the previous one, or on a new line.
  auto place = [&](float w) {
    if (!first) {
      if (w > right - (cx + px(6))) {
        cx = x1;
        cy += chip_h + line_gap;
      } else {
        cx += px(6);
      }
    }
    first = false;
    ImGui::SetCursorScreenPos({cx, cy});
    cx += w;
  };

  std::vector<std::string> labels = host.binding_labels(kind, i);
  // A click only records the chip index. The binding is removed after the loop, so labels and
  // their indices stay valid while drawing, and at most one binding goes per frame.
  int remove = -1;
  for (size_t k = 0; k < labels.size(); ++k) {
    ImGui::PushID(int(k));
    place(widgets::binding_chip_width(labels[k].c_str()));
    if (widgets::binding_chip(labels[k].c_str())) remove = int(k);
    ImGui::PopID();
  }
  // capture_control remembers which row started the capture, so only that row shows the waiting
  // chip and Cancel.
  if (host.capturing() && capture_control == i) {
    // The prompt follows the tab and the control: keys on the keyboard tab, sticks only for axis
    // controls elsewhere.
    const char* waiting = uint32_t(kind) == 0       ? "Press a key"
                          : host.control_is_axis(i) ? "Move a stick or wheel"
                                                    : "Press a button or move a stick";
    place(px(200));
    widgets::waiting_chip(waiting);
    ImGui::SameLine(0, px(6));
    if (widgets::pill_button("Cancel", widgets::Kind::Secondary, true, 0)) host.cancel_capture();
  } else {
    place(px(80));
    // Starts a capture for this tab's kind and this control, and records the row for the check
    // above.
    if (widgets::add_chip()) {
      host.start_capture(kind, i);
      capture_control = i;
    }
  }
  if (remove >= 0) host.remove_binding(kind, i, size_t(remove));
  ImGui::PopID();
}

}  // namespace app
