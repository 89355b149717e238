// The game model: opening the package, judging images, the names file, and
// the background build with its lines, progress and cancel.
#include "launcher/game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "installer/build_state.h"
#include "os/threads.h"
#include "os/text.h"
#include "support.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using launcher_test::BuildKit;

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

bool wait_finished(const kickwell::Game& game) {
  return launcher_test::wait_for([&] { return game.finished.load(); }, std::chrono::seconds(60));
}

TEST(GameBuild, BuildsWithLinesAndProgressThenRefreshes) {
  BuildKit kit;
  kickwell::Game game;
  std::string error;
  ASSERT_TRUE(game.open(kit.dir.path(), &error)) << error;
  EXPECT_EQ(game.why_build, "it is not built yet");
  EXPECT_FALSE(game.building);
  EXPECT_FALSE(game.finished);

  game.start_build(kit.image);
  EXPECT_TRUE(game.building);
  ASSERT_TRUE(wait_finished(game));
  EXPECT_FALSE(game.building);
  EXPECT_TRUE(game.succeeded) << game.build_error();
  EXPECT_EQ(game.build_error(), "");
  EXPECT_EQ(game.progress.load(), 1.0);
  const std::vector<std::string> lines = game.build_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Reading " + kit.image);
  EXPECT_TRUE(has_line_starting(lines, "Compiling "));
  EXPECT_EQ(lines.back().rfind("Goalrush 4 is ready: ", 0), 0u) << lines.back();

  game.refresh();
  EXPECT_EQ(game.why_build, "");
  EXPECT_EQ(game.built_version, "Kickwell 1.1: Goalrush 4 (GQXJ3K)");
  EXPECT_EQ(game.image, kit.image);
  EXPECT_TRUE(game.image_exists);

  // A second build joins the first thread and starts afresh.
  write_file(kit.dir / "sdk" / "games" / "demo" / "game.cpp", "FAKECC_FAIL\n");
  game.start_build(kit.image);
  ASSERT_TRUE(wait_finished(game));
  EXPECT_FALSE(game.succeeded);
  EXPECT_FALSE(game.build_error().empty());
  EXPECT_EQ(game.build_lines().front(), "Reading " + kit.image);
  EXPECT_EQ(game.build_lines().back().find("is ready"), std::string::npos);
}

TEST(GameBuild, SecondStartWhileBuildingIsIgnored) {
  BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "100");
  kickwell::Game game;
  ASSERT_TRUE(game.open(kit.dir.path()));
  game.start_build(kit.image);
  game.start_build(os::utf8(kit.dir / "other.iso"));
  ASSERT_TRUE(wait_finished(game));
  EXPECT_TRUE(game.succeeded) << game.build_error();
  size_t readings = 0;
  for (const std::string& l : game.build_lines()) readings += l.rfind("Reading ", 0) == 0;
  EXPECT_EQ(readings, 1u);
  EXPECT_EQ(game.build_lines().front(), "Reading " + kit.image);
}

