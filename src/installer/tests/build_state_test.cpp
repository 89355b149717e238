/*
 * Tests where build_state places a built game, how it names and writes the stamp, and how it
 * judges from the stamp whether a game must be built. In program mode the judgment comes instead
 * from the program's own answer to --version. A fresh Fixture describes a version 1.1 library-mode
 * package in a temporary folder with one game. Each case writes the game file and its stamp, then
 * compares built_version, why_build and is_installed.
 */
#include "installer/build_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/text.h"
#include "testing/testing.h"

using testing_support::TempDir;
using testing_support::write_file;

namespace {

struct Fixture {
  TempDir dir;
  installer::Package pkg;
  installer::GameInfo game;
  Fixture() {
    pkg.root = dir.path();
    pkg.sdk = dir.path() / "sdk";
    pkg.version = "1.1";
    // Library mode: the game goes to build/game under root, named by executable plus
    // library_suffix.
    pkg.game_library = true;
    pkg.library_suffix = ".dll";
    game.id = "GQXJ3K";
    game.title = "Goalrush 4";
    game.executable = "gr4";
  }
};

TEST(BuildState, PlacesAndStampLine) {
  Fixture f;
  EXPECT_EQ(installer::game_path(f.pkg, f.game), f.dir.path() / "build" / "game" / "gr4.dll");
  // The stamp file is named after the game file with ".version" added.
  EXPECT_EQ(installer::version_file(installer::game_path(f.pkg, f.game)).filename(), "gr4.dll.version");
  EXPECT_EQ(installer::version_line(f.pkg, f.game), "Kickwell 1.1: Goalrush 4 (GQXJ3K)");
  // A non-empty commit appends ", commit abc123" to the stamp line.
  f.pkg.commit = "abc123";
  EXPECT_EQ(installer::version_line(f.pkg, f.game), "Kickwell 1.1: Goalrush 4 (GQXJ3K), commit abc123");

  f.pkg.game_library = false;
  f.pkg.executable_suffix = ".exe";
  // In program mode the game sits directly in the package folder, named by executable plus
  // executable_suffix.
  EXPECT_EQ(installer::game_path(f.pkg, f.game), f.dir.path() / "gr4.exe");
}

// Stamp files against the package's version and commit.
TEST(BuildState, WhyBuildJudgesTheStamp) {
  // One case: the package's version and commit, the stamp file's text, the expected built_version
  // and the expected why_build reason, where empty means up to date.
  struct Case {
    const char* version;
    const char* commit;
    const char* stamp;
    const char* built;  // built_version
    const char* why;
  } cases[] = {
      {"1.1", "", "Kickwell 1.1: Goalrush 4 (GQXJ3K)\n", "Kickwell 1.1: Goalrush 4 (GQXJ3K)", ""},
      {"1.1", "", "Kickwell 1.1: Goalrush 4 (GQXJ3K), commit 77\n", "Kickwell 1.1: Goalrush 4 (GQXJ3K), commit 77", ""},
      {"1.1", "", "Kickwell 1.10: Goalrush 4 (GQXJ3K)\n", "Kickwell 1.10: Goalrush 4 (GQXJ3K)",
       "it was built by Kickwell 1.10, and this is Kickwell 1.1"},
      {"1.1", "abc", "Kickwell 1.1: Goalrush 4 (GQXJ3K)\n", "Kickwell 1.1: Goalrush 4 (GQXJ3K)",
       "it was built by Kickwell 1.1, and this is Kickwell 1.1, commit abc"},
      {"1.1", "abc", "Kickwell 1.1: Goalrush 4 (GQXJ3K), commit abc\r\nmore\n",
       "Kickwell 1.1: Goalrush 4 (GQXJ3K), commit abc", ""},
      {"1.1", "abc", "Kickwell 1.0: Goalrush 4 (GQXJ3K), commit old", "Kickwell 1.0: Goalrush 4 (GQXJ3K), commit old",
       "it was built by Kickwell 1.0, commit old, and this is Kickwell 1.1, commit abc"},
      {"1.1", "", "Kickwell 2.0", "Kickwell 2.0", "it was built by Kickwell 2.0, and this is Kickwell 1.1"},
      {"1.1", "", "Something else: 1.1\n", "Something else: 1.1", "it was built by Kickwell ?, and this is Kickwell 1.1"},
      {"1.1", "", "", "", "it is not built completely (gr4.dll)"},
      {"1.1", "", "\nKickwell 1.1: x\n", "", "it is not built completely (gr4.dll)"},
  };
  // The cases show the rules: without a package commit, a stamped commit does not matter. Versions
  // compare as text, so 1.10 is not 1.1. Only the first line counts, with a trailing \r cut. An
  // empty first line means the build was not completed.
  for (const Case& c : cases) {
    Fixture f;
    f.pkg.version = c.version;
    f.pkg.commit = c.commit;
    const auto lib = installer::game_path(f.pkg, f.game);
    // The game file must exist, or why_build says "not built yet" whatever the stamp holds.
    ASSERT_TRUE(write_file(lib, "library"));
    ASSERT_TRUE(write_file(installer::version_file(lib), c.stamp));
    EXPECT_EQ(installer::built_version(f.pkg, f.game), c.built) << "stamp " << c.stamp;
    EXPECT_EQ(installer::why_build(f.pkg, f.game), c.why) << "stamp " << c.stamp;
    // is_installed holds exactly when why_build gives no reason.
    EXPECT_EQ(installer::is_installed(f.pkg, f.game), std::string(c.why).empty());
  }
}

TEST(BuildState, MissingLibraryOrStamp) {
  Fixture f;
  const auto lib = installer::game_path(f.pkg, f.game);
  // Neither the library nor its stamp exists yet.
  EXPECT_EQ(installer::why_build(f.pkg, f.game), "it is not built yet");
  // A stale stamp without its library is still "not built".
  ASSERT_TRUE(write_file(installer::version_file(lib), "Kickwell 1.1: Goalrush 4 (GQXJ3K)\n"));
  EXPECT_EQ(installer::why_build(f.pkg, f.game), "it is not built yet");
  EXPECT_EQ(installer::built_version(f.pkg, f.game), "");
  // The library without its stamp: a build stopped between install and stamp.
  std::filesystem::remove(installer::version_file(lib));
  ASSERT_TRUE(write_file(lib, "library"));
  // The reason names only the file name, not its folder.
  EXPECT_EQ(installer::why_build(f.pkg, f.game), "it is not built completely (gr4.dll)");
}

// Program mode asks the program itself; the fake compiler stands in for a
// program that does or does not answer --version.
TEST(BuildState, ProgramModeAsksTheProgram) {
  Fixture f;
  f.pkg.game_library = false;
  // kExe is the platform's executable suffix, so the copied fake compiler can be started as the
  // game.
  f.pkg.executable_suffix = testing_support::kExe;
  EXPECT_EQ(installer::why_build(f.pkg, f.game), "it is not built yet");

  const std::string exe = std::string("gr4") + testing_support::kExe;
  // Copied into the package root, where program mode looks for the game.
  std::filesystem::copy_file(testing_support::program("kw-fakecc"), f.dir / exe);
  // It answers "gr4 (fake) 12.2.0": a first line that is no stamp.
  EXPECT_EQ(installer::built_version(f.pkg, f.game), "gr4 (fake) 12.2.0");
  EXPECT_EQ(installer::why_build(f.pkg, f.game), "it was built by Kickwell ?, and this is Kickwell 1.1");

  // Under a -broken name the copy does not start. built_version is then empty, and why_build names
  // the program file.
  f.game.executable = "gr4-broken";
  std::filesystem::copy_file(testing_support::program("kw-fakecc"),
                             f.dir / (std::string("gr4-broken") + testing_support::kExe));
  EXPECT_EQ(installer::built_version(f.pkg, f.game), "");
  EXPECT_EQ(installer::why_build(f.pkg, f.game),
            "its program does not start (gr4-broken" + std::string(testing_support::kExe) + ")");
}

}  // namespace
