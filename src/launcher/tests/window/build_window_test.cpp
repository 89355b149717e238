// Building from the launcher window, cancelling, closing it during a build,
// building again from another image, playing, and the "Start directly" switch
// with the direct start it leads to.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "installer/process.h"
#include "launcher/tests/fixture.h"
#include "os/folders.h"
#include "os/text.h"
#include "session.h"

#ifdef KICKWELL_DEMOKIT_DIR
#include "demo_package.h"
#endif

namespace {

namespace fs = std::filesystem;
using window_test::kDanger;
using window_test::kPrimary;
using window_test::kSuccess;
using window_test::Session;
using xsession::Image;

int page(const Image& i, uint32_t c) { return Session::page_count(i, c); }

// A found image's view: its green heading and the yellow Build button.
bool found_view(const Image& i) { return page(i, kSuccess) > 200 && page(i, kPrimary) > 3000; }
// The build view: no yellow button and no red box, only Cancel.
bool build_view(const Image& i) { return page(i, kPrimary) < 200 && page(i, kDanger) == 0; }

TEST(LauncherBuild, BuildThenCancel) {
  launcher_test::BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "3000");
  Session s("cancel");
  s.home = kit.dir.path();
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.start();
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  s.shot_when("found", found_view);
  s.key("Return");  // "Build the game"
  s.shot_when("building", build_view);
  ASSERT_TRUE(xsession::wait_until([&] { return kit.compiles() > 0; }, 60));
  s.key("Return");  // Cancel has the focus
  // The failure box with the cancellation, above the found image again.
  s.shot_when("cancelled", [](const Image& i) { return page(i, kDanger) > 50 && page(i, kSuccess) > 200; });
  EXPECT_FALSE(fs::exists(kit.dir / "build" / "game" / "demo.dll"));
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
}

// The middle of the lowest yellow band of the page (a primary button), in
// screen pixels; false without one.
bool lowest_primary(const Image& i, int* x, int* y) {
  const int x0 = Session::origin_x + 240, x1 = Session::origin_x + 1120;
  int bottom = -1, top = -1;
  for (int row = std::min(i.height, Session::origin_y + 720) - 1; row >= Session::origin_y; --row) {
    const bool band = i.count(kPrimary, x0, row, x1, row + 1) > 200;
    if (band && bottom < 0) bottom = row;
    if (band) top = row;
    if (!band && bottom >= 0) break;
  }
  if (bottom < 0) return false;
  int left = -1, right = -1;
  for (int col = x0; col < x1; ++col)
    if (i.count(kPrimary, col, top, col + 1, top + 1) > 0) {
      if (left < 0) left = col;
      right = col;
    }
  *x = (left + right) / 2;
  *y = (top + bottom) / 2;
  return true;
}

// A game built by another version must be built again; another image chosen
// in the dialog brings a second "Build the game", and a click on that one
// builds from the chosen image, which the build then remembers.
TEST(LauncherBuild, RebuildFromTheImageChosenInTheDialog) {
  launcher_test::BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "1000");
  Session s("rebuild-chosen");
  s.home = kit.dir.path();
  testing_support::write_file(kit.dir / "build" / "game" / "demo.dll", "built before\n");
  testing_support::write_file(kit.dir / "build" / "game" / "demo.dll.version", "Kickwell 1.0: Goalrush 4 (GQXJ3K)\n");
  ASSERT_TRUE(app::remember_image(kit.dir / "user", "GQXJ3K", kit.image));
  const fs::path other = s.dir() / "discs" / "other copy.iso";
  ASSERT_TRUE(launcher_test::make_disc(other, "GQXJ3K", 1));
  s.answer_dialog(other.string());
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.start();
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  // "The game must be built again" with its one yellow button, which has the focus.
  s.shot_when("rebuild", [](const Image& i) { return page(i, kPrimary) > 10000 && page(i, kPrimary) < 20000; });
  s.key("Down Return");  // "Use another disc image"
  // The chosen image's block: its blue box and a second yellow button.
  const Image chosen = s.shot_when("chosen", [](const Image& i) {
    return page(i, kPrimary) > 25000 && page(i, window_test::kAccent) > 20 && page(i, kDanger) == 0;
  });
  EXPECT_NE(s.zenity_log().find("--file-selection\n"), std::string::npos) << s.zenity_log();
  int x = 0, y = 0;
  ASSERT_TRUE(lowest_primary(chosen, &x, &y));
  s.x.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  // Hovered, the lower button alone lights up (and nothing of Dear ImGui's own shows).
  s.shot_when("hovered", [](const Image& i) { return page(i, kPrimary) > 10000 && page(i, kPrimary) < 20000; });
  s.x.xdotool({"click", "1"});
  s.shot_when("building", build_view);
  // Built: the ready view with its yellow preset and Play buttons.
  s.shot_when("ready", [](const Image& i) { return page(i, kPrimary) > 30000 && page(i, kDanger) == 0; }, 300);
  EXPECT_EQ(app::remembered_image(kit.dir / "user", "GQXJ3K"), other.string());
  EXPECT_NE(testing_support::read_file(kit.dir / "build" / "game" / "demo.dll.version").find("Kickwell 1.1: "),
            std::string::npos);
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
}

