/*
 * Runs the launcher's console commands, printing progress to stdout and errors to stderr, and
 * returns the process's exit code. The build command loads the package from home, works only on
 * its first game, finds that game's disc image among the paths given or in the package's folders,
 * and then either builds it or, when this version already built it, just records a newly given
 * image after checking its release. The names check prints each finding of check_edited_names and
 * a summary line. The update check starts an UpdateCheck and polls its state until it leaves
 * checking.
 */
#include "launcher/commands.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "app/names.h"
#include "installer/build_state.h"
#include "installer/compiler.h"
#include "installer/images.h"
#include "installer/install.h"
#include "installer/package.h"
#include "installer/reporter.h"
#include "os/folders.h"
#include "launcher/update_check.h"
#include "os/text.h"

namespace kickwell {

// Exit codes: 0 when built or nothing was left to do, 1 when the package, compiler or build fails,
// 2 for a bad option, 3 when no image is found, 4 when the image is not the expected release.
int build_command(const std::filesystem::path& home, const std::vector<std::string>& args) {
  installer::BuildOptions options;
  bool force = false;
  std::vector<std::string> images;
  // Anything not starting with '-' is an image path for find_images; a trailing "--jobs" with no
  // value falls through to the unknown-option branch.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--jobs" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      char* end = nullptr;
      errno = 0;
      // Empty text, overflow (errno), trailing characters and values outside 1 to 256 are all
      // rejected: "8x" leaves end at 'x', and "0" fails n < 1.
      const long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
      if (v.empty() || errno != 0 || *end != '\0' || n < 1 || n > 256) {
        std::fprintf(stderr, "--jobs %s: give a number from 1 to 256\n", v.c_str());
        return 2;
      }
      options.jobs = unsigned(n);
    } else if (a == "--force") {
      force = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "--build: unknown option %s (see --help)\n", a.c_str());
      return 2;
    } else {
      images.push_back(a);
    }
  }

  installer::Package package;
  std::string error;
  if (!installer::load_package(home, &package, &error)) {
    std::fprintf(stderr, "%s\n", installer::not_a_package_message(error).c_str());
    return 1;
  }
  if (package.games.empty()) {
    std::fputs("The package holds no game.\n", stderr);
    return 1;
  }
  // Only the first game of the package is built.
  const installer::GameInfo& game = package.games.front();
  std::printf("%s %s: building %s\n\n", "Kickwell", kVersion, game.title.c_str());
  std::fflush(stdout);
  if (!installer::check_writable(package.root, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Each line starts with '\r' so it overwrites the percentage; progress rounds to the nearest
  // percent, so 0.996 gives int(100.1) = 100%.
  const installer::Reporter reporter{[](const std::string& line) {
                                       std::printf("\r%s\n", line.c_str());
                                       std::fflush(stdout);
                                     },
                                     [](double p) {
                                       std::printf("\r  %3d%%", int(p * 100 + 0.5));
                                       std::fflush(stdout);
                                     }};
  std::string image;
  // find_images may return images of other games too; only the first one matched to this game, by
  // pointer, is kept.
  for (const auto& [info, path] : installer::find_images(package, images, reporter))
    if (info == &game) {
      image = path;
      break;
    }
  if (image.empty()) {
    std::fprintf(stderr, "No disc image of %s (%s) found: give its path, or put it in the ISO folder.\n",
                 game.title.c_str(), game.id.c_str());
    return 3;
  }
  // An empty reason means the game is up to date; --force builds it anyway.
  const std::string why = installer::why_build(package, game);
  if (force || !why.empty()) {
    std::string cxx;
    // The compiler is looked for only when a build is actually going to run.
    if (!installer::find_compiler(package, "", reporter, &cxx, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("Building: %s.\n", why.empty() ? "again, on request (--force)" : why.c_str());
    std::fflush(stdout);
    if (!installer::install_game(package, game, image, cxx, options, reporter, &error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "\n%s\n", error.c_str());
      return 1;
    }
    std::printf("\nDone. Start %s to play.\n", "Kickwell");
    return 0;
  }
  std::puts("Already built by this version (--force builds it again).");
  const std::filesystem::path user = package.root / "user";
  // The same image as the one remembered leaves nothing to do, and its release is not checked
  // again.
  if (app::remembered_image(user, game.id) == image) return 0;
  if (!installer::check_release(game, image, &error, nullptr)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.c_str());
    return 4;
  }
  // A failure to remember the image is printed, but the command still returns 0.
  if (app::remember_image(user, game.id, image, &error))
    std::printf("The game will now use %s\n", image.c_str());
  else
    std::fprintf(stderr, "%s\n", error.c_str());
  return 0;
}

// The first argument other than "--quiet" is the file, and any later ones are ignored; returns 2
// without a readable file, then 0 only when there are no problems and no repeated keys.
int check_names_command(const std::vector<std::string>& args) {
  bool quiet = false;
  const std::string* file = nullptr;
  for (const std::string& a : args) {
    if (a == "--quiet") quiet = true;
    else if (!file) file = &a;
  }
  if (!file) {
    std::fputs("--check-names FILE [--quiet]: give the names file (names_edited.toml)\n", stderr);
    return 2;
  }
  std::string text;
  if (!os::read_file(*file, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", file->c_str());
    return 2;
  }
  const app::EditedNamesCheck check = app::check_edited_names(text);
  for (const std::string& s : check.twice) std::printf("twice:   %s\n", s.c_str());
  for (const std::string& s : check.names.problems) std::printf("problem: %s\n", s.c_str());
  // --quiet hides the missing and empty entries, which never affect the exit code, but not the
  // repeated keys or problems.
  if (!quiet) {
    for (const std::string& s : check.missing) std::printf("missing: %s\n", s.c_str());
    for (const std::string& s : check.placeholders) std::printf("empty:   %s\n", s.c_str());
  }
  size_t shirts = 0;
  for (const app::EditedName& n : check.names.names)
    if (!n.shirt.empty()) ++shirts;
  std::printf("%s: %zu names usable (%zu with a shirt name), %zu problems, %zu keys twice\n", file->c_str(),
              check.names.names.size(), shirts, check.names.problems.size(), check.twice.size());
  return check.names.problems.empty() && check.twice.empty() ? 0 : 1;
}

int check_update_command() {
  UpdateCheck check;
  check.start();
  while (check.state() == UpdateCheck::checking) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  switch (check.state()) {
    case UpdateCheck::up_to_date:
      std::printf("this is the newest version (%s; GitHub's newest: %s)\n", kVersion, check.latest().c_str());
      return 0;
    case UpdateCheck::update_available:
      std::printf("%s is available (this is %s): %s\n", check.latest().c_str(), kVersion, check.page().c_str());
      return 0;
    // Any other final state counts as a failed check and returns 1.
    default:
      std::fprintf(stderr, "could not check: %s\n", check.problem().c_str());
      return 1;
  }
}

}  // namespace kickwell
