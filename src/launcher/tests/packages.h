// Synthetic discs and package folders for the launcher's tests and benchmarks
// (no test framework needed).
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
// DOL of kGameSeed (or the DOL whose SHA-1 is dol_sha1). With `built`, the
// game library (kw-game, or `library`) and its stamp are installed.
inline void make_home(const fs::path& home, bool built, const std::string& library = "kw-game",
                      const std::string& dol_sha1 = dol_sha1_of(kGameSeed)) {
  using testing_support::write_file;
  write_file(home / "sdk" / "package.toml",
             std::string("version = \"1.1\"\ngames = [\"gr4\"]\n[build]\ngame_library = true\nlibrary_suffix = \"") +
                 kLibrarySuffix + "\"\ncxx = [\"kw-no-such-compiler\"]\n");
  write_file(home / "sdk" / "games" / "gr4" / "game.toml",
             "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\nexecutable = \"gr4\"\ndol_sha1 = \"" + dol_sha1 +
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

}  // namespace launcher_test
