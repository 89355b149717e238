// The launcher's pages drawn headless, as the window draws them, in every
// state of the Play page and beside it: the harness fails a test on two items
// under one Dear ImGui ID. And the rebuild view's second "Build the game",
// which builds the image chosen in the dialog.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/menu.h"
#include "app/names.h"
#include "fixture.h"
#include "launcher/launcher.h"
#include "os/folders.h"
#include "support.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"

namespace {

namespace fs = std::filesystem;
using kickwell::Launcher;
using testing_support::UiHarness;

const std::string kAccepted = "This is Goalrush 4 (GQXJ3K), the release the game is built from.";

UiHarness::Options own_window() {
  UiHarness::Options o;
  o.window = false;  // the launcher's frame makes its own
  return o;
}

class LauncherPages : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_file(kit.dir / "user" / "launcher.toml", "check_updates = false\n");
    other = (kit.dir.path() / "discs" / "other copy.iso").string();
    ASSERT_TRUE(launcher_test::make_disc(other, "GQXJ3K", 1));
  }
  // One frame as the window loop draws it, between the menu's start and end.
  void draw(Launcher& l) {
    ui.set_ui([&] {
      l.frame();
      menu.draw_confirm(l.model);
      menu.draw_notices();
    });
  }
  // The remembered image must be built again, and another accepted one is chosen.
  static void rebuild_with_chosen(Launcher& l, const std::string& image, const std::string& chosen) {
    l.game.image = image;
    l.game.image_exists = true;
    l.game.why_build = "it was built by Kickwell 1.0, and this is Kickwell 1.1";
    l.chosen = chosen;
    l.chosen_ok = true;
    l.chosen_in_folders = false;
    l.chosen_message = kAccepted;
  }

 public:  // the states' set-up functions reach them
  launcher_test::BuildKit kit;
  std::string other;
  UiHarness ui{own_window()};
  app::Menu menu;
};

TEST_F(LauncherPages, NoIdConflictInAnyPageOrState) {
  const struct {
    const char* name;
    std::function<void(Launcher&, LauncherPages&)> set;
  } states[] = {
      {"image found in the ISO folder", [](Launcher&, LauncherPages&) {}},
      {"nothing chosen",
       [](Launcher& l, LauncherPages&) {
         l.chosen.clear();
         l.chosen_ok = false;
       }},
      {"rejected image",
       [](Launcher& l, LauncherPages&) {
         l.chosen = "/discs/other game.iso";
         l.chosen_ok = false;
         l.chosen_message = "This is not Goalrush 4 (GQXJ3K)";
       }},
      {"remembered image gone",
       [](Launcher& l, LauncherPages&) {
         l.game.image = "/gone/game.iso";
         l.game.image_exists = false;
         l.chosen.clear();
         l.chosen_ok = false;
       }},
      {"rebuild, another image chosen",
       [](Launcher& l, LauncherPages& t) { rebuild_with_chosen(l, t.kit.image, t.other); }},
      {"rebuild, a rejected image chosen",
       [](Launcher& l, LauncherPages& t) {
         rebuild_with_chosen(l, t.kit.image, "/discs/other game.iso");
         l.chosen_ok = false;
       }},
      {"ready, another image chosen, broken settings",
       [](Launcher& l, LauncherPages& t) {
         rebuild_with_chosen(l, t.kit.image, t.other);
         l.game.why_build.clear();
         l.settings_error = "settings_gr4.toml, line 1: syntax error. The game keeps it aside and uses its defaults.";
       }},
      {"failed build above the rebuild view",
       [](Launcher& l, LauncherPages& t) {
         rebuild_with_chosen(l, t.kit.image, t.other);
         l.game.finished = true;
         l.game.succeeded = false;
         l.game.error = "cancelled";
       }},
      {"names checked, with problems",
       [](Launcher& l, LauncherPages&) {
         l.names_check = app::check_edited_names("[team.1]\n0 = \"A\"\n0 = \"B\"\n[team.99]\n0 = \"Nowhere\"\n");
         l.names_checked = true;
         l.names_problem = "Could not make names_edited.toml: no room";
       }},
      {"a binding captured, a confirmation asked",
       [](Launcher& l, LauncherPages& t) {
         if (l.input_ok) {
           l.input.start_capture(input::HostInput::Keyboard, 0);
           t.menu.capture_control = 0;
         }
         t.menu.confirm = 3;
       }},
  };
  for (const auto& st : states) {
    SCOPED_TRACE(st.name);
    Launcher l(nullptr, &menu, kit.dir.path());
    ASSERT_TRUE(l.game_ok) << l.open_error;
    menu.confirm = 0;
    st.set(l, *this);
    draw(l);
    for (int page = 0; page < 7; ++page) {
      SCOPED_TRACE(page);
      l.page = page;
      l.page_changed = true;
      ui.step(3);
      // The mouse over each item of the page too: Dear ImGui's own count.
      for (const testing_support::UiItem& it : std::vector<testing_support::UiItem>(ui.all_items())) {
        if (it.window.find("##page") == std::string::npos) continue;
        ui.mouse_move(it.centre());
        ui.step(2);
      }
      ui.mouse_move(ImVec2(-100, -100));
    }
    if (l.input_ok) l.input.cancel_capture();
    ui.set_ui({});
  }
  // And without a package: Play and Info only.
  testing_support::TempDir empty("kw-nopkg");
  Launcher none(nullptr, &menu, empty.path());
  draw(none);
  for (int page : {0, 6}) {
    none.page = page;
    none.page_changed = true;
    ui.step(3);
  }
  ui.set_ui({});
  EXPECT_TRUE(ui.id_conflicts().empty());
}

// With the game to be built again and another image chosen, the lower
// "Build the game" is an item of its own: it has the focus by itself, and
// Return on it builds the chosen image, which the build then remembers.
TEST_F(LauncherPages, TheRebuildViewsSecondBuildButtonBuildsTheChosenImage) {
  Launcher l(nullptr, &menu, kit.dir.path());
  ASSERT_TRUE(l.game_ok) << l.open_error;
  rebuild_with_chosen(l, kit.image, other);
  draw(l);
  ui.step(3);
  const std::vector<const testing_support::UiItem*> remembered = ui.items("Build the game");
  ASSERT_EQ(remembered.size(), 1u);
  const testing_support::UiItem* chosen = ui.item("Build the game##chosen");
  ASSERT_NE(chosen, nullptr);
  EXPECT_GT(chosen->min.y, remembered[0]->max.y);
  EXPECT_EQ(ui.focused_id(), chosen->id);

  ui.tap(ImGuiKey_Enter);
  ASSERT_TRUE(l.game.building || l.game.finished);
  ui.set_ui({});
  ASSERT_TRUE(launcher_test::wait_for([&] { return !l.game.building; }, std::chrono::seconds(120)));
  ASSERT_TRUE(l.game.succeeded) << l.game.build_error();
  EXPECT_EQ(app::remembered_image(l.game.user_dir(), "GQXJ3K"), other);
}

}  // namespace
