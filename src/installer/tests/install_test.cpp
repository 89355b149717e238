// The build road with the fake compiler: command lines, order, messages,
// install and stamp, cancel and failures. Runs in both trees (under Wine the
// Windows command lines and the .dll install).
#include "installer/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "disc/sha1.h"
#include "installer/build_state.h"
#include "mkdisc.h"
#include "os/folders.h"
#include "os/text.h"
#include "testing/testing.h"

using testing_support::kExe;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Sets a variable for the fake compiler; an empty value removes it, which _putenv_s also does on
// Windows.
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

// Splits at sep without a trailing empty piece: "a\tb\n" gives {"a\tb"}, "a,,b" gives {"a", "",
// "b"}, and empty text gives nothing.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A package with two common sources, one game source, a demo game folder, a
// disc image of the mkdisc demo DOL and copies of the fake compiler.
struct Kit {
  TempDir dir{"kw-install"};
  installer::Package pkg;
  std::string image;
  std::string cxx;
  std::string log;
  std::vector<std::string> lines;
  std::vector<double> progress;
  installer::Reporter reporter;
  installer::BuildOptions options;

  // disc_id only sets the header ID. The DOL always matches KWDE01, so another ID exercises the
  // mismatch notice.
  Kit(const std::string& disc_id = "KWDE01") {
    pkg.root = dir.path();
    pkg.sdk = dir.path() / "sdk";
    pkg.version = "1.1";
    // These flags must open every compile command, in this order.
    pkg.cxx_flags = {"-std=c++20", "-O1"};
    pkg.link_flags = {"-L."};
    pkg.libs = {"lib/libppc.a"};
    pkg.system_libs = {"-lpthread"};
    pkg.common_sources = {"main.cpp", "arcade.cpp"};
    pkg.game_sources = {"game.cpp"};
    pkg.game_library = true;
    // With game_library on, the game is linked with -shared into a library with this suffix, so
    // the tests expect demo.dll on every platform.
    pkg.library_suffix = ".dll";
    installer::GameInfo game;
    game.dir = pkg.sdk / "games" / "demo";
    game.id = "KWDE01";
    game.title = "Kickwell Demo";
    game.executable = "demo";
    // A DOL without sections. Its digest is the game's expected one, so the image passes the
    // release check.
    const std::vector<unsigned char> dol = mkdisc::simple_dol({});
    game.dol_sha1 = disc::to_hex(disc::sha1(dol.data(), dol.size()));
    pkg.games.push_back(game);

    const auto common = pkg.sdk / "games" / "common";
    write_file(common / "main.cpp", "int main_part;\n");
    write_file(common / "arcade.cpp", "int arcade_part;\n");
    write_file(common / "game_library.cpp", "int library_part;\n");
    write_file(game.dir / "game.cpp", "int game_part;\n");
    // Twelve generated files, ppc_recomp.0 to .11, plus ppc_func_mapping.cpp, the two common
    // sources, game.cpp and game_library.cpp make the 17 files compiled below.
    write_file(game.dir / "recomp.toml", "[output]\nfile_count = 12\n");
    // The build passes this file to the compiler as KICKWELL_SYMBOLS, relative to the package
    // root.
    write_file(game.dir / "config" / "symbols.txt", "entry = .text:0x80003100; // type:function size:0x10\n");
    write_file(pkg.sdk / "lib" / "libppc.a", "library\n");

    mkdisc::Disc disc;
    disc.id = disc_id;
    disc.name = "Kickwell Demo";
    disc.dol = dol;
    image = os::utf8(dir / "ISO" / "demo.iso");
    std::filesystem::create_directories(dir / "ISO");
    std::string error;
    EXPECT_TRUE(mkdisc::write_raw(disc, image, &error)) << error;

    std::filesystem::create_directories(dir / "bin");
    // Copied under the name c++, so it is run the way a system compiler would be.
    std::filesystem::copy_file(testing_support::program("kw-fakecc"), dir / "bin" / (std::string("c++") + kExe));
    cxx = os::utf8(dir / "bin" / (std::string("c++") + kExe));
    log = os::utf8(dir / "calls.txt");
    // The fake compiler appends each call as one line of tab-separated arguments, which calls()
    // parses.
    set_env("FAKECC_LOG", log);

    reporter.line = [this](const std::string& l) { lines.push_back(l); };
    reporter.progress = [this](double p) { progress.push_back(p); };
    options.jobs = 2;
  }
  ~Kit() {
    // Clears every variable the fake compiler reads, so the next test starts without delays,
    // forced failures or noise.
    for (const char* v : {"FAKECC_LOG", "FAKECC_DELAY_MS", "FAKECC_LINK_FAIL", "FAKECC_NOISE"}) set_env(v, "");
  }
  const installer::GameInfo& game() const { return pkg.games[0]; }
  // Named after the game ID under build; a successful build removes it unless options.keep is set.
  std::filesystem::path work() const { return dir / "build" / "KWDE01"; }
  bool build(std::string* error) {
    return installer::install_game(pkg, game(), image, cxx, options, reporter, error);
  }
  // The logged calls, keyed by the file after "-o".
  std::map<std::string, std::vector<std::string>> calls() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& line : split(read_file(log), '\n')) {
      const std::vector<std::string> args = split(line, '\t');
      const auto o = std::find(args.begin(), args.end(), "-o");
      // A later call with the same output replaces the earlier one, so each file maps to its last
      // command.
      if (o != args.end() && o + 1 != args.end()) out[*(o + 1)] = args;
    }
    return out;
  }
  std::string obj(const std::string& name) const { return os::utf8(work() / "obj" / name); }
};

