// The launcher's test fixtures: the synthetic packages, and a package whose
// game the fake compiler builds.
#pragma once

#include <gtest/gtest.h>

#include "packages.h"

namespace launcher_test {

// A package of a game that the fake compiler builds; the image in its ISO
// folder holds the DOL of seed 1.
struct BuildKit {
  // The build kit's folder, holding the SDK, the fake compiler, the image and the call log.
  testing_support::TempDir dir{"kw-game"};
  std::string image;
  std::string log;  // the fake compiler's calls (FAKECC_LOG)

  // Copies the fake compiler in as bin/c++ and points package.toml's cxx at it. It lays out a game
  // "demo" whose dol_sha1 is the digest of seed 1, matching the image made below, so the game is
  // recognised.
  BuildKit() {
    const fs::path root = dir.path();
    const fs::path cxx = root / "bin" / (std::string("c++") + testing_support::kExe);
    fs::create_directories(cxx.parent_path());
    fs::copy_file(testing_support::program("kw-fakecc"), cxx);
    // The compiler path is a TOML literal string in single quotes, so backslashes in a Windows
    // path are taken as they are.
    testing_support::write_file(root / "sdk" / "package.toml",
               "version = \"1.1\"\ngames = [\"demo\"]\n[build]\ncxx = ['" + os::utf8(cxx) +
                   "']\ncxx_flags = [\"-std=c++20\"]\nlibs = [\"lib/libppc.a\"]\n"
                   "common_sources = [\"main.cpp\", \"arcade.cpp\"]\ngame_sources = [\"game.cpp\"]\n"
                   "game_library = true\nlibrary_suffix = \".dll\"\n");
    testing_support::write_file(root / "sdk" / "games" / "demo" / "game.toml",
               "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\nexecutable = \"demo\"\ndol_sha1 = \"" +
                   launcher_test::dol_sha1_of(1) + "\"\n");
    const fs::path common = root / "sdk" / "games" / "common";
    testing_support::write_file(common / "main.cpp", "int main_part;\n");
    testing_support::write_file(common / "arcade.cpp", "int arcade_part;\n");
    testing_support::write_file(common / "game_library.cpp", "int library_part;\n");
    testing_support::write_file(root / "sdk" / "games" / "demo" / "game.cpp", "int game_part;\n");
    testing_support::write_file(root / "sdk" / "games" / "demo" / "recomp.toml", "[output]\nfile_count = 12\n");
    testing_support::write_file(root / "sdk" / "games" / "demo" / "config" / "symbols.txt",
               "entry = .text:0x80003100; // type:function size:0x8\n");
    testing_support::write_file(root / "sdk" / "lib" / "libppc.a", "library\n");
    testing_support::write_file(root / "names_do2006.toml", "[team.1]\n0 = \"Shipped\"\n");
    image = os::utf8(root / "ISO" / "game.iso");
    EXPECT_TRUE(launcher_test::make_disc(image, "GQXJ3K", 1));
    log = os::utf8(root / "calls.txt");
    // The delay is cleared and the hold unset so that settings from an earlier test do not carry
    // over; the destructor clears all three variables again.
    launcher_test::set_env("FAKECC_LOG", log);
    launcher_test::set_env("FAKECC_DELAY_MS", "");
    launcher_test::unset_env("FAKECC_HOLD");
  }
  ~BuildKit() {
    launcher_test::unset_env("FAKECC_LOG");
    launcher_test::unset_env("FAKECC_DELAY_MS");
    launcher_test::unset_env("FAKECC_HOLD");
  }
  // Compiles the fake compiler has started.
  size_t compiles() const {
    // Counts each "-c" argument surrounded by tabs in the log; stepping one past each match start
    // keeps the search moving forward.
    size_t n = 0;
    const std::string calls = testing_support::read_file(log);
    for (size_t at = 0; (at = calls.find("\t-c\t", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

}  // namespace launcher_test
