// The launcher window's pages, as the user drives them with the keyboard:
// the real program under the test's own X server on Mesa's software Vulkan.
#include <string>

#include <gtest/gtest.h>

#include "launcher/tests/fixture.h"
#include "os/folders.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;
using window_test::kAccent;
using window_test::kDanger;
using window_test::kDeep;
using window_test::kPrimary;
using window_test::kSuccess;
using window_test::Session;
using xsession::Image;

int page(const Image& i, uint32_t c) { return Session::page_count(i, c); }

#define START_OR_SKIP(s)                                           \
  if (!(s).ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here"; \
  (s).start()

TEST(LauncherWindow, WithoutAPackageOnlyPlayAndInfo) {
  Session s("nopackage");
  START_OR_SKIP(s);
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  // The reason in a red box, the navigation column, and no button to press.
  s.shot_when("play", [](const Image& i) {
    return page(i, kDanger) > 20 && Session::nav_count(i, kDeep) > 50000 && page(i, kPrimary) == 0;
  });
  s.key("Next");  // Play to Info directly: the pages between need the package
  s.shot_when("info", [](const Image& i) { return page(i, kAccent) > 20 && page(i, kDanger) == 0; });
  s.key("Next");
  s.shot_when("play-again", [](const Image& i) { return page(i, kDanger) > 20; });
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
  EXPECT_EQ(s.xdg_log(), "");
}

TEST(LauncherWindow, ImageFoundInTheIsoFolder) {
  Session s("isofolder");
  launcher_test::make_home(s.home, false);
  ASSERT_TRUE(launcher_test::make_disc(s.home / "ISO" / "game.iso", "GQXJ3K", launcher_test::kGameSeed));
  START_OR_SKIP(s);
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  // "Disc image found in the ISO folder" in green and the yellow Build button.
  s.shot_when("play", [](const Image& i) { return page(i, kSuccess) > 200 && page(i, kPrimary) > 3000; });
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
  // Nothing was built or remembered.
  EXPECT_FALSE(fs::exists(s.home / "user" / "images.toml"));
}

TEST(LauncherWindow, RejectedImageFromTheDialog) {
  Session s("rejected");
  launcher_test::make_home(s.home, false);
  const fs::path other = s.dir() / "discs" / "other game.iso";
  ASSERT_TRUE(launcher_test::make_disc(other, "GZZE01", 7, {}, "Another Game"));
  s.answer_dialog(other.string());
  START_OR_SKIP(s);
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  const Image before = s.shot_when("choose", [](const Image& i) { return page(i, kPrimary) > 3000; });
  EXPECT_EQ(page(before, kDanger), 0);
  s.key("Return");  // "Choose your disc image" has the focus
  s.shot_when("rejected", [](const Image& i) { return page(i, kDanger) > 20 && page(i, kSuccess) == 0; });
  const std::string log = s.zenity_log();
  EXPECT_NE(log.find("--file-selection\n"), std::string::npos) << log;
  EXPECT_NE(log.find("--file-filter=Disc images (.iso, .gcm) | *.iso *.gcm\n"), std::string::npos) << log;
  EXPECT_NE(log.find(s.home.string() + "/"), std::string::npos) << log;
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
}

TEST(LauncherWindow, NamesCheckAndUserFolder) {
  Session s("names");
  s.home = s.dir() / "Kick well";  // a space, which the folder's URL encodes
  launcher_test::make_home(s.home, false);
  testing_support::write_file(s.home / "user" / "names_edited.toml",
                              "[team.1]\n0 = \"Good\"\n[team.99]\n0 = \"Nowhere\"\n");
  START_OR_SKIP(s);
  const Window w = s.window();
  ASSERT_NE(w, 0u) << s.err();
  s.shot_when("play", [](const Image& i) { return page(i, kPrimary) > 3000; });
  s.key("Next Next Next Next Next");
  // The Check button (yellow) has the focus; no summary yet.
  s.shot_when("names", [](const Image& i) {
    return page(i, kPrimary) > 500 && page(i, kPrimary) < 3000 && page(i, kDanger) == 0;
  });
  s.key("Return");
  s.shot_when("names-checked", [](const Image& i) { return page(i, kDanger) > 50; });
  s.key("Up Return");  // "Open folder" of the user folder
  ASSERT_TRUE(xsession::wait_until([&] { return !s.xdg_log().empty(); }, 30));
  EXPECT_EQ(s.xdg_log(), "file://" + s.dir().string() + "/Kick%20well/user\n");
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
}

TEST(LauncherWindow, InfoPageFollowsTheUpdateCheck) {
  struct Case {
    const char* name;
    const char* body;
    const char* exit;
    bool newer;
  };
  const Case cases[] = {{"newest", R"({"tag_name": "v1.1"})", "", false},
                        {"newer", R"({"tag_name": "v1.2"})", "", true},
                        {"failed", "", "6", false}};
  Image shots[3];
  for (int n = 0; n < 3; ++n) {
    const Case& c = cases[n];
    Session s(std::string("update-") + c.name);
    launcher_test::make_home(s.home, false);
    s.env["KW_FAKECURL_BODY"] = c.body;
    s.env["KW_FAKECURL_EXIT"] = c.exit;
    START_OR_SKIP(s);
    const Window w = s.window();
    ASSERT_NE(w, 0u) << s.err();
    ASSERT_TRUE(xsession::wait_until([&] { return !testing_support::read_file(s.dir() / "curl.txt").empty(); }, 30));
    if (c.newer) {
      // The banner on the Play page: green text and the yellow download button.
      s.shot_when("play", [](const Image& i) { return page(i, kSuccess) > 100 && page(i, kPrimary) > 1000; });
    }
    s.key("Prior");  // Play to Info
    shots[n] = s.shot_when("info", [&](const Image& i) {
      // Only a newer version offers the yellow "Open page" button.
      return page(i, kAccent) > 20 && (page(i, kPrimary) > 500) == c.newer;
    });
    s.x.close(w);
    EXPECT_EQ(s.wait_exit(), 0) << s.err();
  }
  // The newest and the failed check show different status texts.
  int differ = 0;
  for (size_t i = 0; i < shots[0].rgb.size() && i < shots[2].rgb.size(); ++i) differ += shots[0].rgb[i] != shots[2].rgb[i];
  EXPECT_GT(differ, 100);
}

TEST(LauncherWindow, ShiftHeldOpensTheWindowAnyway) {
  Session s("shift");
  launcher_test::make_home(s.home, true);
  const fs::path image = s.home / "ISO" / "game.iso";
  ASSERT_TRUE(launcher_test::make_disc(image, "GQXJ3K", launcher_test::kGameSeed));
  ASSERT_TRUE(app::remember_image(s.home / "user", "GQXJ3K", image.string()));
  testing_support::write_file(s.home / "user" / "launcher.toml", "start_directly = true\n");
  if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
  s.x.xdotool({"keydown", "shift"});
  s.start();
  const Window w = s.window();
  s.x.xdotool({"keyup", "shift"});
  ASSERT_NE(w, 0u) << s.err();
  // The ready view: the yellow preset and Play buttons.
  s.shot_when("ready", [](const Image& i) { return page(i, kPrimary) > 30000; });
  s.x.close(w);
  EXPECT_EQ(s.wait_exit(), 0) << s.err();
  EXPECT_FALSE(fs::exists(s.home / "user" / "log.txt"));
}

TEST(LauncherWindow, NoVulkanDriver) {
  Session s("novulkan");
  launcher_test::make_home(s.home, false);
  s.env["VK_ICD_FILENAMES"] = (s.dir() / "no-driver.json").string();
  s.env["VK_DRIVER_FILES"] = (s.dir() / "no-driver.json").string();
  START_OR_SKIP(s);
  const std::string text =
      "Kickwell needs a graphics card whose driver has Vulkan (the game draws with it). Install the latest driver "
      "for your graphics card and start it again.\n\n(";
  ASSERT_TRUE(xsession::wait_until([&] { return s.err().find(text) != std::string::npos || !s.running(); }, 60))
      << s.err();
  EXPECT_NE(s.err().find(text), std::string::npos) << s.err();
  // The box waits for the user; close it as a window manager would.
  if (s.running()) {
    const Window box = s.x.wait_for_window("Kickwell", 30);
    if (box) {
      s.shot_when("error-box", [](const Image&) { return true; });
      s.x.close(box);
    }
  }
  EXPECT_EQ(s.wait_exit(60), 1) << s.err();
}

}  // namespace