TEST(InstallGame, BuildsInstallsStampsAndRemembers) {
  Kit kit;
  std::string error;
  ASSERT_TRUE(kit.build(&error)) << error;

  const auto lib = installer::game_path(kit.pkg, kit.game());
  EXPECT_EQ(kit.lines, (std::vector<std::string>{
                           "Reading " + kit.image,
                           "Recompiling Kickwell Demo",
                           "Compiling 17 files (2 at a time)",
                           "Linking",
                           "Kickwell Demo is ready: " + os::utf8(lib),
                       }));
  ASSERT_FALSE(kit.progress.empty());
  EXPECT_EQ(kit.progress.front(), 0.0);
  EXPECT_EQ(kit.progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(kit.progress.begin(), kit.progress.end()));
  // For 17 compiled files the reports number 18 and rise from 0.0 to 1.0.
  EXPECT_EQ(kit.progress.size(), 18u);

  // Compile order numbers the objects: common, game, game_library.cpp, then
  // the generated files by name (10 and 11 before 2).
  const std::string common = os::utf8(kit.pkg.sdk / "games" / "common");
  const std::string generated = os::utf8(kit.work() / "generated");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"0_main.o", os::utf8(kit.pkg.sdk / "games" / "common" / "main.cpp")},
      {"1_arcade.o", os::utf8(kit.pkg.sdk / "games" / "common" / "arcade.cpp")},
      {"2_game.o", os::utf8(kit.game().dir / "game.cpp")},
      {"3_game_library.o", os::utf8(kit.pkg.sdk / "games" / "common" / "game_library.cpp")},
      {"4_ppc_func_mapping.o", os::utf8(kit.work() / "generated" / "ppc_func_mapping.cpp")},
      {"5_ppc_recomp.0.o", os::utf8(kit.work() / "generated" / "ppc_recomp.0.cpp")},
      {"6_ppc_recomp.1.o", os::utf8(kit.work() / "generated" / "ppc_recomp.1.cpp")},
      {"7_ppc_recomp.10.o", os::utf8(kit.work() / "generated" / "ppc_recomp.10.cpp")},
      {"8_ppc_recomp.11.o", os::utf8(kit.work() / "generated" / "ppc_recomp.11.cpp")},
      {"9_ppc_recomp.2.o", os::utf8(kit.work() / "generated" / "ppc_recomp.2.cpp")},
      {"16_ppc_recomp.9.o", os::utf8(kit.work() / "generated" / "ppc_recomp.9.cpp")},
  };
  const auto calls = kit.calls();
  for (const auto& [object, source] : expected) {
    const auto it = calls.find(kit.obj(object));
    ASSERT_NE(it, calls.end()) << object;
    // Every compile gets the package flags, then the include folders sdk/include, generated and
    // common, then the definitions written as C string literals, then -c source -o object.
    EXPECT_EQ(it->second, (std::vector<std::string>{
                              "-std=c++20", "-O1", "-I" + os::utf8(kit.pkg.sdk / "include"), "-I" + generated,
                              "-I" + common, "-DKICKWELL_GAME_ID=\"KWDE01\"",
                              "-DKICKWELL_GAME_TITLE=\"Kickwell Demo\"",
                              "-DKICKWELL_DOL_SHA1=\"" + kit.game().dol_sha1 + "\"",
                              "-DKICKWELL_SYMBOLS=\"sdk/games/demo/config/symbols.txt\"", "-c", source, "-o",
                              kit.obj(object)}))
        << object;
  }

  const std::string linked = os::utf8(kit.work() / "demo.dll");
  const auto link = calls.find(linked);
  ASSERT_NE(link, calls.end());
  // Objects in compile order, then flags, -shared, the grouped libraries, system libraries.
  std::vector<std::string> objects(link->second.begin(), link->second.begin() + 17);
  EXPECT_EQ(objects.front(), kit.obj("0_main.o"));
  EXPECT_EQ(objects[9], kit.obj("9_ppc_recomp.2.o"));
  EXPECT_EQ(objects.back(), kit.obj("16_ppc_recomp.9.o"));
  EXPECT_EQ(std::vector<std::string>(link->second.begin() + 17, link->second.end()),
            (std::vector<std::string>{"-L.", "-shared", "-Wl,--start-group",
                                      os::utf8(kit.pkg.sdk / os::utf8_path("lib/libppc.a")), "-Wl,--end-group", "-lpthread",
                                      "-o", linked}));

  // Installed, stamped, remembered; the work folder is gone.
  EXPECT_EQ(read_file(lib).rfind("linked by fakecc\n", 0), 0u);
  // The stamp reads "Kickwell <version>: <title> (<ID>)" and is what why_build compares against.
  EXPECT_EQ(read_file(installer::version_file(lib)), "Kickwell 1.1: Kickwell Demo (KWDE01)\n");
  EXPECT_EQ(installer::why_build(kit.pkg, kit.game()), "");
  EXPECT_EQ(installer::built_version(kit.pkg, kit.game()), "Kickwell 1.1: Kickwell Demo (KWDE01)");
  // Installing remembers the image under the game ID, for later folder searches.
  EXPECT_EQ(app::remembered_image(kit.dir / "user", "KWDE01"), kit.image);
  EXPECT_FALSE(std::filesystem::exists(kit.work()));

  // Another version of the package, or a missing library, needs a build.
  installer::Package newer = kit.pkg;
  newer.version = "1.2";
  EXPECT_EQ(installer::why_build(newer, newer.games[0]), "it was built by Kickwell 1.1, and this is Kickwell 1.2");
  std::filesystem::remove(lib);
  EXPECT_EQ(installer::why_build(kit.pkg, kit.game()), "it is not built yet");
}

