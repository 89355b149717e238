// What a user's file may be instead of a regular file: a FIFO without a
// writer, a link to /dev/zero, a folder. The tests put one in the file's
// place, run a reader without hanging on it, and check it was left alone.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testing_support {

enum class NotAFile { Fifo, DevZero, Folder };

// The kinds this system has: a folder everywhere, FIFOs and /dev/zero on POSIX.
inline std::vector<NotAFile> not_a_file_kinds() {
#ifdef _WIN32
  return {NotAFile::Folder};
#else
  return {NotAFile::Fifo, NotAFile::DevZero, NotAFile::Folder};
#endif
}

inline const char* name_of(NotAFile kind) {
  switch (kind) {
    case NotAFile::Fifo: return "a FIFO";
    case NotAFile::DevZero: return "a link to /dev/zero";
    default: return "a folder";
  }
}

// Puts one at p (its parent folders made); false when the system refuses.
inline bool make_not_a_file(NotAFile kind, const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  switch (kind) {
#ifndef _WIN32
    case NotAFile::Fifo: return ::mkfifo(p.c_str(), 0600) == 0;
    case NotAFile::DevZero: return ::symlink("/dev/zero", p.c_str()) == 0;
#endif
    case NotAFile::Folder: return write_file(p / "mine.txt", "the user's own");
    default: return false;
  }
}

// What stands at p, to compare before and after.
inline std::string state_of(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(p, ec).string();
  if (fs::is_fifo(st)) return "FIFO";
  if (fs::is_directory(st)) {
    std::string s = "folder:";
    for (const fs::directory_entry& e : fs::directory_iterator(p, ec)) s += " " + e.path().filename().string();
    return s;
  }
  if (fs::is_regular_file(st)) return "a file of " + std::to_string(read_file(p).size()) + " bytes";
  return "nothing";
}

// Runs `read` (on this thread) and tells whether it returned by itself. Were
// it still waiting after a long while (in open() of a FIFO, for a writer),
// each FIFO gets a writer that closes at once, so the read ends and the test
// fails instead of hanging.
inline bool returns_without_a_writer(const std::function<void()>& read,
                                     const std::vector<std::filesystem::path>& fifos) {
  std::atomic<bool> done{false}, released{false};
  std::thread watch([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      released = true;
#ifndef _WIN32
      for (const std::filesystem::path& f : fifos) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
#endif
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  read();
  done = true;
  watch.join();
  return !released;
}

}  // namespace testing_support
