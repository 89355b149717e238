/*
 * Holds the launcher's state for the package's first game and runs its build on a background
 * thread. open loads the package, and refresh reads the remembered image and the build state.
 * start_build resets the shared flags and starts run_build, which appends report lines under the
 * mutex, stores progress, and at its end sets error, succeeded, finished and then building. The
 * main thread reads lines and error through build_lines and build_error, which copy them under the
 * mutex. The installer sees cancel through options.cancel, and cancel_build and the destructor set
 * it.
 */
#include "launcher/game.h"

#include <cctype>
#include <system_error>

#include "disc/image.h"
#include "installer/build_state.h"
#include "installer/compiler.h"
#include "installer/images.h"
#include "installer/install.h"
#include "installer/reporter.h"
#include "launcher/discs.h"
#include "os/threads.h"
#include "os/folders.h"
#include "os/text.h"

namespace kickwell {

namespace fs = std::filesystem;

// Cancels and joins, so run_build, which reaches this object through this, never outlives it.
Game::~Game() {
  cancel = true;
  if (build_thread.joinable()) build_thread.join();
}

const installer::GameInfo* Game::first_game() const {
  return package.games.empty() ? nullptr : &package.games.front();
}

// On failure the current package and state stay as they were; the loaded package is moved in only
// after both checks pass.
bool Game::open(const fs::path& home, std::string* err) {
  std::string text;
  installer::Package loaded;
  if (!installer::load_package(home, &loaded, &text)) {
    if (err) *err = installer::not_a_package_message(text);
    return false;
  }
  if (loaded.games.empty()) {
    if (err) *err = "The package holds no game.";
    return false;
  }
  package = std::move(loaded);
  refresh();
  return true;
}

void Game::refresh() {
  const installer::GameInfo* game = first_game();
  if (!game) return;
  image = app::remembered_image(user_dir(), game->id);
  std::error_code ec;
  // False when no image is remembered or the path is not a regular file; an error counts as
  // absent.
  image_exists = !image.empty() && fs::is_regular_file(os::utf8_path(image), ec);
  why_build = installer::why_build(package, *game);
  built_version = installer::built_version(package, *game);
}

fs::path Game::user_dir() const { return package.root / "user"; }

fs::path Game::default_names() const { return package.root / "names_do2006.toml"; }

void Game::ensure_names_file(const fs::path& folder) const {
  std::error_code ec;
  const fs::path target = folder / "names_edited.toml";
  const fs::file_status st = fs::status(target, ec);
  // An existing entry of any type is left alone; a copy is made only when the default file exists,
  // and failures to create the folder or copy are silent.
  if (fs::status_known(st) && st.type() != fs::file_type::not_found) return;
  if (!fs::exists(default_names(), ec)) return;
  fs::create_directories(folder, ec);
  fs::copy_file(default_names(), target, ec);
}

std::string Game::image_in_folders(installer::ImageMemo* memo) const {
  const installer::GameInfo* game = first_game();
  if (!game) return {};
  // Discards all reports, so this search prints nothing.
  installer::Reporter quiet{[](const std::string&) {}, [](double) {}};
  for (const auto& [info, path] : installer::find_images(package, {}, quiet, memo))
    if (info == game) return path;
  return {};
}

// True only when the image identifies as the first game and passes check_release; text gets a
// sentence in every case.
bool Game::check_image(const std::string& path, std::string* text) const {
  const installer::GameInfo* game = first_game();
  std::string out;
  bool ok = false;
  if (game && installer::identify_image(package, path) == game) {
    std::string e;
    if (installer::check_release(*game, path, &e, nullptr)) {
      out = "This is " + game->title + " (" + game->id + "), the release the game is built from.";
      ok = true;
    } else {
      out = e;
    }
  } else {
    std::string w = installer::why_not_supported(package, path);
    const std::string skipped = "; skipped";
    // Turns a reason such as "unknown disc; skipped" into "Unknown disc." by dropping the suffix,
    // capitalising the first letter and adding a full stop.
    if (w.size() > skipped.size() && w.compare(w.size() - skipped.size(), skipped.size(), skipped) == 0)
      w.resize(w.size() - skipped.size());
    if (!w.empty()) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    out = w + ".";
  }
  if (text) *text = out;
  return ok;
}

std::string Game::gr2002_beside(const std::string& image) {
  static const char* const kArchives[] = {"gr3us/sound/SE/gr3.sdir", "gr3/sound/SE/gr3.sdir",
                                          "gr3eu/sound/SE/gr3.sdir", "gr3jp/sound/SE/gr3.sdir"};
  for (const SiblingFile& f : files_beside(image)) {
    if (f.extension != ".iso" && f.extension != ".gcm" && f.extension != ".ciso") continue;
    disc::Image disc;
    // Only discs whose game ID begins with "GQX" are looked into, and the first one holding any of
    // the listed archives is returned.
    if (!disc.open(f.path) || disc.game_id.compare(0, 3, "GQX") != 0) continue;
    for (const char* archive : kArchives) {
      unsigned long long offset = 0;
      unsigned int size = 0;
      if (disc.find_file(archive, &offset, &size)) return f.path;
    }
  }
  return {};
}

void Game::start_build(const std::string& img) {
  // Ignored while a build runs; a finished thread is joined first so that build_thread can take
  // the new one.
  if (building) return;
  if (build_thread.joinable()) build_thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
    error.clear();
  }
  // The previous result is cleared before the thread starts, so the new build is never reported
  // with the old build's finished or succeeded.
  cancel = false;
  finished = false;
  succeeded = false;
  progress = 0.0;
  building = true;
  std::string why;
  if (!os::start_thread(&build_thread, [this, img] { run_build(img); }, &why)) {
    // Without its thread the build would stay "building" for ever.
    {
      std::lock_guard<std::mutex> lock(mutex);
      error = "The build could not start (" + why + ").";
    }
    succeeded = false;
    finished = true;
    building = false;
  }
}

void Game::run_build(const std::string& img) {
  installer::Reporter reporter{[this](const std::string& line) {
                                 std::lock_guard<std::mutex> lock(mutex);
                                 lines.push_back(line);
                               },
                               [this](double p) { progress = p; }};
  std::string text, cxx;
  bool ok = false;
  const installer::GameInfo* game = first_game();
  if (!game) {
    text = "The package holds no game.";
  } else if (installer::find_compiler(package, "", reporter, &cxx, &text)) {
    installer::BuildOptions options;
    options.jobs = 0;
    options.keep = false;
    // This pointer is how cancel_build and the destructor reach the running install.
    options.cancel = &cancel;
    ok = installer::install_game(package, *game, img, cxx, options, reporter, &text);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared on success, so a message left from an earlier build never shows.
    error = ok ? "" : text;
  }
  succeeded = ok;
  finished = true;
  // building goes false last, after the result flags are set.
  building = false;
}

void Game::cancel_build() { cancel = true; }

std::vector<std::string> Game::build_lines() const {
  std::lock_guard<std::mutex> lock(mutex);
  return lines;
}

std::string Game::build_error() const {
  std::lock_guard<std::mutex> lock(mutex);
  return error;
}

}  // namespace kickwell
