// The game model: opening the package, judging images, the names file, and
// the background build with its lines, progress and cancel.
#include "launcher/game.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "installer/build_state.h"
#include "launcher/threads.h"
#include "os/text.h"
#include "support.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

// A package of the demo game that the fake compiler builds; the image holds
// the DOL of seed 1.
struct BuildKit {
  TempDir dir{"kw-game"};
  std::string image;
  std::string log;

  BuildKit() {
    const fs::path root = dir.path();
    const fs::path cxx = root / "bin" / (std::string("c++") + testing_support::kExe);
    fs::create_directories(cxx.parent_path());
    fs::copy_file(testing_support::program("kw-fakecc"), cxx);
    write_file(root / "sdk" / "package.toml",
               "version = \"1.1\"\ngames = [\"demo\"]\n[build]\ncxx = ['" + os::utf8(cxx) +
                   "']\ncxx_flags = [\"-std=c++20\"]\nlibs = [\"lib/libppc.a\"]\n"
                   "common_sources = [\"main.cpp\", \"arcade.cpp\"]\ngame_sources = [\"game.cpp\"]\n"
                   "game_library = true\nlibrary_suffix = \".dll\"\n");
    write_file(root / "sdk" / "games" / "demo" / "game.toml",
               "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\nexecutable = \"demo\"\ndol_sha1 = \"" +
                   launcher_test::dol_sha1_of(1) + "\"\n");
    const fs::path common = root / "sdk" / "games" / "common";
    write_file(common / "main.cpp", "int main_part;\n");
    write_file(common / "arcade.cpp", "int arcade_part;\n");
    write_file(common / "game_library.cpp", "int library_part;\n");
    write_file(root / "sdk" / "games" / "demo" / "game.cpp", "int game_part;\n");
    write_file(root / "sdk" / "games" / "demo" / "recomp.toml", "[output]\nfile_count = 12\n");
    write_file(root / "sdk" / "games" / "demo" / "config" / "symbols.txt",
               "entry = .text:0x80003100; // type:function size:0x8\n");
    write_file(root / "sdk" / "lib" / "libppc.a", "library\n");
    write_file(root / "names_do2006.toml", "[team.1]\n0 = \"Shipped\"\n");
    image = os::utf8(root / "ISO" / "game.iso");
    EXPECT_TRUE(launcher_test::make_disc(image, "GQXJ3K", 1));
    log = os::utf8(root / "calls.txt");
    launcher_test::set_env("FAKECC_LOG", log);
    launcher_test::set_env("FAKECC_DELAY_MS", "");
  }
  ~BuildKit() {
    launcher_test::unset_env("FAKECC_LOG");
    launcher_test::unset_env("FAKECC_DELAY_MS");
  }
  size_t compiles() const {
    size_t n = 0;
    const std::string calls = read_file(log);
    for (size_t at = 0; (at = calls.find("\t-c\t", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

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
  BuildKit kit;
  launcher_test::set_env("FAKECC_DELAY_MS", "400");
  auto game = std::make_unique<kickwell::Game>();
  ASSERT_TRUE(game->open(kit.dir.path()));
  game->start_build(kit.image);
  ASSERT_TRUE(launcher_test::wait_for([&] { return has_line_starting(game->build_lines(), "Compiling "); },
                                      std::chrono::seconds(30)));
  const auto before = std::chrono::steady_clock::now();
  const fs::path library = installer::game_path(game->package, *game->first_game());
  game.reset();
  const auto took = std::chrono::steady_clock::now() - before;
  // Only the compiles already running are waited for.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_LT(kit.compiles(), 17u);
  EXPECT_FALSE(fs::exists(library));
}

TEST(GameBuild, AThreadThatCannotStartEndsTheBuild) {
  BuildKit kit;
  kickwell::Game game;
  ASSERT_TRUE(game.open(kit.dir.path()));
  kickwell::refuse_threads_for_testing(true);
  game.start_build(kit.image);
  kickwell::refuse_threads_for_testing(false);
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
