// Where the built game is, the version stamp a build carries, and why a build
// is needed. In game-library mode the stamp is a .version file beside the
// library; in program mode the program prints it when run with --version.
#pragma once

#include <filesystem>
#include <string>

#include "installer/package.h"

namespace installer {

// root/build/game/EXECUTABLE+library_suffix, or root/EXECUTABLE+executable_suffix.
std::filesystem::path game_path(const Package& pkg, const GameInfo& info);

// "Kickwell VERSION: TITLE (ID)", then ", commit COMMIT" when the package has one.
std::string version_line(const Package& pkg, const GameInfo& info);

// The path with ".version" appended to its whole file name.
std::filesystem::path version_file(const std::filesystem::path& game);

// The first line of the present build's stamp; "" when there is none.
std::string built_version(const Package& pkg, const GameInfo& info);

// Why a build is needed, in one sentence; "" when the build is up to date.
std::string why_build(const Package& pkg, const GameInfo& info);

bool is_installed(const Package& pkg, const GameInfo& info);

}  // namespace installer
