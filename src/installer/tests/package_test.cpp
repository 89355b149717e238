/*
 * Tests installer::load_package, which reads sdk/package.toml under a root folder, then each
 * listed game's game.toml and optional sources.toml, and fills an installer::Package. A fixture
 * writes these files into a temporary folder and loads from it. The tests check the defaults,
 * check that wrong-typed values fall back to them, and check that failures leave the output
 * untouched and name the offending file. They also check that values later used as folder or file
 * names are refused unless plain. A last test checks that not_a_package_message appends fixed
 * advice to a message.
 */
#include "installer/package.h"

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;
using Strings = std::vector<std::string>;

// A minimal game.toml with the four string keys a game reads; id and executable are plain names,
// so it passes the name checks.
const char kGame[] = "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\ndol_sha1 = \"abc\"\nexecutable = \"goalrush4\"\n";

// Each test gets its own TempDir. The helpers write relative to it and overwrite on a second call,
// so a later load sees only the newest text.
class PackageTest : public ::testing::Test {
 protected:
  void package(const std::string& text) { write_file(dir / "sdk/package.toml", text); }
  void game(const std::string& name, const std::string& text) { write_file(dir / ("sdk/games/" + name + "/game.toml"), text); }
  void sources(const std::string& name, const std::string& text) {
    write_file(dir / ("sdk/games/" + name + "/sources.toml"), text);
  }
  // Builds the expected path string with the platform's preferred separators, so it compares equal
  // to the paths inside the loader's messages.
  std::string path(const std::string& rel) const { return (dir.path() / rel).make_preferred().string(); }
  bool load(installer::Package* out, std::string* error) { return installer::load_package(dir.path(), out, error); }
  TempDir dir{"kw-pkg"};
};

TEST_F(PackageTest, MinimalPackageTakesTheDefaults) {
  package("games = [\"gr4\"]\n");
  game("gr4", kGame);
  installer::Package p;
  // Preset so the test can see that a successful load does not write to the error string.
  std::string error = "untouched";
  ASSERT_TRUE(load(&p, &error)) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(p.root, dir.path());
  EXPECT_EQ(p.sdk, dir.path() / "sdk");
  EXPECT_TRUE(p.link_group);
  EXPECT_FALSE(p.game_library);
  // With no [build] table these six common and two game sources are the package-wide defaults.
  EXPECT_EQ(p.common_sources,
            (Strings{"main.cpp", "arcade.cpp", "cabinet.cpp", "camera_use.cpp", "game_log.cpp", "sdk_hle.cpp"}));
  EXPECT_EQ(p.game_sources, (Strings{"patches.cpp", "status.cpp"}));
  EXPECT_TRUE(p.cxx_candidates.empty() && p.cxx_flags.empty() && p.libs.empty() && p.toolchain_exclude.empty());
  // The five strings concatenate to empty only if each of them is empty.
  EXPECT_EQ(p.version + p.commit + p.toolchain_url + p.executable_suffix + p.library_suffix, "");
  ASSERT_EQ(p.games.size(), 1u);
  const installer::GameInfo& g = p.games[0];
  EXPECT_EQ(g.dir, dir.path() / "sdk" / "games" / "gr4");
  EXPECT_EQ(g.id, "GQXJ3K");
  EXPECT_EQ(g.title, "Goalrush 4");
  EXPECT_EQ(g.dol_sha1, "abc");
  EXPECT_EQ(g.executable, "goalrush4");
  // Per-game source lists stay empty when the game has no sources.toml.
  EXPECT_TRUE(g.common_sources.empty() && g.game_sources.empty());
}

