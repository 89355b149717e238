// The console commands as a user meets them: the built program, its exact
// standard output, standard error and exit code.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "os/folders.h"
#include "os/toml.h"
#include "support.h"
#include "testing/testing.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

namespace fs = std::filesystem;
using launcher_test::kickwell;
using launcher_test::run;
using testing_support::TempDir;
using testing_support::write_file;

// Stands for the window road, which ends with code 1 here without a display.
const std::string kWindow = "(the window)";

// One command line with the exact exit code and output it must produce; what names the case in
// failure messages.
struct Case {
  const char* what;
  std::vector<std::string> args;
  int code;
  std::string out;
  std::string err;
};

// Each case runs the built program with its path as the first argument, in cwd when one is given.
// An err equal to kWindow is only checked to be a failure to open the window, not compared
// exactly.
void expect_cases(const std::vector<Case>& cases, const fs::path& cwd = {}) {
  for (const Case& c : cases) {
    std::vector<std::string> args{kickwell()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const launcher_test::Run r = run(args, cwd);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (c.err == kWindow) EXPECT_TRUE(launcher_test::window_could_not_open(r.err)) << c.what << ": " << r.err;
    else EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// The reference help text, read from the source tree, so --help and -h must print it byte for
// byte.
std::string usage() {
  return testing_support::read_file(testing_support::source_dir() / "src" / "launcher" / "tests" / "usage.txt");
}

TEST(EntryCommands, HelpVersionDiscsAndTheWindow) {
  TempDir tmp("kw-entry");
  const fs::path built = tmp / "built", bare = tmp / "bare", none = tmp / "none";
  // Three homes: one with a built game, one with a package that is not built, and an empty folder
  // with no package at all.
  launcher_test::make_home(built, true);
  launcher_test::make_home(bare, false);
  fs::create_directories(none);
  // Fails at once when the reference file has changed or was not read, before any case compares
  // against it.
  ASSERT_EQ(usage().size(), 1704u) << "usage.txt is the reference text";
  const std::string window = kWindow;
  // With no display, the window cases end with code 1, which kWindow stands for.
  launcher_test::no_display();
  // --help wins wherever it stands. --home counts only before the command, so after --version no
  // package is looked at. A capitalized option is no command and reaches the window.
  expect_cases({
      {"help", {"--help"}, 0, usage(), ""},
      {"-h after other options", {"--launcher", "x", "-h", "--version"}, 0, usage(), ""},
      {"version without a package", {"--home", none.string(), "--version"}, 0, "Kickwell 1.1 (b81d09f)\n", ""},
      {"version, not built", {"--home", bare.string(), "--version"}, 0, "Kickwell 1.1 (b81d09f)\nthe game: not built\n", ""},
      {"version, built", {"--home", built.string(), "--version"}, 0,
       "Kickwell 1.1 (b81d09f)\nthe game: Kickwell 1.1: Goalrush 4 (GQXJ3K)\n", ""},
      {"--home after the command is its own", {"--version", "--home", built.string()}, 0, "Kickwell 1.1 (b81d09f)\n", ""},
      {"discs without an image", {"--discs"}, 2, "", "--discs IMAGE: give the game's disc image\n"},
      {"discs, nothing beside", {"--discs", (none / "game.iso").string()}, 0,
       "Goalrush 2002:             not found\nGoalrush 4 (2005, Rev A):  not found\n", ""},
      {"capitals go to the game", {"--HELP", "--home", none.string()}, 1, "", window},
      {"no package: the window", {"--home", none.string(), "--play"}, 1, "", window},
      {"built, no image: the window", {"--home", built.string()}, 1, "", window},
  });
}

TEST(EntryCommands, DiscsListsTheCompanionBesideTheImage) {
  TempDir tmp("kw-discs");
  // The game's disc and a companion disc with its own id, one file and a title. The extra argument
  // after the image is ignored.
  ASSERT_TRUE(launcher_test::make_disc(tmp / "game.iso", "GQXJ3K", 1));
  ASSERT_TRUE(launcher_test::make_disc(tmp / "gr2002.gcm", "GQXE8P", 3, {"gr3jp/sound/SE/gr3.sdir"}, "Goalrush 2002"));
  const std::string listed = (tmp / "gr2002.gcm").string();
  expect_cases({{"full path", {"--discs", (tmp / "game.iso").string(), "ignored"}, 0,
                 "Goalrush 2002:             " + listed + "\nGoalrush 4 (2005, Rev A):  not found\n", ""}});
  // A bare file name: the image lies in the current folder.
  const launcher_test::Run r = run({kickwell(), "--discs", "game.iso"}, tmp.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("gr2002.gcm\n"), std::string::npos) << r.out;
}

TEST(CheckNamesCommand, Table) {
  TempDir tmp("kw-names");
  const std::string fine = (tmp / "fine.toml").string(), bad = (tmp / "bad.toml").string(),
                    gaps = (tmp / "gaps.toml").string(), twice = (tmp / "twice.toml").string(),
                    marked = (tmp / "marked.toml").string();
  // Team 1 with every player from 0 to 28, each with a name and a shirt name, gives 29 usable
  // names and no gaps.
  std::string full = "[team.1]\n";
  for (int p = 0; p <= 28; ++p) full += std::to_string(p) + " = { name = \"N" + std::to_string(p) + "\", shirt = \"S\" }\n";
  write_file(fine, full);
  // Player 1's name holds characters the game cannot show and team 70 is out of range, so there
  // are two problems and only player 0 is usable.
  write_file(bad, "[team.1]\n0 = \"Ok\"\n1 = \"\xE2\x82\xAC\"\n[team.70]\n0 = \"X\"\n");
  // Team 0 has players 0 and 1 only, and [extra] is a table with no names.
  write_file(gaps, "[team.0]\n0 = \"A\"\n1 = \"B\"\n[extra]\n");
  // "3" and "03" are the same player, so the second is a key given twice.
  write_file(twice, "[team.2]\n3 = \"A\"\n03 = \"B\"\n");
  write_file(marked, "\xEF\xBB\xBF[team.2]\r\n3 = \"A\"\r\n03 = \"B\"\r\n");  // as Windows editors write it
  const std::string twice_out = "twice:   line 3: team.2 3 again (first on line 2)\n";
  // Exit codes: 0 when all is usable or only gaps remain, 1 for problems or keys twice, 2 for a
  // missing or unreadable file. --quiet drops the missing and empty lines but keeps the twice
  // lines and the summary. Only the first file is checked, and a name starting with a dash is
  // still taken as the file.
  expect_cases({
      {"fine", {"--check-names", fine}, 0, fine + ": 29 names usable (29 with a shirt name), 0 problems, 0 keys twice\n", ""},
      {"problems", {"--check-names", bad}, 1,
       "problem: team.1 1 \"\xE2\x82\xAC\": characters the game cannot show: \"\xE2\x82\xAC\" (the game's name stays)\n"
       "problem: team.70: not a team number from 0 to 63\n"
       "missing: team.1: no name for 2-28\nmissing: team.70: no name for 1-28\n" +
           bad + ": 1 names usable (0 with a shirt name), 2 problems, 0 keys twice\n",
       ""},
      {"gaps only", {"--check-names", gaps}, 0,
       "missing: team.0: no name for 2-15\nmissing: extra: no names at all\nempty:   team.0: 16-28 are empty in the game (placeholders)\n" +
           gaps + ": 2 names usable (0 with a shirt name), 0 problems, 0 keys twice\n",
       ""},
      {"gaps, quiet", {"--check-names", "--quiet", gaps}, 0,
       gaps + ": 2 names usable (0 with a shirt name), 0 problems, 0 keys twice\n", ""},
      {"keys twice", {"--check-names", twice, "--quiet"}, 1,
       twice_out + twice + ": 2 names usable (0 with a shirt name), 0 problems, 1 keys twice\n", ""},
      {"byte-order mark", {"--check-names", marked}, 1,
       twice_out + "missing: team.2: no name for 0-2, 4-28\n" + marked +
           ": 2 names usable (0 with a shirt name), 0 problems, 1 keys twice\n",
       ""},
      {"only the first file", {"--check-names", fine, bad}, 0,
       fine + ": 29 names usable (29 with a shirt name), 0 problems, 0 keys twice\n", ""},
      {"no file", {"--check-names", "--quiet"}, 2, "", "--check-names FILE [--quiet]: give the names file (names_edited.toml)\n"},
      {"missing file", {"--check-names", "-nope.toml"}, 2, "", "-nope.toml: cannot be read\n"},
      {"a folder", {"--check-names", tmp.path().string()}, 2, "", tmp.path().string() + ": cannot be read\n"},
  });
}

TEST(CheckUpdateCommand, Table) {
  if (launcher_test::under_wine())
    GTEST_SKIP() << "Wine sets SystemRoot itself in every new process, so the program cannot be pointed at a fake "
                    "curl.exe; the update check's own tests cover it in-process";
  TempDir tmp("kw-upd");
  // Each case sets KW_FAKECURL_BODY and KW_FAKECURL_EXIT for the kw-fakecurl program, placed where
  // the launcher looks for curl.
  const fs::path fake = testing_support::program("kw-fakecurl");
#ifdef _WIN32
  // On Windows, curl.exe is looked up in SystemRoot's System32, so SystemRoot is pointed at the
  // temporary folder.
  fs::create_directories(tmp / "System32");
  fs::copy_file(fake, tmp / "System32" / "curl.exe");
  const std::string var = "SystemRoot", saved = launcher_test::get_env(var);
  launcher_test::set_env(var, tmp.path().string());
#else
  // Elsewhere, a symlink named curl in a folder put first on PATH runs instead of the system's
  // curl.
  fs::create_symlink(fake, tmp / "curl");
  const std::string var = "PATH", saved = launcher_test::get_env(var);
  launcher_test::set_env(var, tmp.path().string() + ":" + saved);
#endif
  struct U {
    const char* body;
    const char* exit;
    int code;
    std::string out, err;
  } cases[] = {
      {R"({"tag_name":"V1.2"})", "0", 0, "1.2 is available (this is 1.1): https://github.com/Brindlework/kickwell/releases/tag/V1.2\n", ""},
      {R"({"tag_name":"v1.1"})", "0", 0, "this is the newest version (1.1; GitHub's newest: 1.1)\n", ""},
      {"", "22", 1, "", "could not check: no release found on GitHub\n"},
      {R"({"tag_name":null})", "0", 1, "", "could not check: GitHub's answer has no version\n"},
  };
  for (const U& c : cases) {
    launcher_test::set_env("KW_FAKECURL_BODY", c.body);
    launcher_test::set_env("KW_FAKECURL_EXIT", c.exit);
    const launcher_test::Run r = run({kickwell(), "--check-update", "ignored"});
    EXPECT_EQ(r.code, c.code) << c.body;
    EXPECT_EQ(r.out, c.out) << c.body;
    EXPECT_EQ(r.err, c.err) << c.body;
  }
  // PATH or SystemRoot is put back and the fake curl's variables removed, so later tests in this
  // process see the old environment.
  launcher_test::set_env(var, saved);
  launcher_test::unset_env("KW_FAKECURL_BODY");
  launcher_test::unset_env("KW_FAKECURL_EXIT");
}

TEST(BuildCommand, OptionsAreCheckedBeforeThePackage) {
  // --jobs takes 1 to 256. No case gives --home, so each answer must come before a package is
  // needed, with code 2.
  const std::string jobs = "give a number from 1 to 256\n";
  // --jobs as the last argument has no value and is reported as an unknown option. Launcher
  // options such as --play and --home after --build belong to the command and are rejected.
  expect_cases({
      {"jobs 0", {"--build", "--jobs", "0"}, 2, "", "--jobs 0: " + jobs},
      {"jobs 257", {"--build", "--jobs", "257"}, 2, "", "--jobs 257: " + jobs},
      {"jobs 8x", {"--build", "--jobs", "8x"}, 2, "", "--jobs 8x: " + jobs},
      {"jobs empty", {"--build", "--jobs", ""}, 2, "", "--jobs : " + jobs},
      {"jobs last", {"--build", "--jobs"}, 2, "", "--build: unknown option --jobs (see --help)\n"},
      {"unknown after jobs", {"--build", "--jobs", "4", "--frobnicate"}, 2, "", "--build: unknown option --frobnicate (see --help)\n"},
      {"launcher options are the command's", {"--build", "--play"}, 2, "", "--build: unknown option --play (see --help)\n"},
      {"so is --home after it", {"--build", "--home", "x"}, 2, "", "--build: unknown option --home (see --help)\n"},
  });
}

TEST(BuildCommand, PackageImagesAndTheAlreadyBuiltRoad) {
  TempDir tmp("kw-build");
  const fs::path built = tmp / "built", bare = tmp / "bare", none = tmp / "none";
  launcher_test::make_home(built, true);
  launcher_test::make_home(bare, false);
  fs::create_directories(none);
  const fs::path copy1 = tmp / "discs" / "one.iso", copy2 = tmp / "discs" / "two.iso";
  ASSERT_TRUE(launcher_test::make_disc(copy1, "GQXJ3K", launcher_test::kGameSeed));
  ASSERT_TRUE(launcher_test::make_disc(copy2, "GQXJ3K", launcher_test::kGameSeed));
  const std::string head = "Kickwell 1.1: building Goalrush 4\n\n";
  const std::string already = "Already built by this version (--force builds it again).\n";
  const std::string one = fs::absolute(copy1).lexically_normal().string();

  // With no package in the home, the build stops with code 1 before printing its heading.
  launcher_test::Run r = run({kickwell(), "--home", none.string(), "--build"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Kickwell must be run from its unpacked package folder"), std::string::npos) << r.err;

  // No image anywhere gives code 3 after the heading. With two images the first is taken,
  // remembered and the change printed. Giving the same image again, or none, finds the remembered
  // one and prints nothing more.
  expect_cases({
      {"no image", {"--home", bare.string(), "--build"}, 3, head,
       "No disc image of Goalrush 4 (GQXJ3K) found: give its path, or put it in the ISO folder.\n"},
      {"first of two copies is remembered", {"--home", built.string(), "--build", copy1.string(), copy2.string()}, 0,
       head + already + "The game will now use " + one + "\n", ""},
      {"same image again", {"--home", built.string(), "--build", copy1.string()}, 0, head + already, ""},
      {"the remembered image is found", {"--home", built.string(), "--build"}, 0, head + already, ""},
  });
  // The remembered path is the absolute, normalized form of the first copy.
  EXPECT_EQ(app::remembered_image(built / "user", "GQXJ3K"), one);

  // Forced, with a compiler that is not there.
  r = run({kickwell(), "--home", built.string(), "--build", "--force", "--jobs", "2"});
  // --force skips the already-built answer, so the build tries to compile. It fails with code 1
  // before any Building line, since this home has no compiler.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("Building:"), std::string::npos) << r.out;
  EXPECT_FALSE(r.err.empty());
}

}  // namespace

namespace {

// The whole console build with the fake compiler: progress lines, the
// build reason, and --force on a built game.
TEST(BuildCommand, BuildsWithProgressAndForce) {
  // A home whose build can run to the end: kit.image is its disc image and its sdk holds a demo
  // game.
  launcher_test::BuildKit kit;
  const std::string home = kit.dir.path().string();
  const std::string head = "Kickwell 1.1: building Goalrush 4\n\n";
  launcher_test::Run r = run({kickwell(), "--home", home, "--build", "--jobs", "2"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // Progress lines end in \r so each one overwrites the last. The output must start with the build
  // reason, then the reading of the image.
  EXPECT_EQ(r.out.rfind(head + "Building: it is not built yet.\n\rReading " + kit.image + "\n\r", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\r    0%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r  100%\rLinking\n"), std::string::npos) << r.out;
  // 17 files are compiled 2 at a time, as --jobs 2 asked.
  EXPECT_NE(r.out.find("\rCompiling 17 files (2 at a time)\n"), std::string::npos) << r.out;
  const std::string done = "\n\nDone. Start Kickwell to play.\n";
  ASSERT_GE(r.out.size(), done.size());
  EXPECT_EQ(r.out.substr(r.out.size() - done.size()), done) << r.out;

  // A second build of a built game happens only with --force, which it gives as its reason.
  r = run({kickwell(), "--home", home, "--build", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind(head + "Building: again, on request (--force).\n", 0), 0u) << r.out;

  // A failing build prints its error after an empty line.
  testing_support::write_file(kit.dir / "sdk" / "games" / "demo" / "game.cpp", "FAKECC_FAIL\n");
  // FAKECC_FAIL in the game's source makes the fake compiler fail. The error must follow an empty
  // line, so err starts with a newline.
  r = run({kickwell(), "--home", home, "--build", "--force"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("\n", 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), 2u);
}

}  // namespace

namespace {

// Folders where the program reads files: each is reported or taken as
// absent, never a crash.
TEST(EntryCommands, AFolderInPlaceOfAFileIsNoCrash) {
  TempDir tmp("kw-folders");
  const std::string version = "Kickwell 1.1 (b81d09f)\n";
  struct Where {
    const char* what;
    std::string folder;  // made a folder, relative to the home
    std::string out;     // of --version
  } places[] = {
      {"images.toml", "user/images.toml", version + "the game: Kickwell 1.1: Goalrush 4 (GQXJ3K)\n"},
      {"package.toml", "sdk/package.toml", version},
      {"the version stamp", std::string("build/game/gr4") + launcher_test::kLibrarySuffix + ".version",
       version + "the game: not built\n"},
      {"launcher.toml", "user/launcher.toml", version + "the game: Kickwell 1.1: Goalrush 4 (GQXJ3K)\n"},
  };
  // Each place gets its own home, with that one file replaced by an empty folder.
  for (const Where& w : places) {
    SCOPED_TRACE(w.what);
    const fs::path home = tmp / w.what;
    launcher_test::make_home(home, true);
    fs::remove_all(home / w.folder);
    fs::create_directories(home / w.folder);
    const launcher_test::Run r = run({kickwell(), "--home", home.string(), "--version"});
    // --version still exits 0. A folder for images.toml or launcher.toml leaves the game built,
    // one for package.toml drops the game line, and one for the version stamp reads as not built.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, w.out);
    // The build reads them all: it ends with a message, never a crash.
    const launcher_test::Run b = run({kickwell(), "--home", home.string(), "--build"});
    // Codes 0 to 4 are the build's own answers; any other code fails the case.
    EXPECT_TRUE(b.code >= 0 && b.code <= 4) << b.code << ": " << b.err;
  }
}

// A document nested deep enough to run the TOML library out of stack: each
// command answers as for the same file with a plain syntax error.
TEST(EntryCommands, DeepTomlIsASyntaxErrorNotACrash) {
  TempDir tmp("kw-deep");
  const std::string lead = "# mine\n\n", broken = lead + "[a.b\n";
  // The TOML library's own description of a plain syntax error: an unclosed table header on the
  // third line.
  const std::string described(os::parse_toml(broken).error().description());
  std::string header = lead + "[a", key = lead + "a";
  // 300000 dotted parts, in a table header or in a key, after the same two lead lines as broken,
  // so any error falls on the same line.
  for (int i = 0; i < 300000; ++i) header += ".a", key += ".a";
  header += "]\n", key += " = 1\n";
  struct Place {
    const char* what;
    std::string file;  // relative to the home
    bool append;       // to what make_home wrote
    std::vector<std::string> command;
  };
  const std::vector<Place> places = {
      {"images.toml, --version", "user/images.toml", false, {"--version"}},
      {"images.toml, --build", "user/images.toml", false, {"--build"}},
      {"package.toml, --version", "sdk/package.toml", true, {"--version"}},
      {"package.toml, --build", "sdk/package.toml", true, {"--build"}},
      {"--check-names", "user/names_edited.toml", false, {"--check-names", "user/names_edited.toml", "--quiet"}},
  };
  // Each deep document is compared, command by command, with the broken one run in the same home.
  for (const std::string& deep : {header, key}) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(p.what) + (deep == header ? ", header" : ", key"));
      launcher_test::Run runs[2];
      for (int k = 0; k < 2; ++k) {
        // The same place in both homes, so the messages' paths agree.
        const fs::path home = tmp / "home";
        fs::remove_all(home);
        launcher_test::make_home(home, true);
        // package.toml keeps what make_home wrote and gets the text appended; the other files are
        // replaced.
        const std::string before = p.append ? testing_support::read_file(home / p.file) : "";
        write_file(home / p.file, before + (k == 0 ? broken : deep));
        std::vector<std::string> args{kickwell(), "--home", home.string()};
        args.insert(args.end(), p.command.begin(), p.command.end());
        runs[k] = run(args, home);
      }
      // The deep run must say "nested deeper than 128 levels" where the broken run has the
      // library's description. Only the first 500 characters are compared.
      auto expected = [&](std::string text) {
        if (const size_t at = text.find(described); at != std::string::npos)
          text.replace(at, described.size(), "nested deeper than 128 levels");
        return text.substr(0, 500);
      };
      EXPECT_EQ(runs[1].code, runs[0].code) << runs[1].err.substr(0, 500);
      EXPECT_EQ(runs[1].out.substr(0, 500), expected(runs[0].out));
      EXPECT_EQ(runs[1].err.substr(0, 500), expected(runs[0].err));
    }
  }
}

#ifndef _WIN32

// The path's bytes are not UTF-8: images.toml cannot hold it, so the build
// says so instead of remembering a different path.
TEST(BuildCommand, AnImagePathThatIsNotUtf8IsNotRemembered) {
  TempDir tmp("kw-bytes");
  const fs::path home = tmp / "home";
  launcher_test::make_home(home, true);
  // The 0xff byte makes the file name invalid as UTF-8.
  const fs::path image = tmp / "disc-\xff.iso";
  ASSERT_TRUE(launcher_test::make_disc(image, "GQXJ3K", launcher_test::kGameSeed));
  const launcher_test::Run r = run({kickwell(), "--home", home.string(), "--build", image.string()});
  // The build still answers as already built. Only remembering the image fails, reported on
  // standard error, and nothing is stored.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Kickwell 1.1: building Goalrush 4\n\nAlready built by this version (--force builds it again).\n");
  EXPECT_EQ(r.err, "cannot remember " + image.string() + ": its path is not UTF-8 text, which images.toml cannot hold\n");
  EXPECT_EQ(app::remembered_image(home / "user", "GQXJ3K"), "");
}

// A parent may pass SIGCHLD on ignored (the shell's trap "" CHLD does): a
// failing compile must still fail the build.
TEST(BuildCommand, AnInheritedIgnoredChildSignalHidesNoFailure) {
  launcher_test::BuildKit kit;
  testing_support::write_file(kit.dir / "sdk" / "games" / "demo" / "game.cpp", "FAKECC_FAIL\n");
  // The shell ignores SIGCHLD, then execs the launcher, which inherits that ignored disposition.
  // POSIX then reaps finished children at once, so their exit status cannot be collected through a
  // wait. The case passes only if the compile failure is still seen.
  const launcher_test::Run r =
      run({"/bin/sh", "-c", "trap '' CHLD; exec \"$0\" --home \"$1\" --build", kickwell(), kit.dir.path().string()});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("compiling failed: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Done."), std::string::npos) << r.out;
}

// Blank lines after the symbols are valid and take no memory: in an address
// space far below what a Symbol for each of them would take, the build reads
// the file and goes on.
TEST(BuildCommand, ASymbolsFileOfManyBlankLinesBuilds) {
  launcher_test::BuildKit kit;
  const fs::path symbols = kit.dir / "sdk" / "games" / "demo" / "config" / "symbols.txt";
  const std::string text = testing_support::read_file(symbols);
  ASSERT_FALSE(text.empty());
  // 8 << 20 appends 8,388,608 newlines after the symbols.
  ASSERT_TRUE(testing_support::write_file(symbols, text + std::string(size_t(8) << 20, '\n')));
  // ulimit -v counts kibibytes, so the build runs in a 768 MiB address space.
  const launcher_test::Run r = run({"/bin/sh", "-c", "ulimit -v 786432 && exec \"$0\" --home \"$1\" --build --jobs 2",
                                    kickwell(), kit.dir.path().string()});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n\nDone. Start Kickwell to play.\n"), std::string::npos) << r.out;
}

// The processes whose program is path, by their command lines.
std::vector<pid_t> running(const std::string& path) {
  std::vector<pid_t> found;
  std::error_code ec;
  // Each numeric entry in /proc is a process; any error reading the folder ends the scan.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmd = testing_support::read_file(it->path() / "cmdline");
    const std::string stat = testing_support::read_file(it->path() / "stat");
    const size_t paren = stat.rfind(')');
    // The state follows the last ')' in stat, since the program name inside the parentheses may
    // hold one. Zombies, killed but not yet reaped, are skipped.
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') continue;
    // cmdline holds the arguments separated by NUL bytes, so path followed by NUL matches the
    // first argument exactly and never a longer path.
    if (cmd.compare(0, path.size() + 1, path + std::string(1, '\0')) == 0) found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

TEST(BuildCommand, KillingTheBuildLeavesNoCompilerRunning) {
  launcher_test::BuildKit kit;
  // The fake compiler waits 300 seconds, keeping all three compiles running while the launcher is
  // killed.
  launcher_test::set_env("FAKECC_DELAY_MS", "300000");
  const std::string cxx = (kit.dir / "bin" / "c++").string();
  const std::string home = kit.dir.path().string();
  const std::vector<std::string> args = {kickwell(), "--home", home, "--build", "--jobs", "3"};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The launcher's standard output goes to /dev/null, since nothing reads it here.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // Waits up to 60 seconds for --jobs 3 to show as three running compilers.
  const bool compiling = launcher_test::wait_for([&] { return running(cxx).size() == 3; }, std::chrono::seconds(60));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The launcher is killed and reaped before this check, so it does not stay running if the
  // compiles never started. SIGKILL gives it no chance to stop its children itself.
  ASSERT_TRUE(compiling) << "the three compiles did not start";
  const bool ended = launcher_test::wait_for([&] { return running(cxx).empty(); }, std::chrono::seconds(30));
  // Any compiler still alive is killed so none outlives this case, and only then is the result
  // judged.
  for (pid_t left : running(cxx)) ::kill(left, SIGKILL);
  EXPECT_TRUE(ended) << "compilers outlived the launcher";
}

#endif

}  // namespace
