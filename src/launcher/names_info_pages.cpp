// The Names page (the player-names file) and the Info page (versions, the
// update check, the About texts).
#include <SDL3/SDL_misc.h>

#include <system_error>

#include "app/theme.h"
#include "app/widgets.h"
#include "launcher/file_url.h"
#include "launcher/launcher.h"
#include "launcher/page_texts.h"
#include "os/text.h"

namespace kickwell {

namespace fs = std::filesystem;
namespace theme = app::theme;
namespace widgets = app::widgets;
using theme::Weight;
using widgets::Kind;

namespace {

// The system opens the folder or file with its default program; a failure
// is not reported.
void open_in_system(const fs::path& path) { SDL_OpenURL(file_url(path).c_str()); }

// Nothing is drawn for an empty list. The title is in the danger colour for errors; of the lines
// from list_lines, the first 12 wrap and the 13th on are drawn single-line.
void list(const char* title, const std::vector<std::string>& items, bool error) {
  if (items.empty()) return;
  widgets::gap(6);
  widgets::text(title, 16, error ? theme::kDanger : theme::kText, Weight::Bold);
  const std::vector<std::string> lines = list_lines(items);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < 12) widgets::text_wrapped(lines[i].c_str(), 12, theme::kMuted, Weight::Regular, 0);
    else widgets::text(lines[i].c_str(), 12, theme::kMuted, Weight::Regular);
  }
}

// What cannot be read as a regular file (a FIFO would hold the window in
// open(), a device would fill memory) reads as empty.
std::string read_all(const fs::path& path) {
  // A read failure gives an empty text, which the names check then judges.
  std::string text;
  if (!os::read_file(os::utf8(path), &text)) return {};
  return text;
}

}  // namespace

void Launcher::page_names() {
  const fs::path user = game.user_dir();
  const fs::path target = user / "names_edited.toml";
  const fs::path shipped = game.default_names();
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  // A status that cannot be read counts as no file, so the page offers to make one.
  const bool exists = fs::status_known(st) && st.type() != fs::file_type::not_found;

  widgets::text_wrapped(
      "Your own names for the game's players: names_edited.toml in the user folder. The game uses them with "
      "\"Players' names: Edited data\" (Game page, on in the Recommended preset), from the next team selection. The "
      "file says how to write it; the check below finds names the game can't show, players given twice and players "
      "left out.",
      14, theme::kMuted, Weight::Regular, 0);
  widgets::gap(8);
  widgets::row_text({"Names file", exists ? "In the user folder." : "Not made yet.", true},
                    exists ? "names_edited.toml" : "none");
  if (widgets::row_button({"User folder", "Your settings, controls, saves and names file.", true}, "Open folder",
                          Kind::Secondary))
    open_in_system(user);
  // Offered only when no names file exists and the shipped one does; the copy happens in this
  // frame, and the next frame finds the file and shows Check instead.
  if (!exists && fs::exists(shipped, ec)) {
    if (widgets::row_button({"Start a names file", "A copy of the names that come with it (the squads around 2006).",
                             true},
                            "Make it", Kind::Secondary)) {
      std::error_code copy_error;
      // copy_file without overwrite options fails if the target appeared meanwhile, and that error
      // goes to names_problem.
      fs::copy_file(shipped, target, copy_error);
      if (copy_error)
        names_problem = "Could not make " + os::utf8(target) + ": " + os::error_message(copy_error);
    }
  }
  if (exists) {
    if (widgets::row_button({"Check the file", "Reads it as the game does and lists what it would leave out.", true},
                            "Check", Kind::Primary)) {
      // The check runs only on the press, and its result is kept until the next press, so later
      // edits to the file show only after checking again.
      names_check = app::check_edited_names(read_all(target));
      names_checked = true;
      names_problem.clear();
    }
  }
  // A copy error stays shown on every frame until a Check clears it.
  if (!names_problem.empty()) problem(names_problem);
  // Nothing below shows until the file has been checked once.
  if (!names_checked) return;
  widgets::gap(10);
  const NamesSummary summary = names_summary(names_check);
  widgets::info_box(summary.text.c_str(), summary.error);
  list("Left out", names_check.names.problems, true);
  list("Given twice", names_check.twice, true);
  list("Missing (the game keeps its own names for these)", names_check.missing, false);
  list("Empty in the game itself (nothing to name)", names_check.placeholders, false);
}

void Launcher::page_info() {
  widgets::row_text({"Kickwell", "This launcher.", true}, "1.1, commit b81d09f");
  if (game_ok) {
    widgets::row_text({"The game", "What the built game says it is.", true},
                      game.built_version.empty() ? "not built yet" : game.built_version.c_str());
    if (widgets::row_toggle({"Check for updates",
                             "When this window opens, ask GitHub whether there is a newer version (only its number is "
                             "fetched; nothing is downloaded or sent).",
                             true},
                            &options.check_updates)) {
      // A change takes effect at once, starting or stopping the check, and launcher.toml is
      // written on each change.
      if (options.check_updates) update.start();
      else update.stop();
      save_options();
    }
    const UpdateCheck::State state = update.state();
    const std::string status = update_status(state, update.latest(), update.problem());
    widgets::row_text({"Newest version", "On GitHub (Brindlework/kickwell).", true}, status.c_str());
    // Download shows only when a newer version is known; otherwise Check now is offered, but not
    // while a check runs, so a running check is never restarted.
    if (state == UpdateCheck::update_available) {
      if (widgets::row_button({"Download", "The new version's page, with the package.", true}, "Open page",
                              Kind::Primary))
        SDL_OpenURL(update.page().c_str());
    } else if (state != UpdateCheck::checking) {
      if (widgets::row_button({"Check now", "Ask GitHub again.", true}, "Check", Kind::Secondary)) update.start();
    }
  }
  widgets::gap(8);
  widgets::info_box("", false);
  widgets::gap(8);
  widgets::section("About", "");
  widgets::text_wrapped("", 14, theme::kText, Weight::Regular, 0);
  widgets::gap(4);
  widgets::text_wrapped(
      "It contains nothing from the game: you need your own disc image, from which the game is built on this "
      "computer. The game's name is used only to say which game it plays.",
      14, theme::kMuted, Weight::Regular, 0);
  widgets::gap(4);
  widgets::text_wrapped(
      "The path of your disc image is kept in the user folder (images.toml), on this computer only: the game reads "
      "the image every time it starts.",
      14, theme::kMuted, Weight::Regular, 0);
  widgets::gap(8);
  // Both links are built from the package root, so they show only when the package opened.
  if (game_ok) {
    if (widgets::row_button({"Licences", "This program's and those of the code it contains.", true}, "Open folder",
                            Kind::Secondary))
      open_in_system(game.package.root / "licenses");
    if (widgets::row_button({"Notices", "Who made what, and where it came from.", true}, "Open", Kind::Secondary))
      open_in_system(game.package.root / "NOTICE.md");
  }
}

}  // namespace kickwell
