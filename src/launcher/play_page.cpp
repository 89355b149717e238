// The Play page: from a missing game to a running one.
#include <imgui.h>

#include <SDL3/SDL_misc.h>

#include <algorithm>

#include "app/settings.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "launcher/launcher.h"
#include "launcher/page_texts.h"

namespace kickwell {

namespace theme = app::theme;
namespace widgets = app::widgets;
using theme::Weight;
using widgets::Kind;

// Starts build(image) when the 320-wide primary button is pressed; focus_last is called right
// after, as it is after this page's other main buttons.
void Launcher::build_button(const char* label, const std::string& image) {
  if (widgets::big_button(label, Kind::Primary, true, 320)) build(image);
  focus_last();
}

// The update banner comes first and shows in every state of the page, even when the package could
// not be opened.
void Launcher::page_play() {
  draw_update();
  // Without an opened package only the open error is shown, and nothing below reads game.
  if (!game_ok) {
    problem(open_error);
    return;
  }
  const bool building = game.building;
  // The build view shows while building and also after a failed build. After a failure, control
  // goes on, so the ready or setup view is drawn below the error.
  if (building || (game.finished && !game.succeeded)) draw_build();
  // While building, the ready and setup views stay hidden, so neither Play nor another build can
  // be pressed.
  if (building) return;
  // Ready needs the image still on disk and no reason to rebuild. Every other case, including a
  // missing image or a rebuild reason, goes to setup.
  if (game.image_exists && game.why_build.empty()) draw_ready();
  else draw_setup();
}

void Launcher::draw_update() {
  // Only update_available draws anything; checking, failure and up-to-date leave this page
  // untouched.
  if (update.state() != UpdateCheck::update_available) return;
  widgets::text(("Version " + update.latest() + " is available").c_str(), 16, theme::kSuccess, Weight::Bold);
  widgets::text_wrapped(
      "You have 1.1. Download the new package and unpack it over this folder: your user folder (settings, controls, "
      "names) stays as it is.",
      12, theme::kMuted, Weight::Regular, 0);
  widgets::gap(2);
  // Opens update.page() in the system's browser through SDL_OpenURL; its result is not checked.
  if (widgets::pill_button("Open the download page", Kind::Primary, true, 0)) SDL_OpenURL(update.page().c_str());
  widgets::gap(12);
}

void Launcher::draw_build() {
  // page_play reaches this while not building only after a failed build, so this branch shows the
  // failure text instead of the progress bar.
  if (!game.building) {
    problem("The game could not be built: " + game.build_error());
    widgets::gap(8);
    return;
  }
  widgets::section("Building the game", "");
  // The bar is at most 560 scaled pixels wide, narrower when the window is, and 14 high. A
  // rounding of half its height makes both ends round.
  const float b = std::min(theme::px(560), ImGui::GetContentRegionAvail().x);
  const float h = theme::px(14);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(at, ImVec2(at.x + b, at.y + h), theme::kSurface, h / 2);
  const double progress = std::clamp(game.progress.load(), 0.0, 1.0);
  // Nothing is filled at 0. Above that, the fill is at least h wide so its rounded ends still fit:
  // at progress 0.02 of a 560 bar, the 11.2 pixels become 14.
  if (progress > 0)
    list->AddRectFilled(at, ImVec2(at.x + std::max(float(progress) * b, h), at.y + h), theme::kPrimary, h / 2);
  // Drawing through the draw list does not move ImGui's cursor, so this invisible item reserves
  // the bar's space before the log lines.
  ImGui::Dummy(ImVec2(b, h));
  widgets::gap(6);
  for (const std::string& line : last_lines(game.build_lines()))
    widgets::text_wrapped(line.c_str(), 12, theme::kMuted, Weight::Regular, 0);
  widgets::gap(8);
  if (widgets::pill_button("Cancel", Kind::Secondary, true, 0)) game.cancel_build();
  focus_last();
}

void Launcher::draw_ready() {
  widgets::section("Preset",
                   "Recommended: widescreen, sharp, free play, screens that wait, longer matches, your players' names. "
                   "Original: as at the cabinet. Custom: your own choice (Game and Video pages).");
  const app::Preset p = app::preset_of(settings);
  // Each preset button's width in unscaled units. The scaled space left after two 12-pixel gaps is
  // split in three, capped at 240 scaled pixels, then divided by the scale. At scale 1 with 900
  // pixels free: (900 - 24) / 3 = 292, capped to 240.
  const float w =
      std::min(theme::px(240), (ImGui::GetContentRegionAvail().x - 2 * theme::px(12)) / 3) / theme::scale();
  const struct {
    const char* label;
    app::Preset preset;
  } buttons[] = {{"Recommended", app::Preset::Recommended}, {"Original", app::Preset::Original},
                 {"Custom", app::Preset::Custom}};
  for (int i = 0; i < 3; ++i) {
    if (i) ImGui::SameLine(0, theme::px(12));
    // The preset that the current settings match, as preset_of reports it, is drawn as Primary, so
    // the highlight follows the settings whatever changed them.
    const bool pressed =
        widgets::big_button(buttons[i].label, p == buttons[i].preset ? Kind::Primary : Kind::Secondary, true, w);
    if (!pressed) continue;
    // Custom changes no settings: it moves to page 1 and raises both page-change flags.
    if (buttons[i].preset == app::Preset::Custom) {
      page = 1;
      page_changed = page_changed_next = true;
    } else {
      app::apply_preset(buttons[i].preset, &settings);
    }
  }
  widgets::gap(18);
  // Three buttons and their two 12-unit gaps make 3 * w + 24, so Play spans the row above: 744
  // units when w is 240.
  if (widgets::big_button("Play", Kind::Primary, true, 3 * w + 24)) play();
  focus_last();
  widgets::gap(6);
  // The options are saved only on frames where row_toggle returns true.
  if (widgets::row_toggle({"Start directly",
                           "Next time the game starts at once, without this window. Hold Shift as it starts to see "
                           "the window again.",
                           true},
                          &options.start_directly))
    save_options();
  widgets::gap(10);
  widgets::text_wrapped(("Disc image: " + game.image).c_str(), 12, theme::kMuted, Weight::Regular, 0);
  if (widgets::pill_button("Use another disc image", Kind::Secondary, true, 0)) choose_image();
  // chosen holds another image picked on this page. Its message always shows, as an error box or
  // not, but a build from it is offered only when chosen_ok.
  if (!chosen.empty()) {
    widgets::gap(6);
    widgets::text_wrapped(chosen.c_str(), 12, theme::kMuted, Weight::Regular, 0);
    widgets::info_box(chosen_message.c_str(), !chosen_ok);
    if (chosen_ok && widgets::pill_button("Build the game from it", Kind::Primary, true, 0)) build(chosen);
  }
  if (!settings_error.empty()) {
    widgets::gap(8);
    problem(settings_error);
  }
}

void Launcher::draw_setup() {
  // Two cases share this view: the image is still there but the build must be redone, or there is
  // no usable image at all.
  if (game.image_exists && !game.why_build.empty()) {
    widgets::section("The game must be built again", "");
    widgets::text_wrapped(("Why: " + game.why_build + ". It takes a few minutes, from the same disc image.").c_str(),
                          14, theme::kText, Weight::Regular, 0);
    widgets::gap(8);
    build_button("Build the game", game.image);
    widgets::gap(4);
    if (widgets::pill_button("Use another disc image", Kind::Secondary, true, 0)) choose_image();
  } else {
    widgets::section("Set up the game", "");
    widgets::text_wrapped(
        "The game is built from your own disc image of Goalrush 4 Ver.Ostra (the Export release, GQXJ3K), on this "
        "computer, once. Nothing from it leaves your computer. The first time, the compiler is downloaded too (about "
        "190 MB).",
        14, theme::kMuted, Weight::Regular, 0);
    // An image path is recorded but no longer exists on disk, so the user is asked to pick it
    // again.
    if (!game.image.empty() && !game.image_exists)
      problem("The disc image the game was built from is no longer at " + game.image + ". Choose it again.");
    widgets::gap(8);
    // Once a usable image is chosen, found_image replaces the choose button and already shows
    // chosen, so the listing at the end is skipped.
    if (chosen_ok) {
      found_image();
      return;
    }
    if (widgets::big_button("Choose your disc image", Kind::Primary, true, 320)) choose_image();
    focus_last();
    widgets::gap(4);
    widgets::text_wrapped("Or put it in the ISO folder next to this program: it is found at once.", 12, theme::kMuted,
                          Weight::Regular, 0);
  }
  if (!chosen.empty()) {
    widgets::gap(8);
    widgets::text_wrapped(chosen.c_str(), 12, theme::kMuted, Weight::Regular, 0);
    widgets::info_box(chosen_message.c_str(), !chosen_ok);
    // In the rebuild case this adds a second Build button. ImGui hides the text after ## in the
    // label but uses it to keep the two IDs apart.
    if (chosen_ok) {
      widgets::gap(6);
      // The rebuild view's own button above carries the same label.
      build_button("Build the game##chosen", chosen);
    }
  }
}

void Launcher::found_image() {
  // The heading names the ISO folder only when chosen_in_folders says the image was found there
  // rather than picked.
  widgets::text(chosen_in_folders ? "Disc image found in the ISO folder" : "Disc image found", 20, theme::kSuccess,
                Weight::Bold);
  widgets::gap(2);
  widgets::text_wrapped(chosen_message.c_str(), 14, theme::kSuccess, Weight::Regular, 0);
  widgets::text_wrapped(chosen.c_str(), 12, theme::kMuted, Weight::Regular, 0);
  widgets::gap(10);
  // The disc list sits between the found image and its Build button, so what the build will give
  // is seen before pressing it.
  draw_discs();
  widgets::gap(10);
  build_button("Build the game", chosen);
  widgets::gap(4);
  if (widgets::pill_button("Use another disc image", Kind::Secondary, true, 0)) choose_image();
}

void Launcher::draw_discs() {
  widgets::section("Your discs",
                   "The optional discs are used from the same folder as the game's image, at each start of the game: "
                   "one put there later is used without building again.");
  // Each row is marked Required or Optional, green when found and dimmed when not. The path line
  // appears only for a found disc with a non-empty path.
  const auto row = [](bool required, bool found, const char* title, const char* description, const std::string& path) {
    const std::string head =
        std::string(required ? "Required" : "Optional") + (found ? " - found:  " : " - not found:  ") + title;
    widgets::text(head.c_str(), 14, found ? theme::kSuccess : theme::kDim, Weight::Bold);
    widgets::text_wrapped(description, 12, theme::kMuted, Weight::Regular, 0);
    if (found && !path.empty()) widgets::text_wrapped(path.c_str(), 12, theme::kDim, Weight::Regular, 0);
    widgets::gap(6);
  };
  // The game's own disc is always listed as found, with no path, because this list is drawn only
  // after an image was found.
  row(true, true, "Goalrush 4 Ver.Ostra (Export, GQXJ3K)",
      "The game is built from it, the 15 added countries too: their squads, kits, flags and select panels.", "");
  row(false, !gr2002_path.empty(), "Goalrush 2002 (GameCube, USA)",
      "The announcer's calls of 10 new countries, and its league background for the league's screens. As .iso, .gcm "
      "or .ciso.",
      gr2002_path);
  row(false, !reva_path.empty(), "Goalrush 4 of 2005 (Export, Rev A)",
      "The announcer's own calls of 9 new countries, the original select panels, list flags and kit icons of 11, and "
      "the option Music of 2005 (Sound page). Decrypted, as .iso, .gcm or .bin.",
      reva_path);
  widgets::text("If you build now, you get:", 14, theme::kText, Weight::Bold);
  // The arguments follow build_gives' order, Rev A first; each is true when that disc's path was
  // found.
  widgets::text_wrapped(build_gives(!reva_path.empty(), !gr2002_path.empty()), 14, theme::kMuted, Weight::Regular, 0);
}

}  // namespace kickwell
