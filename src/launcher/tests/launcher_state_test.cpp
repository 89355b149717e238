// The launcher window's state without a window: what it reads and saves, its
// timed look-ups, the dialog's answers and the end of a build.
#include <SDL3/SDL.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/menu.h"
#include "app/settings.h"
#include "fixture.h"
#include "launcher/launcher.h"
#include "os/folders.h"
#include "support.h"
#include "testing/not_a_file.h"
#include "testing/ui_harness.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kickwell::FileDialog;
using kickwell::Launcher;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kAccepted = "This is Goalrush 4 (GQXJ3K), the release the game is built from.";

// No update check: it would ask the network.
void quiet_options(const fs::path& home) { write_file(home / "user" / "launcher.toml", "check_updates = false\n"); }

void answer(Launcher& l, const char* path) {
  const char* files[] = {path, nullptr};
  FileDialog::on_dialog(l.dialog.begin("/"), files, 0);
}

// The timers wait 2 and 3 s; a test makes them due at once.
void tick_now(Launcher& l) {
  l.next_folder_look = 0;
  l.next_extras_look = 0;
  l.tick();
}

TEST(LauncherState, WithoutAPackageNothingIsReadOrWritten) {
  TempDir home("kw-nopkg");
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  EXPECT_FALSE(l.game_ok);
  EXPECT_NE(l.open_error, "");
  EXPECT_EQ(l.model.input, nullptr);
  EXPECT_EQ(l.model.settings, &l.settings);
  EXPECT_EQ(std::string(l.model.title), "Kickwell");
  l.settings.free_play = !l.settings.free_play;
  tick_now(l);
  EXPECT_TRUE(fs::is_empty(home.path()));
  EXPECT_TRUE(menu.notices.empty());
}

TEST(LauncherState, FolderLookUpAtStartAndOnItsTimer) {
  TempDir home("kw-look");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok) << l.open_error;
  EXPECT_EQ(l.chosen, "");
  EXPECT_TRUE(fs::exists(home / "user" / "names_edited.toml"));

  const fs::path image = home / "ISO" / "game.iso";
  ASSERT_TRUE(launcher_test::make_disc(image, "GQXJ3K", launcher_test::kGameSeed));
  l.page_changed = false;
  l.tick();  // the first tick looks at once
  EXPECT_EQ(l.chosen, os::utf8(image));
  EXPECT_TRUE(l.chosen_in_folders);
  EXPECT_TRUE(l.chosen_ok);
  EXPECT_EQ(l.chosen_message, kAccepted);
  EXPECT_TRUE(l.page_changed);

  // While an image is chosen the folders are not searched again.
  fs::remove(image);
  tick_now(l);
  EXPECT_EQ(l.chosen, os::utf8(image));
}

TEST(LauncherState, DialogAnswers) {
  TempDir home("kw-dialog");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  const fs::path good = home / "discs" / "game.iso", other = home / "discs" / "other.iso";
  ASSERT_TRUE(launcher_test::make_disc(good, "GQXJ3K", launcher_test::kGameSeed));
  ASSERT_TRUE(launcher_test::make_disc(other, "GQXJ3K", 9));
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok);

  // Two answers before a tick: the later one wins.
  answer(l, os::utf8(other).c_str());
  answer(l, os::utf8(good).c_str());
  l.tick();
  EXPECT_EQ(l.chosen, os::utf8(good));
  EXPECT_FALSE(l.chosen_in_folders);
  EXPECT_TRUE(l.chosen_ok);

  // A cancelled dialog leaves the choice as it was.
  const char* none[] = {nullptr};
  FileDialog::on_dialog(l.dialog.begin("/"), none, -1);
  l.tick();
  EXPECT_EQ(l.chosen, os::utf8(good));

  // A rejected image: its reason, and no companion discs.
  answer(l, os::utf8(other).c_str());
  l.tick();
  EXPECT_EQ(l.chosen, os::utf8(other));
  EXPECT_FALSE(l.chosen_ok);
  EXPECT_NE(l.chosen_message, "");
  EXPECT_EQ(l.chosen_message.back(), '.');
  EXPECT_EQ(l.gr2002_path, "");
}

