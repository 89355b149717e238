// From the demo disc to a game library that runs: the demo build kit is laid
// out as a package, the disc is found in its ISO folder, the system's C++
// compiler builds it, and the library's output is compared with the same
// guest program run under qemu-ppc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/build_state.h"
#include "installer/compiler.h"
#include "installer/images.h"
#include "installer/install.h"
#include "installer/package.h"
#include "installer/process.h"
#include "os/text.h"
#include "testing/testing.h"

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

#if !defined(_WIN32) && defined(KICKWELL_DEMOKIT_DIR)
#include "demo_package.h"

namespace fs = std::filesystem;

const fs::path kDemo = KICKWELL_DEMOKIT_DIR;

// The package folder as the package target lays it out.
void lay_out_package(const fs::path& root) {
  demokit::lay_out_package(root, testing_support::source_dir() / "kit", kDemo);
}

TEST(InstallDemo, FromTheDiscToARunningLibrary) {
  TempDir dir("kw-demo");
  // A title that must arrive in the compiled code as it is written.
  const fs::path root = dir / "Kickwell folder";
  lay_out_package(root);
  std::string toml = read_file(root / "sdk" / "games" / "demo" / "game.toml");
  const std::string plain = "title = \"Kickwell Demo\"";
  ASSERT_NE(toml.find(plain), std::string::npos);
  toml.replace(toml.find(plain), plain.size(), "title = 'Kickwell \"Demo\" \\ Cup'");
  ASSERT_TRUE(write_file(root / "sdk" / "games" / "demo" / "game.toml", toml));

  installer::Package pkg;
  std::string error, cxx;
  ASSERT_TRUE(installer::load_package(root, &pkg, &error)) << error;
  const installer::GameInfo& game = pkg.games.at(0);
  ASSERT_EQ(game.title, "Kickwell \"Demo\" \\ Cup");
  std::vector<std::string> lines;
  installer::Reporter reporter{[&](const std::string& l) { lines.push_back(l); }, [](double) {}};
  if (!installer::find_compiler(pkg, "", reporter, &cxx, &error)) GTEST_SKIP() << error;

  const auto found = installer::find_images(pkg, {}, reporter);
  ASSERT_EQ(found.size(), 1u);
  const std::string image = found[0].second;
  EXPECT_EQ(installer::why_build(pkg, game), "it is not built yet");

  installer::BuildOptions options;
  options.jobs = 2;
  ASSERT_TRUE(installer::install_game(pkg, game, image, cxx, options, reporter, &error)) << error;
  const fs::path lib = installer::game_path(pkg, game);
  EXPECT_EQ(lib, root / "build" / "game" / "demo.so");
  EXPECT_EQ(lines, (std::vector<std::string>{"Reading " + image, "Recompiling " + game.title,
                                             "Compiling 9 files (2 at a time)", "Linking",
                                             game.title + " is ready: " + os::utf8(lib)}));
  EXPECT_EQ(installer::why_build(pkg, game), "");
  EXPECT_EQ(installer::built_version(pkg, game), "Kickwell 1.1: " + game.title + " (KWDE01)");
  EXPECT_FALSE(fs::exists(root / "build" / "KWDE01"));

  // The library finds the image through images.toml and runs the guest.
  const auto run = installer::run_process({os::utf8(testing_support::program("kw-rungame")), os::utf8(lib)});
  const std::string banner = "[demo] " + game.title + " (KWDE01): playing main.dol from " + image + "\n";
  ASSERT_EQ(run.output.rfind(banner, 0), 0u) << run.output;
  const std::string guest = run.output.substr(banner.size());
  EXPECT_EQ(run.exit_code, 42) << run.output;
  if (fs::exists("/usr/bin/qemu-ppc")) {
    const auto reference = installer::run_process({"/usr/bin/qemu-ppc", os::utf8(kDemo / "kwdemo.elf")});
    EXPECT_EQ(guest, reference.output);
    EXPECT_EQ(run.exit_code, reference.exit_code);
  } else {
    EXPECT_EQ(guest.rfind("Kickwell demo: hello from the Gekko\n", 0), 0u);
  }

  // A newer package needs a build; so does a library that went missing.
  installer::Package newer = pkg;
  newer.version = "1.2";
  EXPECT_EQ(installer::why_build(newer, newer.games[0]), "it was built by Kickwell 1.1, and this is Kickwell 1.2");
  fs::remove(lib);
  EXPECT_EQ(installer::why_build(pkg, game), "it is not built yet");
}

TEST(InstallDemo, ReadOnlyPackageFolderFailsEarly) {
  TempDir dir("kw-demo");
  lay_out_package(dir.path());
  // Stands for a folder the user may not write to, even when the test runs as root.
  ASSERT_TRUE(write_file(dir / "build", "not a folder"));
  std::string error;
  EXPECT_FALSE(installer::check_writable(dir.path(), &error));
  EXPECT_EQ(error.rfind("Kickwell cannot write to its folder, " + os::utf8(dir.path().lexically_normal()) + " (", 0),
            0u)
      << error;
}

#else

TEST(InstallDemo, NeedsTheLinuxDemoKit) {
  GTEST_SKIP() << "the demo kit is built with powerpc-linux-gnu-gcc and compiled by the system's g++ on Linux";
}

#endif

}  // namespace
