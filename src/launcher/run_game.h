// Playing the built game: the game library is loaded into this process and
// entered through its exported kickwell_game_run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kickwell {

class Game;

// Runs the game with args (the program's first argument, then the game's
// options). Returns 3 when the build is not usable, 7 when the library cannot
// be loaded or entered, else the game's own result. From the log on, standard
// output and error go to log.txt in the user folder (continued when reboot).
int run_game(const Game& game, const std::vector<std::string>& args, bool reboot);

// The same, with the error box replaced (tests).
int run_game(const Game& game, const std::vector<std::string>& args, bool reboot,
             const std::function<void(const std::string&)>& show_error);

}  // namespace kickwell