TEST(LauncherState, SettingsSavedOnlyAfterAChange) {
  TempDir home("kw-settings");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok);
  const fs::path file = home / "user" / "settings_gr4.toml";
  // A missing file starts from the Recommended preset and stays missing.
  EXPECT_EQ(app::preset_of(l.settings), app::Preset::Recommended);
  tick_now(l);
  EXPECT_FALSE(fs::exists(file));

  l.settings.free_play = !l.settings.free_play;
  l.tick();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(l.saved_settings == l.settings);
  EXPECT_TRUE(menu.notices.empty());

  // Read back by a new launcher, the change is there.
  Launcher again(nullptr, &menu, home.path());
  EXPECT_TRUE(again.settings == l.settings);
}

TEST(LauncherState, BrokenSettingsFileIsNeverSaved) {
  TempDir home("kw-broken");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  const fs::path file = home / "user" / "settings_gr4.toml";
  write_file(file, "[game\nfree_play = true\n");
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok);
  EXPECT_EQ(l.settings_error.rfind(os::utf8(file), 0), 0u) << l.settings_error;
  const std::string tail = ". The game keeps it aside and uses its defaults.";
  ASSERT_GT(l.settings_error.size(), tail.size());
  EXPECT_EQ(l.settings_error.substr(l.settings_error.size() - tail.size()), tail);
  l.settings.free_play = !l.settings.free_play;
  tick_now(l);
  EXPECT_EQ(read_file(file), "[game\nfree_play = true\n");
}

// Settings and controls that are no regular file: the launcher starts with
// the defaults, says it cannot read the settings, and saves over neither.
TEST(LauncherState, SettingsAndControlsThatAreNoFileAreNeverSavedOver) {
  for (testing_support::NotAFile kind : testing_support::not_a_file_kinds()) {
    SCOPED_TRACE(testing_support::name_of(kind));
    TempDir home("kw-notafile");
    launcher_test::make_home(home.path(), false);
    quiet_options(home.path());
    const fs::path settings = home / "user" / "settings_gr4.toml", controls = home / "user" / "controls_gr4.toml";
    ASSERT_TRUE(testing_support::make_not_a_file(kind, settings));
    ASSERT_TRUE(testing_support::make_not_a_file(kind, controls));
    const std::string settings_before = testing_support::state_of(settings);
    const std::string controls_before = testing_support::state_of(controls);
    app::Menu menu;
    std::unique_ptr<Launcher> l;
    EXPECT_TRUE(testing_support::returns_without_a_writer(
        [&] { l = std::make_unique<Launcher>(nullptr, &menu, home.path()); }, {settings, controls}))
        << "the launcher waited for a writer";
    ASSERT_TRUE(l->game_ok) << l->open_error;
    EXPECT_EQ(l->settings_error, "cannot read " + os::utf8(settings) + ". The game keeps it aside and uses its defaults.");
    EXPECT_TRUE(l->settings == app::Settings{});
    l->settings.free_play = !l->settings.free_play;
    l->input.set_bindings(input::HostInput::Gamepad, 9, {"x"});
    tick_now(*l);
    tick_now(*l);
    EXPECT_TRUE(menu.notices.empty()) << menu.notices.front().text;
    EXPECT_EQ(testing_support::state_of(settings), settings_before);
    EXPECT_EQ(testing_support::state_of(controls), controls_before);
  }
}

// The Names page's check reads what is no regular file as an empty file.
TEST(LauncherState, NamesCheckOfWhatIsNoFileReadsEmpty) {
  for (testing_support::NotAFile kind : testing_support::not_a_file_kinds()) {
    SCOPED_TRACE(testing_support::name_of(kind));
    TempDir home("kw-notafile");
    launcher_test::make_home(home.path(), false);
    quiet_options(home.path());
    app::Menu menu;
    Launcher l(nullptr, &menu, home.path());
    ASSERT_TRUE(l.game_ok) << l.open_error;
    const fs::path names = home / "user" / "names_edited.toml";
    fs::remove(names);
    ASSERT_TRUE(testing_support::make_not_a_file(kind, names));
    testing_support::UiHarness::Options own_window;
    own_window.window = false;  // the launcher draws its own
    testing_support::UiHarness ui(own_window);
    l.page = 5;
    ui.set_ui([&] { l.frame(); });
    ui.step(2);
    bool clicked = false;
    EXPECT_TRUE(testing_support::returns_without_a_writer([&] { clicked = ui.click("Check the file"); }, {names}))
        << "the check waited for a writer";
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(l.names_checked);
    EXPECT_TRUE(l.names_check.names.names.empty() && l.names_check.names.problems.empty());
  }
}

