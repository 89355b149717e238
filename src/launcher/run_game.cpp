/*
 * Runs the built game inside this process. It checks that the package holds a usable build,
 * settles the user folder and its names file, and sends all output to that folder's log. It then
 * loads the game library and calls its entry with the program's arguments. Each failure before the
 * game starts goes through show_error and returns 3 or 7.
 */
#include "launcher/run_game.h"

#include <SDL3/SDL_messagebox.h>

#include <cstdio>
#include <system_error>

#include "installer/build_state.h"
#include "launcher/game.h"
#include "launcher/platform.h"
#include "launcher/update_check.h"
#include "os/text.h"

namespace kickwell {

namespace {

void error_box(const std::string& text) {
  // Also on standard error: the box needs a desktop, the log does not.
  std::fprintf(stderr, "%s\n", text.c_str());
  // With a null parent window the box stands on its own.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kickwell", text.c_str(), nullptr);
}

}  // namespace

int run_game(const Game& game, const std::vector<std::string>& args, bool reboot) {
  return run_game(game, args, reboot, error_box);
}

int run_game(const Game& game, const std::vector<std::string>& args, bool reboot,
             const std::function<void(const std::string&)>& show_error) {
  namespace fs = std::filesystem;
  const installer::GameInfo* info = game.first_game();
  if (!info) {
    show_error("The game is not ready to play: the package holds no game. Start Kickwell (without --play) to build it.");
    return 3;
  }
  if (!game.why_build.empty()) {
    show_error("The game is not ready to play: " + game.why_build + ". Start Kickwell (without --play) to build it.");
    return 3;
  }
  std::error_code ec;
  fs::path library = installer::game_path(game.package, *info);
  const fs::path absolute = fs::absolute(library, ec);
  // If absolute fails, the library path is loaded as the package gives it.
  if (!ec) library = absolute;

  fs::path user = game.user_dir();
  // Starts at 1 to skip the program's own name, and stops before the last argument, which could
  // have no value after it. When the option is given twice, the later one wins.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--data-dir" || args[i] == "--user-dir") user = os::utf8_path(args[i + 1]);
  // Errors from creating the folder are kept in ec and not checked.
  fs::create_directories(user, ec);
  game.ensure_names_file(user);

  const fs::path log = user / "log.txt";
  if (!reboot) {
    // Opening with "wb" and closing at once empties the log, so a fresh start begins a new log
    // while a reboot appends to it.
    if (FILE* f = os::fopen_utf8(os::utf8(log), "wb")) std::fclose(f);
  }
  platform::redirect_output(log);
  std::fprintf(stderr, "[%s] %s %s: playing %s\n", "kickwell", "Kickwell", kVersion, game.built_version.c_str());

  std::string reason;
  void* handle = platform::load_library(library, &reason);
  if (!handle) {
    show_error("The game could not be loaded (" + os::utf8(library) + ", " + reason +
               "). Build it again on the Play page.");
    return 7;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(platform::find_symbol(handle, "kickwell_game_run"));
  if (!entry) {
    show_error("The game in " + os::utf8(library) + " cannot be started. Build it again on the Play page.");
    return 7;
  }
  // The game may keep these pointers for its whole run.
  static std::vector<std::string> kept;
  // Static so the strings and the pointers into them outlive this call. When args is already the
  // kept vector itself, the copy is skipped.
  static std::vector<char*> argv;
  if (&args != &kept) kept = args;
  argv.clear();
  for (std::string& s : kept) argv.push_back(s.data());
  // argv ends in a null pointer as C's main expects, and argc does not count it.
  argv.push_back(nullptr);
  return entry(int(kept.size()), argv.data());
}

}  // namespace kickwell
