/*
 * Drives the launcher window from three entry points: the constructor opens the package and loads
 * the user's files, tick runs once per loop pass, and frame draws the full-window layout. A chosen
 * image goes pick_up → check_chosen → look_for_extras, and timed look-ups in tick repeat the
 * folder search and the companion-disc search. A successful build clears that judgement, since the
 * game then remembers the image itself. The flag page_changed is shared by tick, frame and
 * draw_nav and drives the scroll reset and the focus; page_changed_next carries a change made
 * while a page draws into the following frame.
 */
#include "launcher/launcher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <system_error>

#include "app/settings_file.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "launcher/page_texts.h"
#include "launcher/rev_a.h"
#include "os/text.h"

namespace kickwell {

namespace fs = std::filesystem;
namespace theme = app::theme;
namespace widgets = app::widgets;

namespace {

// Indexed by page number 0 to 6, and the order matters: 0 is Play, 3 is Sound and 6 is Info, which
// frame's switch and draw_nav assume.
const char* const kPageNames[7] = {"Play", "Game", "Video", "Sound", "Controls", "Names", "Info"};

// Index of "Sound" in kPageNames; tick judges the 2005 music row again each time this page is
// entered.
constexpr int kSoundPage = 3;
// Spacing of the folder searches; folder_memo keeps a repeat from reading unchanged images again.
constexpr uint64_t kFolderLookMs = 2000;
// Spacing of the companion-disc look-ups on the Play page while an accepted image waits.
constexpr uint64_t kExtrasLookMs = 3000;

}  // namespace

Launcher::Launcher(SDL_Window* w, app::Menu* m, const fs::path& home) : window(w), menu(m) {
  model.cpu_percent = -1;
  // game_ok gates everything below: when open fails, open_error holds the reason and no user
  // files, options, input or search are touched, so input_ok stays false.
  game_ok = game.open(home, &open_error);
  if (game_ok) {
    game.ensure_names_file(game.user_dir());
    load_files();
    options = load_launcher_options(game.user_dir());
    if (options.check_updates) update.start();
    // Same guard as look_in_folders, run at once so a found image shows on the first frame;
    // next_folder_look is still 0, so the first tick searches again, and with the memo that repeat
    // is cheap.
    if (!game.image_exists && !game.building && chosen.empty()) {
      const std::string found = game.image_in_folders(&folder_memo);
      if (!found.empty()) pick_up(found, true);
    }
  }
  model.title = "Kickwell";
  model.settings = &settings;
  // Without input (or without an opened game) the menu gets null and frame shows a problem box on
  // the Controls page instead.
  model.input = input_ok ? &input : nullptr;
  model.row_edited_data = model.row_camera_distance = model.row_ball = model.row_time_limits = true;
  model.row_match_length = model.row_time_of_day = model.row_marker_size = model.row_goal_replay = true;
  model.row_ball_trail = model.row_button_hints = model.row_shirt_names = model.row_com_level = true;
  model.row_preset = true;
  // Off until the Sound page is first entered; tick then sets it from the remembered image.
  model.row_music_2005 = false;
  model.link_page = false;
  model.renderer = "chosen by the game when it starts";
}

void Launcher::load_files() {
  std::error_code ec;
  const fs::path user = game.user_dir();
  fs::create_directories(user, ec);
  settings_path = os::utf8(user / "settings_gr4.toml");
  settings = app::Settings{};
  // A file known to be absent, or one whose status cannot be read, starts from the Recommended
  // preset; an existing file is then read over the defaults.
  const fs::file_status st = fs::status(os::utf8_path(settings_path), ec);
  if (!fs::status_known(st) || st.type() == fs::file_type::not_found)
    app::apply_preset(app::Preset::Recommended, &settings);
  settings_error.clear();
  std::string text;
  // A failed load leaves settings_error set, and save_files writes nothing while it is set, so the
  // user's unreadable file is never overwritten.
  if (!app::load_settings(settings_path, &settings, &text))
    settings_error = text + ". The game keeps it aside and uses its defaults.";
  // The baseline save_files compares against, so nothing is written until the user changes
  // something.
  saved_settings = settings;
  input.set_control_set(input::HostInput::ControlSet::Players);
  input.load(os::utf8(user / "controls_gr4.toml"), nullptr);
  // init is tried only while input_ok is false, so one success is kept.
  if (!input_ok) input_ok = input.init(nullptr);
}

// Called on every tick and before play; it writes only when settings differ from the last saved
// snapshot.
void Launcher::save_files() {
  if (!game_ok) return;
  std::string text;
  if (!(settings == saved_settings) && settings_error.empty()) {
    // saved_settings advances only on success, so after a failure the difference remains and the
    // next call tries again.
    if (app::save_settings(settings_path, settings, &text, app::SettingsParts{true, false}))
      saved_settings = settings;
    else if (menu)
      menu->notify("Settings not saved: " + text, app::NoticeKind::Error);
  }
  if (input_ok) {
    text.clear();
    // A failed save that gives no message is not reported.
    if (!input.save(&text) && !text.empty() && menu) menu->notify("Controls not saved: " + text, app::NoticeKind::Error);
  }
}

bool Launcher::handle_event(const SDL_Event& event) {
  if (!input_ok) return false;
  // A binding capture sees the event first; only when it takes it is the event consumed. Otherwise
  // input still sees it but false is returned so the caller handles it too.
  if (input.capturing() && input.capture_event(event)) return true;
  input.handle_event(event);
  return false;
}

// in_folders is true for search results and false for the dialog's answer; page_changed moves the
// focus on the next frame.
void Launcher::pick_up(const std::string& image, bool in_folders) {
  chosen = image;
  chosen_in_folders = in_folders;
  check_chosen();
  page_changed = true;
}

void Launcher::look_in_folders() {
  // Any pending choice, even a rejected one, stops the automatic search, so it never replaces what
  // the user picked.
  if (game.image_exists || game.building || !chosen.empty()) return;
  const std::string found = game.image_in_folders(&folder_memo);
  if (!found.empty()) pick_up(found, true);
}

void Launcher::look_for_extras() {
  // Both look-ups key on chosen; an empty result clears a path found earlier.
  reva_path = gr4_rev_a::find(chosen);
  gr2002_path = Game::gr2002_beside(chosen);
}

void Launcher::tick() {
  if (input_ok) input.poll();
  save_files();

  // The music row is decided once per visit to the Sound page, from the remembered image, not on
  // every tick.
  if (page != kSoundPage) {
    sound_page_seen = false;
  } else if (!sound_page_seen) {
    sound_page_seen = true;
    model.row_music_2005 = !game.image.empty() && !gr4_rev_a::find(game.image).empty();
  }

  const uint64_t now = SDL_GetTicks();
  if (game_ok && now >= next_folder_look) {
    // The next time is taken from before the search, e.g. now 5000 gives the next search at 7000
    // however long this one takes.
    next_folder_look = now + kFolderLookMs;
    look_in_folders();
  }
  // Companion discs are looked for only on the Play page, for an accepted image, and never while a
  // build runs.
  if (chosen_ok && page == 0 && !game.building && now >= next_extras_look) {
    next_extras_look = now + kExtrasLookMs;
    look_for_extras();
  }

  std::string answer;
  // The dialog's answer replaces any earlier choice, including one found in the folders.
  if (dialog.take(&answer)) pick_up(answer, false);

  // build_result_seen is cleared only by build, so this runs once per build; on failure the choice
  // is kept so the user can try again.
  if (!build_result_seen && game.finished && !game.building) {
    build_result_seen = true;
    game.refresh();
    if (game.succeeded) {
      // The image is now the remembered one; its judgement goes with it.
      chosen.clear();
      chosen_ok = false;
      chosen_message.clear();
      chosen_in_folders = false;
      gr2002_path.clear();
      reva_path.clear();
    }
    page_changed = true;
  }
}

void Launcher::check_chosen() {
  // Extras are cleared before anything else so a rejected image never shows the companions of an
  // earlier one.
  chosen_ok = game.check_image(chosen, &chosen_message);
  gr2002_path.clear();
  reva_path.clear();
  if (chosen_ok) {
    // look_for_extras runs right away, so the timed repeat is pushed a full interval out.
    next_extras_look = SDL_GetTicks() + kExtrasLookMs;
    look_for_extras();
  }
}

void Launcher::choose_image() {
  static const SDL_DialogFileFilter kFilters[] = {{"Disc images (.iso, .gcm)", "iso;gcm"}, {"All files", "*"}};
  // The dialog wants the folder in the system's own form, ended by a separator.
  const char sep = char(fs::path::preferred_separator);
  std::string location = os::utf8(game.package.root);
  // On a system whose separator is '/', nothing changes; with '\\', e.g. "C:/kw" becomes
  // "C:\\kw\\".
  std::replace(location.begin(), location.end(), '/', sep);
  location += sep;
  dialog.show(window, location, kFilters, 2);
}

void Launcher::build(const std::string& image) {
  // build is reached while a page draws, and frame ends by copying page_changed_next into
  // page_changed, so setting both keeps the change alive for the next frame.
  build_result_seen = false;
  page_changed = true;
  page_changed_next = true;
  game.start_build(image);
}

void Launcher::play() {
  // Settings and controls are written first so the game reads the current ones; here play only
  // sets play_requested.
  save_files();
  play_requested = true;
}

void Launcher::save_options() {
  std::string text;
  if (!save_launcher_options(game.user_dir(), options, &text) && menu)
    menu->notify("Not saved: " + text, app::NoticeKind::Error);
}

void Launcher::problem(const std::string& text) { widgets::info_box(text.c_str(), true); }

void Launcher::focus_last() {
  // Takes effect only on a page-change frame, and marks the focus differently from frame's own
  // hand-off.
  if (page_changed) widgets::focus(widgets::last_item(), true);
}

void Launcher::frame() {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::kBackground);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##launcher", nullptr, flags);
  // Popped right after Begin, so the zero padding, square corners and background apply to this
  // window only.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  // Page keys.
  const ImGuiID id = ImGui::GetCurrentWindow()->ID;
  // Owning these keys keeps the page's own widgets and navigation from acting on them too.
  for (ImGuiKey key : {ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_GamepadL1, ImGuiKey_GamepadR1})
    ImGui::SetKeyOwner(key, id);
  // The shoulder buttons turn pages only when gamepad navigation is on.
  const bool pad = (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
  const bool next = ImGui::IsKeyPressed(ImGuiKey_PageDown, ImGuiInputFlags_None, id) ||
                    (pad && ImGui::IsKeyPressed(ImGuiKey_GamepadR1, ImGuiInputFlags_None, id));
  const bool prev = ImGui::IsKeyPressed(ImGuiKey_PageUp, ImGuiInputFlags_None, id) ||
                    (pad && ImGui::IsKeyPressed(ImGuiKey_GamepadL1, ImGuiInputFlags_None, id));
  const bool capturing = input_ok && input.capturing();
  // Ignored during a binding capture, so a key pressed to bind does not also turn the page.
  if ((next || prev) && !capturing) {
    page = step_page(page, next ? 1 : -1, game_ok);
    page_changed = true;
  }

  draw_nav();
  ImGui::SameLine(0, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme::px(36), theme::px(24)));
  ImGui::BeginChild("##page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
  // Each newly shown page starts at its top.
  if (page_changed) ImGui::SetScrollY(0);

  widgets::text(page == 0 ? "Kickwell" : kPageNames[page], 26, theme::kText, theme::Weight::Bold);
  if (page == 0) widgets::text("for Goalrush 4 Ver.Ostra", 16, theme::kMuted, theme::Weight::Regular);
  widgets::gap(10);

  switch (page) {
    case 0: page_play(); break;
    // The shared menu draws these pages, so menu must be non-null here.
    case 1: menu->draw_settings_page(app::Menu::Page::Game, model); break;
    case 2: menu->draw_settings_page(app::Menu::Page::Video, model); break;
    case 3: menu->draw_settings_page(app::Menu::Page::Sound, model); break;
    case 4:
      if (input_ok) menu->draw_settings_page(app::Menu::Page::Controls, model);
      else problem("No controllers could be read on this computer.");
      break;
    case 5: page_names(); break;
    default: page_info(); break;
  }

  if (page_changed) {
    // A page change hands the main button the focus by request:
    // SetItemDefaultFocus acts only on a window that is appearing.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // On the Play page an item that already holds the navigation focus keeps it; elsewhere the
    // last item drawn takes it.
    const bool keep = page == 0 && g.NavId != 0;
    if (!keep) widgets::focus(widgets::last_item(), false);
  }
  // The request made during this frame becomes next frame's page change, then is used up.
  page_changed = page_changed_next;
  page_changed_next = false;
  widgets::gap(16);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::End();
}

void Launcher::draw_nav() {
  const float w = theme::px(230);
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Drawn on the parent window's list before the child starts, so the band spans the whole display
  // height under the column.
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + w, at.y + io.DisplaySize.y), theme::kDeep);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme::px(18), theme::px(22)));
  ImGui::BeginChild("##nav", ImVec2(w, ImGui::GetWindowHeight()), ImGuiChildFlags_AlwaysUseWindowPadding,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::Indent(theme::px(10));
  widgets::text("Kickwell", 20, theme::kText, theme::Weight::Bold);
  ImGui::Unindent(theme::px(10));
  widgets::gap(14);

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(theme::px(10), theme::px(4)));
  for (int i = 0; i < 7; ++i) {
    // Without an opened game only Play (0) and Info (6) are listed.
    if (!game_ok && i != 0 && i != 6) continue;
    // Clicking the current page does nothing; otherwise a pending binding capture is cancelled so
    // it cannot catch input meant for the new page.
    if (widgets::nav_item(kPageNames[i], i == page) && i != page) {
      if (input_ok) input.cancel_capture();
      page = i;
      page_changed = true;
    }
  }
  ImGui::PopStyleVar();

  const bool newer = update.state() == UpdateCheck::update_available;
  const float bottom = ImGui::GetWindowContentRegionMax().y + ImGui::GetWindowPos().y - ImGui::GetWindowPos().y;
  // Room for the footer: three 22 px rows, 80 px, and 18 px more for the update line; at scale 1 a
  // bottom of 700 gives 554, or 536 with an update. The max keeps the footer below the page list
  // in a short window.
  const float want = bottom - 3 * theme::px(22) - theme::px(80) - (newer ? theme::px(18) : 0.0f);
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), want));
  ImGui::Indent(theme::px(10));
  widgets::key_hint("LB", "");
  ImGui::SameLine(0, theme::px(2));
  widgets::key_hint("RB", "Page");
  widgets::gap(6);
  widgets::text_wrapped("", 12, theme::kDim, theme::Weight::Regular, 0);
  widgets::gap(6);
  widgets::text("Version 1.1 (b81d09f)", 12, theme::kMuted, theme::Weight::Regular);
  if (newer)
    widgets::text(("Version " + update.latest() + " is available").c_str(), 12, theme::kSuccess,
                  theme::Weight::Regular);
  ImGui::Unindent(theme::px(10));
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace kickwell