TEST(InstallGame, ProgramModeAndOtherHeaderId) {
  Kit kit("KWXX99");
  // Program mode with link_group off drops both -shared and the library group from the link.
  kit.pkg.game_library = false;
  kit.pkg.link_group = false;
  kit.pkg.executable_suffix = ".exe";
  // The per-game list replaces the package's common sources. With game_library off,
  // game_library.cpp is not compiled either: 1 common file, 1 game file, the mapping file and 12
  // generated files make 15.
  kit.pkg.games[0].common_sources = {"arcade.cpp"};
  // jobs = 0 means one job per hardware thread, at least one, as computed below.
  kit.options.jobs = 0;
  kit.options.keep = true;
  std::string error;
  ASSERT_TRUE(kit.build(&error)) << error;
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  ASSERT_GE(kit.lines.size(), 3u);
  // The mismatch notice comes between Reading and Recompiling, which moves the Compiling line to
  // index 3.
  EXPECT_EQ(kit.lines[1], "Its header says KWXX99, but it holds KWDE01's executable: fine.");
  EXPECT_EQ(kit.lines[3], "Compiling 15 files (" + std::to_string(hw) + " at a time)");
  // A program is installed at the package root and gets no version file.
  const auto program = kit.dir / "demo.exe";
  EXPECT_TRUE(std::filesystem::exists(program));
  EXPECT_FALSE(std::filesystem::exists(installer::version_file(program)));
  const auto calls = kit.calls();
  EXPECT_TRUE(calls.count(kit.obj("0_arcade.o")));
  const auto link = calls.find(os::utf8(kit.work() / "demo.exe"));
  ASSERT_NE(link, calls.end());
  EXPECT_EQ(std::count(link->second.begin(), link->second.end(), "-shared"), 0);
  EXPECT_EQ(std::count(link->second.begin(), link->second.end(), "-Wl,--start-group"), 0);
  // Kept, without the extracted executable.
  EXPECT_TRUE(std::filesystem::is_directory(kit.work() / "generated"));
  EXPECT_FALSE(std::filesystem::exists(kit.work() / "main.dol"));
}

