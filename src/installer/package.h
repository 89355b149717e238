// The package description: what the build kit beside the program holds and
// how to build its games. Read from sdk/package.toml and, per game, from
// sdk/games/NAME/game.toml and the optional sdk/games/NAME/sources.toml.
//
// Missing or mistyped keys take their defaults silently; a package without
// games or sources is refused. Values that become file or folder names (game
// folders, IDs, executable names, the toolchain folder, source names) must be
// one plain path component, so a package can never make the builder write or
// remove anything outside its own folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

struct GameInfo {
  std::filesystem::path dir;       // sdk/games/NAME
  std::string id;                  // six-character disc ID; also the work folder's name
  std::string title;
  std::string dol_sha1;            // 40 lower-case hex digits of the supported main.dol
  std::string executable;          // base name of the built game
  std::vector<std::string> common_sources;  // from sources.toml; empty: the package's list
  std::vector<std::string> game_sources;    // from sources.toml; empty: the package's list
};

struct Package {
  std::filesystem::path root;      // the package (home) folder
  std::filesystem::path sdk;       // root/sdk
  std::string version;
  std::string commit;
  std::string toolchain_url;       // empty: try cxx_candidates instead
  std::string toolchain_sha256;
  std::string toolchain_dir;
  std::string toolchain_cxx;       // the compiler's path inside toolchain_dir
  std::vector<std::string> toolchain_exclude;
  std::vector<std::string> cxx_candidates;
  std::vector<std::string> cxx_flags;
  std::vector<std::string> link_flags;
  std::vector<std::string> libs;   // relative to sdk
  std::vector<std::string> system_libs;
  std::string executable_suffix;
  std::vector<std::string> common_sources;
  std::vector<std::string> game_sources;
  bool link_group = true;
  bool game_library = false;
  std::string library_suffix;
  // Never changed once loaded: other code keeps pointers to its elements.
  std::vector<GameInfo> games;
};

// Reads the package in root. On success *out is replaced; on failure it is
// left alone and *error (when given) gets one message naming the file.
bool load_package(const std::filesystem::path& root, Package* out, std::string* error = nullptr);

// The error followed by the advice to run Kickwell from its unpacked folder.
std::string not_a_package_message(const std::string& error);

// True when name is exactly one ordinary file or folder name: not empty, not
// "." or "..", without '/', '\\', ':' or control characters.
bool is_plain_name(const std::string& name);

}  // namespace installer
