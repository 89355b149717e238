// The launcher window: SDL with a GPU device on Vulkan, the menu and the
// launcher, the frame loop, the shutdown, and the game after Play.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kickwell {

// Runs the window until it closes (0) or Play is pressed (then the game's
// result); 1 when the window cannot start or the package is gone after Play.
int run_window(const std::filesystem::path& home, const std::vector<std::string>& game_args);

}  // namespace kickwell