// Wrong-typed scalars keep their defaults, wrong-typed array elements are dropped, and unknown
// keys are ignored. For example, games = ["gr4", 7, "other"] gives two games.
TEST_F(PackageTest, ReadsEveryKeyAndTakesWrongTypesAsDefaults) {
  package(R"(version = "1.1"
commit = 42
games = ["gr4", 7, "other"]
unknown = true
[toolchain]
url = "https://example.invalid/tc.zip"
sha256 = "00ff"
dir = "llvm-mingw"
cxx = "bin/clang++.exe"
exclude = ["*/docs/*", 3, "*/share/*"]
[build]
cxx = ["g++", "clang++"]
cxx_flags = ["-O2"]
link_flags = ["-shared"]
libs = ["lib/libppc.a"]
system_libs = ["-lm"]
executable_suffix = ".exe"
link_group = 0
game_library = 1
library_suffix = ".dll"
common_sources = ["main.cpp", 5]
game_sources = ["patches.cpp"]
)");
  game("gr4", kGame);
  // title = 3 leaves the title empty, and the extra key causes no error.
  game("other", "id = \"GQXE01\"\nexecutable = \"other\"\ntitle = 3\nextra = 1\n");
  sources("other", "common_sources = [\"a.cpp\"]\ngame_sources = [\"b.cpp\", \"c.cpp\"]\n");
  installer::Package p;
  std::string error;
  ASSERT_TRUE(load(&p, &error)) << error;
  EXPECT_EQ(p.version, "1.1");
  EXPECT_EQ(p.commit, "");  // an integer is no string
  EXPECT_EQ(p.toolchain_url, "https://example.invalid/tc.zip");
  EXPECT_EQ(p.toolchain_sha256, "00ff");
  EXPECT_EQ(p.toolchain_dir, "llvm-mingw");
  EXPECT_EQ(p.toolchain_cxx, "bin/clang++.exe");
  EXPECT_EQ(p.toolchain_exclude, (Strings{"*/docs/*", "*/share/*"}));
  EXPECT_EQ(p.cxx_candidates, (Strings{"g++", "clang++"}));
  EXPECT_EQ(p.cxx_flags, Strings{"-O2"});
  EXPECT_EQ(p.link_flags, Strings{"-shared"});
  EXPECT_EQ(p.libs, Strings{"lib/libppc.a"});
  EXPECT_EQ(p.system_libs, Strings{"-lm"});
  EXPECT_EQ(p.executable_suffix, ".exe");
  EXPECT_FALSE(p.link_group);
  EXPECT_TRUE(p.game_library);
  EXPECT_EQ(p.library_suffix, ".dll");
  EXPECT_EQ(p.common_sources, Strings{"main.cpp"});
  EXPECT_EQ(p.game_sources, Strings{"patches.cpp"});
  // The 7 in games is skipped, so the second game is "other" and carries its own sources.toml
  // lists.
  ASSERT_EQ(p.games.size(), 2u);
  EXPECT_EQ(p.games[1].id, "GQXE01");
  EXPECT_EQ(p.games[1].title, "");
  EXPECT_EQ(p.games[1].common_sources, Strings{"a.cpp"});
  EXPECT_EQ(p.games[1].game_sources, (Strings{"b.cpp", "c.cpp"}));
}

// Nonzero integers and true read as set, zero and false as clear. Strings and floats keep the
// defaults, link_group true and game_library false. For example, link_group = 2 gives true.
TEST_F(PackageTest, FlagsAcceptBooleansAndIntegersOnly) {
  game("gr4", kGame);
  struct Case {
    const char* build;
    bool link_group, game_library;
  } cases[] = {
      {"link_group = 2\ngame_library = 0", true, false},
      {"link_group = false\ngame_library = true", false, true},
      {"link_group = \"no\"\ngame_library = \"yes\"", true, false},
      {"link_group = 0.0\ngame_library = 1.0", true, false},
  };
  for (const Case& c : cases) {
    package(std::string("games = [\"gr4\"]\n[build]\n") + c.build + "\n");
    installer::Package p;
    std::string error;
    ASSERT_TRUE(load(&p, &error)) << error;
    EXPECT_EQ(p.link_group, c.link_group) << c.build;
    EXPECT_EQ(p.game_library, c.game_library) << c.build;
  }
  // A [build] that is not a table leaves every build key at its default.
  package("games = [\"gr4\"]\nbuild = 3\n");
  installer::Package p;
  // A null error pointer is accepted when loading succeeds.
  ASSERT_TRUE(load(&p, nullptr));
  EXPECT_EQ(p.game_sources, (Strings{"patches.cpp", "status.cpp"}));
}