TEST(GameBuild, CancelAfterTheCompileHasBegun) {
  BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "300");
  kickwell::Game game;
  ASSERT_TRUE(game.open(kit.dir.path()));
  game.start_build(kit.image);
  ASSERT_TRUE(launcher_test::wait_for([&] { return has_line_starting(game.build_lines(), "Compiling "); },
                                      std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  game.cancel_build();
  const size_t started_by_cancel = kit.compiles() + std::thread::hardware_concurrency();
  ASSERT_TRUE(wait_finished(game));
  EXPECT_FALSE(game.succeeded);
  EXPECT_EQ(game.build_error(), "cancelled");
  // Running compiles finish; no new one starts, nothing is linked or installed.
  EXPECT_LE(kit.compiles(), started_by_cancel);
  EXPECT_LT(kit.compiles(), 17u);
  EXPECT_FALSE(has_line_starting(game.build_lines(), "Linking"));
  EXPECT_FALSE(fs::exists(installer::game_path(game.package, *game.first_game())));
}

TEST(GameBuild, DestroyingDuringABuildReturnsPromptly) {
  // Promptly means: the compiles already running finish, no other one
  // starts, nothing is linked or installed. Every compile is held until the
  // destructor has asked the build to stop, so none can end before that.
  BuildKit kit;
  const fs::path hold = kit.dir / "hold";
  ASSERT_TRUE(write_file(hold, ""));
  launcher_test::set_env("FAKECC_HOLD", os::utf8(hold));
  // In place, not on the heap: the flag is read while another thread runs
  // the destructor, and the memory must outlive that thread's join.
  std::optional<kickwell::Game> game;
  game.emplace();
  ASSERT_TRUE(game->open(kit.dir.path()));
  const fs::path library = installer::game_path(game->package, *game->first_game());
  game->start_build(kit.image);
  // "Compiling N files (J at a time)": wait until every worker holds one.
  size_t running = 0;
  ASSERT_TRUE(launcher_test::wait_for(
      [&] {
        for (const std::string& l : game->build_lines()) {
          unsigned files = 0, jobs = 0;
          if (std::sscanf(l.c_str(), "Compiling %u files (%u at a time)", &files, &jobs) == 2)
            running = std::min(files, jobs);
        }
        return running > 0 && kit.compiles() == running;
      },
      std::chrono::seconds(60)));

  kickwell::Game* destroyed = &*game;
  std::thread destroy([&] { game.reset(); });
  // The destructor runs until the held compiles end, so its flag can be read.
  EXPECT_TRUE(launcher_test::wait_for([&] { return destroyed->cancel.load(); }, std::chrono::seconds(60)));
  const size_t before = kit.compiles();
  fs::remove(hold);
  destroy.join();
  launcher_test::unset_env("FAKECC_HOLD");
  EXPECT_EQ(before, running);
  EXPECT_EQ(kit.compiles(), before) << "a compile started after destruction began";
  EXPECT_FALSE(fs::exists(library));
  // Besides the compiles, only the compiler's probes ran: no link.
  std::istringstream calls(read_file(kit.log));
  for (std::string call; std::getline(calls, call);)
    if (call.find("\t-c\t") == std::string::npos && call != "--version") {
      EXPECT_NE(call.find("-fsyntax-only"), std::string::npos) << call;
    }
}

TEST(GameBuild, AThreadThatCannotStartEndsTheBuild) {
  BuildKit kit;
  kickwell::Game game;
  ASSERT_TRUE(game.open(kit.dir.path()));
  os::refuse_threads_for_testing(true);
  game.start_build(kit.image);
  os::refuse_threads_for_testing(false);
  EXPECT_FALSE(game.building);
  EXPECT_TRUE(game.finished);
  EXPECT_FALSE(game.succeeded);
  EXPECT_NE(game.build_error().find("could not start"), std::string::npos) << game.build_error();
  // And the next start works.
  game.start_build(kit.image);
  ASSERT_TRUE(wait_finished(game));
  EXPECT_TRUE(game.succeeded) << game.build_error();
}

TEST(GameModel, OpenJudgeAndNamesFile) {
  BuildKit kit;
  kickwell::Game game;
  std::string error;
  EXPECT_FALSE(game.open(kit.dir / "nowhere", &error));
  EXPECT_NE(error.find("Kickwell must be run from its unpacked package folder"), std::string::npos) << error;
  ASSERT_TRUE(game.open(kit.dir.path(), &error)) << error;
  EXPECT_EQ(game.user_dir(), kit.dir / "user");
  EXPECT_EQ(game.image, "");
  EXPECT_FALSE(game.image_exists);
  EXPECT_EQ(game.image_in_folders(), os::utf8(fs::absolute(kit.image).lexically_normal()));

  std::string text;
  EXPECT_TRUE(game.check_image(kit.image, &text));
  EXPECT_EQ(text, "This is Goalrush 4 (GQXJ3K), the release the game is built from.");
  EXPECT_FALSE(game.check_image(os::utf8(kit.dir / "missing.iso"), &text));
  EXPECT_EQ(text, "No such file.");  // "; skipped" cut, capital, full stop
  write_file(kit.dir / "compressed.rvz", std::string("RVZ\x01", 4) + std::string(64, '\0'));
  EXPECT_FALSE(game.check_image(os::utf8(kit.dir / "compressed.rvz"), &text));
  EXPECT_EQ(text.rfind("A compressed image; convert it", 0), 0u) << text;
  EXPECT_EQ(text.back(), '.');

  // The names file is copied once and never overwritten.
  const fs::path folder = kit.dir / "elsewhere" / "deep";
  game.ensure_names_file(folder);
  EXPECT_EQ(read_file(folder / "names_edited.toml"), "[team.1]\n0 = \"Shipped\"\n");
  write_file(folder / "names_edited.toml", "");
  game.ensure_names_file(folder);
  EXPECT_EQ(read_file(folder / "names_edited.toml"), "");
  fs::remove(kit.dir / "names_do2006.toml");
  game.ensure_names_file(kit.dir / "none");
  EXPECT_FALSE(fs::exists(kit.dir / "none"));
}

}  // namespace