// Files nested deep enough to run the TOML library out of stack are syntax
// errors: the settings are not saved, the controls set aside, no image known.
TEST(LauncherState, DeeplyNestedFilesAreSyntaxErrors) {
  TempDir home("kw-deep");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  std::string deep = "[a";
  for (int i = 0; i < 300000; ++i) deep += ".a";
  deep += "]\n";
  const fs::path user = home / "user";
  write_file(user / "settings_gr4.toml", deep);
  write_file(user / "controls_gr4.toml", deep);
  write_file(user / "images.toml", deep);
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok) << l.open_error;
  EXPECT_EQ(l.settings_error, os::utf8(user / "settings_gr4.toml") +
                                  ": line 1: nested deeper than 128 levels. The game keeps it aside and uses its defaults.");
  EXPECT_EQ(l.game.image, "");
  l.settings.free_play = !l.settings.free_play;
  tick_now(l);
  EXPECT_EQ(read_file(user / "settings_gr4.toml"), deep);
  EXPECT_EQ(read_file(user / "controls_gr4.toml.bad"), deep);
  EXPECT_EQ(read_file(user / "images.toml"), deep);
}

TEST(LauncherState, FailedSaveIsANoticeAndTriedAgain) {
  TempDir home("kw-nosave");
  launcher_test::make_home(home.path(), false);
  quiet_options(home.path());
  app::Menu menu;
  Launcher l(nullptr, &menu, home.path());
  ASSERT_TRUE(l.game_ok);
  // A folder where the file should be: the write cannot replace it.
  fs::create_directories(home / "user" / "settings_gr4.toml" / "x");
  l.settings.free_play = !l.settings.free_play;
  l.tick();
  ASSERT_EQ(menu.notices.size(), 1u);
  EXPECT_EQ(menu.notices[0].text.rfind("Settings not saved: ", 0), 0u) << menu.notices[0].text;
  EXPECT_EQ(menu.notices[0].kind, app::NoticeKind::Error);
  EXPECT_FALSE(l.saved_settings == l.settings);
  l.tick();  // the same text only renews its notice
  EXPECT_EQ(menu.notices.size(), 1u);
}

TEST(LauncherState, EndOfABuild) {
  launcher_test::BuildKit kit;
  quiet_options(kit.dir.path());
  app::Menu menu;
  Launcher l(nullptr, &menu, kit.dir.path());
  ASSERT_TRUE(l.game_ok) << l.open_error;
  ASSERT_EQ(l.chosen, kit.image);
  ASSERT_TRUE(l.chosen_ok);

  // A cancelled build keeps the image chosen.
  launcher_test::set_env("FAKECC_DELAY_MS", "300");
  l.build(l.chosen);
  EXPECT_FALSE(l.build_result_seen);
  l.game.cancel_build();
  ASSERT_TRUE(launcher_test::wait_for([&] { return !l.game.building; }, std::chrono::seconds(60)));
  l.tick();
  EXPECT_TRUE(l.build_result_seen);
  EXPECT_FALSE(l.game.succeeded);
  EXPECT_EQ(l.chosen, kit.image);
  EXPECT_TRUE(l.chosen_ok);

  // A successful one clears the choice with everything said about it.
  launcher_test::set_env("FAKECC_DELAY_MS", "");
  l.build(l.chosen);
  ASSERT_TRUE(launcher_test::wait_for([&] { return !l.game.building; }, std::chrono::seconds(60)));
  ASSERT_TRUE(l.game.succeeded) << l.game.build_error();
  l.page_changed = false;
  l.tick();
  EXPECT_TRUE(l.page_changed);
  EXPECT_EQ(l.chosen, "");
  EXPECT_FALSE(l.chosen_ok);
  EXPECT_EQ(l.chosen_message, "");
  EXPECT_EQ(l.game.image, kit.image);
  EXPECT_TRUE(l.game.image_exists);
  EXPECT_EQ(l.game.why_build, "");
  // The remembered image exists: no look-up brings the image back as chosen.
  tick_now(l);
  EXPECT_EQ(l.chosen, "");
}

}  // namespace