TEST(InstallGame, CompileFailureShowsTheEndOfTheOutputAndKeepsTheOldGame) {
  Kit kit;
  std::string error;
  ASSERT_TRUE(kit.build(&error)) << error;
  const auto lib = installer::game_path(kit.pkg, kit.game());
  const std::string old_stamp = read_file(installer::version_file(lib));

  // A source holding FAKECC_FAIL makes the fake compiler fail, and FAKECC_NOISE adds output ahead
  // of the error. The message keeps its head, "...", and the last 600 bytes of output.
  write_file(kit.game().dir / "game.cpp", "FAKECC_FAIL\n");
  set_env("FAKECC_NOISE", "1000");
  // With one job the files compile strictly in order, so none may start after game.cpp fails.
  kit.options.jobs = 1;
  EXPECT_FALSE(kit.build(&error));
  const std::string source = os::utf8(kit.game().dir / "game.cpp");
  const std::string head = "compiling failed: " + source + ":\n...";
  ASSERT_EQ(error.rfind(head, 0), 0u) << error.substr(0, 200);
  EXPECT_EQ(error.size(), head.size() + 600);
  EXPECT_EQ(error.substr(error.size() - 26), ":1:1: error: told to fail\n");
  // The objects made so far stay; the installed game and stamp are untouched.
  EXPECT_TRUE(std::filesystem::exists(kit.obj("0_main.o")));
  EXPECT_TRUE(std::filesystem::exists(kit.obj("1_arcade.o")));
  EXPECT_FALSE(std::filesystem::exists(kit.obj("3_game_library.o"))) << "a compile started after the failure";
  EXPECT_EQ(read_file(installer::version_file(lib)), old_stamp);
  EXPECT_EQ(installer::why_build(kit.pkg, kit.game()), "");
}

TEST(InstallGame, LinkFailure) {
  Kit kit;
  set_env("FAKECC_LINK_FAIL", "1");
  std::string error;
  EXPECT_FALSE(kit.build(&error));
  // The error is the linker's output after a fixed heading, and nothing is installed.
  EXPECT_EQ(error, "linking failed:\nfakelink: told to fail\n");
  EXPECT_FALSE(std::filesystem::exists(installer::game_path(kit.pkg, kit.game())));
}

TEST(InstallGame, CancelLeavesNothingInstalled) {
  // Cancelled after the first compiled file: no further compile starts.
  {
    Kit kit;
    std::atomic<bool> cancel{false};
    kit.options.cancel = &cancel;
    kit.options.jobs = 1;
    kit.reporter.progress = [&](double p) {
      // The first report above 0 comes after one compiled file. With one job, no further compile
      // starts, so only one call is logged.
      if (p > 0) cancel = true;
    };
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(kit.calls().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(installer::game_path(kit.pkg, kit.game())));
    EXPECT_FALSE(std::filesystem::exists(installer::version_file(installer::game_path(kit.pkg, kit.game()))));
    EXPECT_EQ(kit.lines.back(), "Compiling 17 files (1 at a time)");
  }
  // Cancelled before it starts: it stops before recompiling.
  {
    Kit kit;
    std::atomic<bool> cancel{true};
    kit.options.cancel = &cancel;
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(kit.lines, (std::vector<std::string>{"Reading " + kit.image}));
    // The main.dol extracted while reading stays in the work folder after the cancel.
    EXPECT_TRUE(std::filesystem::exists(kit.work() / "main.dol"));
  }
  // A cancel during a failing compile still reads "cancelled".
  {
    Kit kit;
    // main.cpp fails and cancel is set by the same progress report; the error still reads
    // "cancelled".
    write_file(kit.pkg.sdk / "games" / "common" / "main.cpp", "FAKECC_FAIL\n");
    std::atomic<bool> cancel{false};
    kit.options.cancel = &cancel;
    kit.reporter.progress = [&](double p) {
      if (p > 0) cancel = true;
    };
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error, "cancelled");
  }
}

