// Program entry: reads the command line, answers the console commands and
// decides between the direct start and the window.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/folders.h"
#include "os/text.h"

namespace {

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

int not_built(const std::string& what) {
  std::fprintf(stderr, "%s: not built into this version\n", what.c_str());
  return 1;
}

}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  std::filesystem::path home = app::home_dir();
  const std::vector<std::string> args = os::utf8_args(argc, argv);
  std::vector<std::string> game_args{args.empty() ? std::string("kickwell") : args[0]};
  bool play = false, launcher = false, reboot = false;

  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      std::puts(kUsage);
      return 0;
    }
    if (a == "--home" && i + 1 < args.size()) {
      home = os::utf8_path(args[++i]);
    } else if (a == "--play") {
      play = true;
    } else if (a == "--launcher") {
      launcher = true;
    } else if (a == "--reboot") {
      reboot = true;
      game_args.push_back(a);
    } else if (a == "--version") {
      std::printf("%s %s (%s)\n", "Kickwell", "1.1", "b81d09f");
      return 0;
    } else if (a == "--build" || a == "--check-names" || a == "--check-update" || a == "--discs") {
      return not_built(a);
    } else {
      game_args.push_back(a);
    }
  }
  (void)play;
  (void)launcher;
  (void)reboot;
  return not_built("the game and the launcher window");
}

#ifdef _WIN32
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return SDL_RunApp(0, nullptr, SDL_main, nullptr); }
#else
int main(int argc, char** argv) { return SDL_RunApp(argc, argv, SDL_main, nullptr); }
#endif
