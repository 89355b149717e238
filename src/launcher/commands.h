// The console commands that have functions of their own; each returns the
// process's exit code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kickwell {

// --build [IMAGE...] [--force] [--jobs N]: builds the game on the console.
int build_command(const std::filesystem::path& home, const std::vector<std::string>& args);

// --check-names FILE [--quiet]: checks a names file as the game reads it.
int check_names_command(const std::vector<std::string>& args);

// --check-update: asks for a newer release and waits for the answer.
int check_update_command();

}  // namespace kickwell
