// The launcher's view of the package's game: its package description, the
// remembered disc image, whether the built game is up to date, and the one
// background build that may run at a time.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "installer/images.h"
#include "installer/package.h"

namespace kickwell {

class Game {
 public:
  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Loads the package in home and refreshes the state.
  bool open(const std::filesystem::path& home, std::string* error = nullptr);
  // Re-reads the remembered image, whether it exists, why a build is needed
  // and the built version.
  void refresh();

  std::filesystem::path user_dir() const;
  // The shipped names file.
  std::filesystem::path default_names() const;
  // Copies the shipped names file into folder as names_edited.toml when
  // that file is missing.
  void ensure_names_file(const std::filesystem::path& folder) const;
  // The first image of the first game that the folder search finds, or "".
  // With a memo, images it knows unchanged are not read again.
  std::string image_in_folders(installer::ImageMemo* memo = nullptr) const;
  // Judges an image the user chose; *text gets the sentence to show.
  bool check_image(const std::string& path, std::string* text) const;
  // The Goalrush 2002 disc in the image's folder, or "".
  static std::string gr2002_beside(const std::string& image);

  // Starts the build thread unless a build runs.
  void start_build(const std::string& image);
  void cancel_build();
  std::vector<std::string> build_lines() const;
  std::string build_error() const;

  // The package's first game (null before a successful open).
  const installer::GameInfo* first_game() const;

  installer::Package package;
  std::string image;
  std::string why_build;
  std::string built_version;
  bool image_exists = false;
  std::thread build_thread;
  std::atomic<bool> building{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> succeeded{false};
  std::atomic<bool> cancel{false};
  std::atomic<double> progress{0.0};
  mutable std::mutex mutex;
  std::vector<std::string> lines;
  std::string error;

 private:
  void run_build(const std::string& image);
};

}  // namespace kickwell
