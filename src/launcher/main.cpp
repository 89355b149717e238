// Program entry: reads the command line, answers the console commands and
// decides between the direct start and the window.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/process.h"
#include "launcher/commands.h"
#include "launcher/console.h"
#include "launcher/game.h"
#include "launcher/options.h"
#include "launcher/platform.h"
#include "launcher/rev_a.h"
#include "launcher/run_game.h"
#include "launcher/update_check.h"
#include "launcher/window.h"
#include "os/folders.h"
#include "os/text.h"

namespace {

// Printed by -h and --help; the exit codes listed are those the commands and run_game return.
const char* const kUsage =
    "usage: kickwell [--launcher | --play] [GAME OPTIONS]\n"
    "       kickwell --build [IMAGE] [--force] [--jobs N]\n"
    "       kickwell --check-names FILE [--quiet]\n"
    "       kickwell --check-update\n"
    "       kickwell --discs IMAGE\n"
    "       kickwell --help | --version\n"
    "\n"
    "Without options it opens its window, or starts the game at once when \"Start\n"
    "directly\" is on (Play page) and the game is built. Hold Shift as it starts to\n"
    "get the window anyway.\n"
    "\n"
    "  --launcher           the window, even with \"Start directly\" on\n"
    "  --play               the game at once (it must be built)\n"
    "  --build [IMAGE]      builds the game from the image (else the one it was built\n"
    "                       from, or one in ISO/); --force builds it again\n"
    "  --check-names FILE   checks a names file (names_edited.toml) as the game reads it\n"
    "  --check-update       asks GitHub whether there is a newer version\n"
    "  --discs IMAGE        the optional discs beside the image that the game uses\n"
    "                       (Goalrush 2002, Goalrush 4 of 2005)\n"
    "\n"
    "Game options, for this start only (with --play, or for the Play button):\n"
    "  --data-dir PATH      the folder for settings, controls, saves and logs (else user/)\n"
    "  --window-mode borderless|fullscreen, --fullscreen, --windowed\n"
    "  --resolution auto|1-8   how sharply the game draws (times 640x528)\n"
    "  --preset recommended|original   that preset's settings\n"
    "  --set KEY=VALUE      any setting of user/settings_gr4.toml, e.g. --set camera_distance=1.5\n"
    "\n"
    "Exit codes: 0 ended normally, 1 another problem, 2 a wrong command line, 3 no\n"
    "disc image or the game is not built, 4 the image is not the supported release,\n"
    "5 the game is already running from this folder, 6 graphics could not start\n"
    "(Vulkan), 7 the game could not start.";

// Prints the launcher's version, then the built game's version when the package opens; if it does
// not open, that second line is left out. Always returns 0.
int version_command(const std::filesystem::path& home) {
  kickwell::use_console();
  std::printf("%s %s (%s)\n", "Kickwell", kickwell::kVersion, "b81d09f");
  {
    kickwell::Game game;
    if (game.open(home)) std::printf("the game: %s\n", game.built_version.empty() ? "not built" : game.built_version.c_str());
    kickwell::end_console();
  }
  return 0;
}

// Only the first argument after --discs is used; without one it reports and returns 2, the
// wrong-command-line code.
int discs_command(const std::vector<std::string>& rest) {
  kickwell::use_console();
  const std::string image = rest.empty() ? std::string() : rest.front();
  if (image.empty()) {
    std::fputs("--discs IMAGE: give the game's disc image\n", stderr);
    kickwell::end_console();
    return 2;
  }
  const std::string gr2002 = kickwell::Game::gr2002_beside(image);
  const std::string rev_a = gr4_rev_a::find(image);
  std::printf("Goalrush 2002:             %s\n", gr2002.empty() ? "not found" : gr2002.c_str());
  std::printf("Goalrush 4 (2005, Rev A):  %s\n", rev_a.empty() ? "not found" : rev_a.c_str());
  kickwell::end_console();
  return 0;
}

}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  installer::prepare_processes();
  std::filesystem::path home = app::home_dir();
  const std::vector<std::string> args = os::utf8_args(argc, argv);
  // The program name leads the arguments passed to the game, and every option not handled below is
  // appended to them.
  std::vector<std::string> game_args{args.empty() ? std::string("kickwell") : args[0]};
  bool play = false, launcher = false, reboot = false;

  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // What follows the current argument; the console commands take it as their own arguments.
    const std::vector<std::string> rest(args.begin() + std::ptrdiff_t(i) + 1, args.end());
    // Help ends the program at once, whatever was read before it.
    if (a == "-h" || a == "--help") {
      kickwell::use_console();
      std::puts(kUsage);
      kickwell::end_console();
      return 0;
    }
    // Without a value "--home" falls to the last branch and is passed to the game, e.g. "kickwell
    // --home" alone.
    if (a == "--home" && i + 1 < args.size()) {
      home = os::utf8_path(args[++i]);
    } else if (a == "--play") {
      play = true;
    } else if (a == "--launcher") {
      launcher = true;
    } else if (a == "--reboot") {
      // Noted here and also passed on, so the game sees it too.
      reboot = true;
      game_args.push_back(a);
    } else if (a == "--build" || a == "--check-names" || a == "--check-update") {
      kickwell::use_console();
      const int code = a == "--build"         ? kickwell::build_command(home, rest)
                       : a == "--check-names" ? kickwell::check_names_command(rest)
                                              : kickwell::check_update_command();
      kickwell::end_console();
      return code;
    } else if (a == "--version") {
      return version_command(home);
    } else if (a == "--discs") {
      return discs_command(rest);
    } else {
      game_args.push_back(a);
    }
  }

  // Set before the package opens, for both the game route and the window route.
  app::keep_driver_cache_in(home / "user");
  kickwell::Game game;
  std::string error;
  if (game.open(home, &error)) {
    // --play and --reboot skip the checks below; run_game decides whether the game can start.
    if (play || reboot) return kickwell::run_game(game, game_args, reboot);
    // A direct start needs a remembered image that exists, nothing calling for a rebuild, no build
    // running, no --launcher, the option on and Shift not held.
    if (!launcher && game.image_exists && game.why_build.empty() && !game.building) {
      const kickwell::LauncherOptions options = kickwell::load_launcher_options(game.user_dir());
      if (options.start_directly && !kickwell::platform::shift_held()) return kickwell::run_game(game, game_args, false);
    }
  }
  // Everything else gets the window, including a package that failed to open.
  return kickwell::run_window(home, game_args);
}

#ifdef _WIN32
#include <windows.h>
// Given no argv, SDL_RunApp gathers the command line itself before calling SDL_main.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return SDL_RunApp(0, nullptr, SDL_main, nullptr); }
#else
int main(int argc, char** argv) { return SDL_RunApp(argc, argv, SDL_main, nullptr); }
#endif