TEST_F(PackageTest, FailuresNameTheFileAndLeaveTheOutputAlone) {
  // Expected messages are built against the fixture's folder and rewritten below for each case's
  // own folder.
  const std::string pkg_file = path("sdk/package.toml");
  const std::string sources_file = path("sdk/games/gr4/sources.toml");
  struct Case {
    const char* what;
    std::string package, game, sources;  // "-": no such file, "/": a folder in its place
    std::string message;                  // exact, or the start when it ends in '*'
  } cases[] = {
      {"no package.toml", "-", kGame, "-", "cannot read " + pkg_file},
      {"no game.toml", "games = [\"gr4\"]", "-", "-", "cannot read " + path("sdk/games/gr4/game.toml")},
      {"package.toml a folder", "/", kGame, "-", "cannot read " + pkg_file},
      {"game.toml a folder", "games = [\"gr4\"]", "/", "-", "cannot read " + path("sdk/games/gr4/game.toml")},
      {"sources.toml a folder", "games = [\"gr4\"]", kGame, "/", "cannot read " + sources_file},
      {"package syntax", "games = [", kGame, "-", pkg_file + ": *"},
      {"game syntax", "games = [\"gr4\"]", "id = = 1", "-", path("sdk/games/gr4/game.toml") + ": *"},
      {"sources syntax", "games = [\"gr4\"]", kGame, "x = [", sources_file + ": *"},
      {"common sources as a string", "games = [\"gr4\"]\n[build]\ncommon_sources = \"main.cpp\"", kGame, "-",
       pkg_file + ": no game sources listed"},
      {"empty game sources", "games = [\"gr4\"]\n[build]\ngame_sources = []", kGame, "-",
       pkg_file + ": no game sources listed"},
      {"sources without strings", "games = [\"gr4\"]\n[build]\ngame_sources = [1, 2]", kGame, "-",
       pkg_file + ": no game sources listed"},
      {"sources.toml with one list", "games = [\"gr4\"]", kGame, "common_sources = [\"a.cpp\"]",
       sources_file + ": no game sources listed"},
      {"no games key", "version = \"1\"", kGame, "-", pkg_file + ": no games"},
      {"games not an array", "games = \"gr4\"", kGame, "-", pkg_file + ": no games"},
      {"games without strings", "games = [1]", kGame, "-", pkg_file + ": no games"},
  };
  // A fresh folder per case keeps files from one case out of the next.
  for (const Case& c : cases) {
    TempDir fresh("kw-pkg");
    auto put = [&](const std::string& rel, const std::string& text) {
      // A folder where a file is expected makes the read fail even though the path exists.
      if (text == "/") std::filesystem::create_directories(fresh / rel);
      else if (text != "-") write_file(fresh / rel, text);
    };
    put("sdk/package.toml", c.package);
    put("sdk/games/gr4/game.toml", c.game);
    put("sdk/games/gr4/sources.toml", c.sources);
    installer::Package p;
    // A sentinel: a failed load must not leave partial results in the output.
    p.version = "kept";
    std::string error;
    ASSERT_FALSE(installer::load_package(fresh.path(), &p, &error)) << c.what;
    EXPECT_EQ(p.version, "kept") << c.what;
    std::string want = c.message;
    // The messages were written for this->dir; the case ran in its own folder.
    for (size_t at; (at = want.find(dir.path().string())) != std::string::npos;)
      want.replace(at, dir.path().string().size(), fresh.path().string());
    // A trailing '*' marks a prefix. The parser's own description must follow it, so the error
    // must be longer than the pattern.
    if (!want.empty() && want.back() == '*') {
      EXPECT_EQ(error.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << c.what;
      EXPECT_GT(error.size(), want.size()) << c.what << ": the parser's description is missing";
    } else {
      EXPECT_EQ(error, want) << c.what;
    }
  }
}

// Values that name folders which are written or removed whole must stay one
// plain name, so that a package cannot reach outside the program's folders.
TEST_F(PackageTest, NamesThatBecomePathsMustBePlain) {
  // Empty and dot names, both separator kinds, drive forms, an absolute path and a control
  // character; each must be refused as a name.
  const char* bad[] = {"", ".", "..", "../up", "a/b", "a\\b", "C:", "C:x", "/abs", "tab\there"};
  for (const char* value : bad) {
    // Single quotes make a TOML literal string, so backslashes and the tab reach the loader
    // unescaped.
    std::string v = std::string("'") + value + "'";
    struct Where {
      const char* what;
      std::string package, game;
    } places[] = {
        {"id", "games = [\"gr4\"]", std::string("id = ") + v + "\nexecutable = \"gr4\"\n"},
        {"executable", "games = [\"gr4\"]", std::string("id = \"GQXJ3K\"\nexecutable = ") + v + "\n"},
        {"toolchain dir", std::string("games = [\"gr4\"]\n[toolchain]\nurl = \"u\"\ncxx = \"bin/g++\"\ndir = ") + v, kGame},
        {"game folder", std::string("games = [") + v + "]", kGame},
    };
    // Every bad value is tried as the id, the executable, the toolchain folder and the game folder
    // name. Each must fail with the same phrase.
    for (const Where& w : places) {
      TempDir fresh("kw-pkg");
      write_file(fresh / "sdk/package.toml", w.package + "\n");
      write_file(fresh / "sdk/games/gr4/game.toml", w.game);
      installer::Package p;
      std::string error;
      EXPECT_FALSE(installer::load_package(fresh.path(), &p, &error)) << w.what << " = \"" << value << "\"";
      EXPECT_NE(error.find("is not a single plain file or folder name"), std::string::npos) << error;
    }
  }
  // The compiler's path may have folders, but may not leave the toolchain folder.
  for (const char* cxx : {"", "/usr/bin/g++", "../g++", "bin/../../g++", "C:/g++", "bin/"}) {
    package(std::string("games = [\"gr4\"]\n[toolchain]\nurl = \"u\"\ndir = \"tc\"\ncxx = '") + cxx + "'\n");
    game("gr4", kGame);
    installer::Package p;
    std::string error;
    // An empty path, absolute paths, a path that climbs above the toolchain folder, a drive path
    // and a path ending in a separator are each refused.
    EXPECT_FALSE(load(&p, &error)) << cxx;
  }
  // A suffix that adds a separator to the built file's name.
  package("games = [\"gr4\"]\n[build]\nlibrary_suffix = \"/../x.dll\"\n");
  installer::Package p;
  // A suffix containing separators would change which folder the built file lands in, so it is
  // refused.
  EXPECT_FALSE(load(&p, nullptr));
  package("games = [\"gr4\"]\n[toolchain]\nurl = \"u\"\ndir = \"tc\"\ncxx = \"bin/g++.exe\"\n[build]\nlibrary_suffix = \".dll\"\n");
  // The same package with a plain suffix loads, which shows the earlier refusal came from the
  // suffix.
  EXPECT_TRUE(load(&p, nullptr));
}

// build/ID is the work folder that every build removes, build/game holds the
// installed library: an ID naming that folder (as Windows reads names) would
// delete the game it has just built.
TEST_F(PackageTest, AnIdNamingTheInstalledGamesFolderIsRefused) {
  package("games = [\"gr4\"]\n");
  // Names compared as Windows compares them: case is ignored and trailing dots and spaces are
  // dropped. So each of these equals "game".
  for (const char* id : {"game", "GAME", "Game", "game.", "game ", "gAmE. ."}) {
    game("gr4", std::string("id = '") + id + "'\nexecutable = \"gr4\"\n");
    installer::Package p;
    std::string error;
    EXPECT_FALSE(load(&p, &error)) << id;
    // The message quotes the id exactly as written, not its normalized form.
    EXPECT_EQ(error, path("sdk/games/gr4/game.toml") + ": the id \"" + id + "\" names the folder of the built game");
  }
  // Near misses load: an added letter, a missing letter, a trailing digit, a leading dot.
  for (const char* id : {"games", "gam", "game1", ".game"}) {
    game("gr4", std::string("id = '") + id + "'\nexecutable = \"gr4\"\n");
    installer::Package p;
    std::string error;
    EXPECT_TRUE(load(&p, &error)) << id << ": " << error;
  }
}

TEST(PackageMessage, AppendsTheAdvice) {
  // The result is the given message, a blank line, then the fixed advice.
  EXPECT_EQ(installer::not_a_package_message("x: no games"),
            "x: no games\n\nKickwell must be run from its unpacked package folder: unpack the whole Kickwell archive "
            "first (on Windows, right-click the zip and choose Extract All), then run Kickwell from the folder it "
            "makes.");
}

}  // namespace
