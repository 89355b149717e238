// The launcher's own options, kept in launcher.toml in the user folder.
#pragma once

#include <filesystem>
#include <string>

namespace kickwell {

struct LauncherOptions {
  bool start_directly = false;  // start the game at once, without the window
  bool check_updates = true;    // ask for a newer release when the window opens
};

// Reads folder/launcher.toml; a missing file gives the defaults. Only the exact
// lines "start_directly=true" and "check_updates=false" (blanks ignored)
// change a default.
LauncherOptions load_launcher_options(const std::filesystem::path& folder);

// Writes folder/launcher.toml whole; false with "cannot write PATH: REASON".
bool save_launcher_options(const std::filesystem::path& folder, const LauncherOptions& options,
                           std::string* error = nullptr);

}  // namespace kickwell
