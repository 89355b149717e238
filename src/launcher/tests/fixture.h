// Synthetic discs and package folders for the launcher's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "disc/sha1.h"
#include "mkdisc.h"
#include "os/folders.h"
#include "os/text.h"
#include "support.h"
#include "testing/testing.h"

namespace launcher_test {

namespace fs = std::filesystem;

#ifdef _WIN32
inline constexpr const char* kLibrarySuffix = ".dll";
#else
inline constexpr const char* kLibrarySuffix = ".so";
#endif

// A DOL whose bytes (and so its SHA-1) depend on seed.
inline std::vector<unsigned char> dol_of(unsigned seed) {
  mkdisc::Section text;
  text.address = 0x80003100;
  text.bytes = {0x38, 0x60, (unsigned char)(seed >> 8), (unsigned char)seed, 0x4E, 0x80, 0x00, 0x20};
  return mkdisc::simple_dol({text});
}

inline std::string dol_sha1_of(unsigned seed) {
  const std::vector<unsigned char> d = dol_of(seed);
  return disc::to_hex(disc::sha1(d.data(), d.size()));
}

// Writes a disc image; a .ciso path gets the CISO form.
inline bool make_disc(const fs::path& path, const std::string& id, unsigned dol_seed,
                      const std::vector<std::string>& files = {}, const std::string& name = "Goalrush 4") {
  mkdisc::Disc d;
  d.id = id;
  d.name = name;
  d.dol = dol_of(dol_seed);
  for (const std::string& f : files) d.files.push_back({f, {1, 2, 3, 4}});
  fs::create_directories(path.parent_path());
  const std::string ext = path.extension().string();
  return ext == ".ciso" ? mkdisc::write_ciso(d, path.string()) : mkdisc::write_raw(d, path.string());
}

inline constexpr unsigned kGameSeed = 1;  // the supported release's main.dol

// A package folder whose first game is Goalrush 4 (GQXJ3K) built from the
// DOL of kGameSeed. With `built`, the game library (kw-game, or `library`)
// and its stamp are installed.
inline void make_home(const fs::path& home, bool built, const std::string& library = "kw-game") {
  using testing_support::write_file;
  write_file(home / "sdk" / "package.toml",
             std::string("version = \"1.1\"\ngames = [\"gr4\"]\n[build]\ngame_library = true\nlibrary_suffix = \"") +
                 kLibrarySuffix + "\"\ncxx = [\"kw-no-such-compiler\"]\n");
  write_file(home / "sdk" / "games" / "gr4" / "game.toml",
             "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\nexecutable = \"gr4\"\ndol_sha1 = \"" + dol_sha1_of(kGameSeed) +
                 "\"\n");
  write_file(home / "names_do2006.toml", "[team.0]\n0 = \"Shipped\"\n");
  if (built) {
    const fs::path lib = home / "build" / "game" / (std::string("gr4") + kLibrarySuffix);
    fs::create_directories(lib.parent_path());
    const fs::path src = testing_support::test_bin() / (library + kLibrarySuffix);
    if (fs::exists(src)) fs::copy_file(src, lib, fs::copy_options::overwrite_existing);
    else write_file(lib, "this is no library");
    write_file(fs::path(lib.string() + ".version"), "Kickwell 1.1: Goalrush 4 (GQXJ3K)\n");
  }
}

// A package of a game that the fake compiler builds; the image in its ISO
// folder holds the DOL of seed 1.
struct BuildKit {
  testing_support::TempDir dir{"kw-game"};
  std::string image;
  std::string log;  // the fake compiler's calls (FAKECC_LOG)

  BuildKit() {
    const fs::path root = dir.path();
    const fs::path cxx = root / "bin" / (std::string("c++") + testing_support::kExe);
    fs::create_directories(cxx.parent_path());
    fs::copy_file(testing_support::program("kw-fakecc"), cxx);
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
    size_t n = 0;
    const std::string calls = testing_support::read_file(log);
    for (size_t at = 0; (at = calls.find("\t-c\t", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

}  // namespace launcher_test