TEST(InstallGame, RefusedImagesAndBrokenKits) {
  {
    Kit kit;
    // No DOL has this digest, so the build stops after the Reading line with the release check's
    // message.
    kit.pkg.games[0].dol_sha1 = std::string(40, '0');
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_NE(error.find(": its main.dol (SHA-1 "), std::string::npos) << error;
    EXPECT_EQ(kit.lines.size(), 1u);
  }
  {
    Kit kit;
    // A file count of 0 is refused. The error starts with recomp.toml's path, and the extracted
    // main.dol stays.
    write_file(kit.game().dir / "recomp.toml", "[output]\nfile_count = 0\n");
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error.rfind(os::utf8(kit.game().dir / "recomp.toml"), 0), 0u) << error;
    EXPECT_TRUE(std::filesystem::exists(kit.work() / "main.dol"));
  }
  {
    // An ID that would make the work folder anything but a child of build.
    Kit kit;
    write_file(kit.dir / "keep" / "file.txt", "precious");
    kit.pkg.games[0].id = "../keep";
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error, "the game ID ../keep cannot name a folder under " + os::utf8(kit.dir / "build"));
    // The ID is refused before anything is removed, so the folder outside build keeps its file.
    EXPECT_EQ(read_file(kit.dir / "keep" / "file.txt"), "precious");
  }
}

TEST(InstallGame, ReplaceFailureAndUnwritableImagesFile) {
  {
    Kit kit;
    // A folder in the library's place cannot be replaced by a file.
    const auto lib = installer::game_path(kit.pkg, kit.game());
    // A folder with a file in it sits where the library goes, so the link result cannot be moved
    // into place.
    write_file(lib / "in-use", "x");
    write_file(installer::version_file(lib), "Kickwell 1.1: Kickwell Demo (KWDE01)\n");
    std::string error;
    EXPECT_FALSE(kit.build(&error));
    EXPECT_EQ(error.rfind("cannot replace " + os::utf8(lib) + " (is the game running?): ", 0), 0u) << error;
    // The stamp exists but the library is not a file, so why_build reports an incomplete build.
    EXPECT_EQ(installer::why_build(kit.pkg, kit.game()), "it is not built completely (demo.dll)");
  }
  {
    Kit kit;
    // With a file in the user folder's place, images.toml cannot be written. The build still
    // succeeds, and the failure is the line before the last.
    write_file(kit.dir / "user", "a file where the user folder belongs");
    std::string error;
    ASSERT_TRUE(kit.build(&error)) << error;
    ASSERT_GE(kit.lines.size(), 2u);
    EXPECT_EQ(kit.lines[kit.lines.size() - 2], "cannot write " + os::utf8(kit.dir / "user" / "images.toml"));
    EXPECT_EQ(installer::why_build(kit.pkg, kit.game()), "");
  }
}

// Package values reach the compiled code as string literals, whatever they hold.
TEST(InstallGame, DefinitionsAreCStringLiterals) {
  struct Case {
    const char* text;
    const char* body;
  } cases[] = {
      {"Kickwell Demo", "Kickwell Demo"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\games\\", "C:\\\\games\\\\"},
      {"two\nlines\x01" "7", "two\\012lines\\0017"},
      {"Straße", "Straße"},
  };
  // Quotes and backslashes get a backslash; control characters become three-digit octal escapes;
  // UTF-8 passes unchanged. The "\x01" "7" split keeps 7 out of the hex escape, and the
  // three-digit \001 keeps 7 from being read as part of the octal escape.
  for (const Case& c : cases) EXPECT_EQ(installer::c_string_body(c.text), c.body) << c.text;

  installer::Package pkg;
  pkg.root = "/p";
  pkg.sdk = "/p/sdk";
  installer::GameInfo game;
  game.dir = "/p/sdk/games/g";
  game.id = "ID\"X";
  game.title = "T\\";
  const auto cmd = installer::compile_command(pkg, game, "c++", "/gen", "a.cpp", "a.o");
  EXPECT_NE(std::find(cmd.begin(), cmd.end(), "-DKICKWELL_GAME_ID=\"ID\\\"X\""), cmd.end());
  EXPECT_NE(std::find(cmd.begin(), cmd.end(), "-DKICKWELL_GAME_TITLE=\"T\\\\\""), cmd.end());
}

}  // namespace