TEST(LauncherBuild, ClosingTheWindowDuringABuild) {
  launcher_test::BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "1500");
  Session s("close-building");
  s.home = kit.dir.path();
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.start();
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  s.shot_when("found", found_view);
  s.key("Return");
  s.shot_when("building", build_view);
  ASSERT_TRUE(xsession::wait_until([&] { return kit.compiles() > 0; }, 60));
  s.x.close(w);
  // Exit 0 means the build thread was joined (a running one would abort).
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
  EXPECT_FALSE(fs::exists(kit.dir / "build" / "game" / "demo.dll"));
  EXPECT_FALSE(fs::exists(kit.dir / "build" / "game" / "demo.dll.version"));
  EXPECT_FALSE(fs::exists(kit.dir / "user" / "images.toml"));
}

TEST(LauncherBuild, StartDirectlyThenTheDirectStart) {
  Session s("start-directly");
  launcher_test::make_home(s.home, true);
  const fs::path image = s.home / "ISO" / "game.iso";
  ASSERT_TRUE(launcher_test::make_disc(image, "GQXJ3K", launcher_test::kGameSeed));
  ASSERT_TRUE(app::remember_image(s.home / "user", "GQXJ3K", image.string()));
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.start();
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  s.shot_when("ready", [](const Image& i) { return page(i, kPrimary) > 30000; });
  s.key("Down Return");  // from Play to the switch below it
  ASSERT_TRUE(xsession::wait_until([&] { return fs::exists(s.home / "user" / "launcher.toml"); }, 30));
  s.shot_when("switched-on", [](const Image& i) { return page(i, window_test::kAccent) > 300; });
  EXPECT_EQ(testing_support::read_file(s.home / "user" / "launcher.toml"),
            "# Kickwell's own settings.\n"
            "# Start the game at once, without the launcher's window (hold Shift as it starts, or\n"
            "# start it with --launcher, to see the window).\n"
            "start_directly = true\n"
            "# Ask GitHub for a newer version when the launcher's window opens (only the\n"
            "# version's number is fetched; nothing is downloaded or sent).\n"
            "check_updates = true\n");
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();

  // Now the game starts at once, without a window.
  s.env["KW_GAME_EXIT"] = "9";
  s.start({"--fullscreen"});
  EXPECT_EQ(s.wait_exit(), 9) << s.err();
  const std::string log = testing_support::read_file(s.home / "user" / "log.txt");
  EXPECT_EQ(log.rfind("[kickwell] Kickwell 1.1: playing Kickwell 1.1: Goalrush 4 (GQXJ3K)\n", 0), 0u) << log;
  EXPECT_NE(log.find(": --fullscreen\n"), std::string::npos) << log;
}

#ifdef KICKWELL_DEMOKIT_DIR
TEST(LauncherBuild, BuildToTheEndThenPlay) {
  const fs::path demo = KICKWELL_DEMOKIT_DIR;
  Session s("play");
  demokit::lay_out_package(s.home, testing_support::source_dir() / "kit", demo);
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.start({"--some-game-option"});
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  s.shot_when("found", found_view);
  s.key("Return");
  s.shot_when("building", build_view);
  // Built: the ready view with its yellow preset and Play buttons; Play has the focus.
  s.shot_when("ready", [](const Image& i) { return page(i, kPrimary) > 30000 && page(i, kDanger) == 0; }, 600);
  s.key("Return");
  const int code = s.wait_exit(120);
  EXPECT_FALSE(s.x.find("Kickwell"));
  const std::string log = testing_support::read_file(s.home / "user" / "log.txt");
  // The log's bracketed lines are the launcher's and the game's; the rest is the guest's.
  std::string guest;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.empty() || line[0] != '[') guest += line;
    at = end == std::string::npos ? log.size() : end + 1;
  }
  if (fs::exists("/usr/bin/qemu-ppc")) {
    const installer::ProcessResult ref = installer::run_process({"/usr/bin/qemu-ppc", os::utf8(demo / "kwdemo.elf")});
    EXPECT_EQ(guest, ref.output) << log;
    EXPECT_EQ(code, ref.exit_code);
  } else {
    EXPECT_EQ(code, 42) << log;
  }
}
#endif

}  // namespace
