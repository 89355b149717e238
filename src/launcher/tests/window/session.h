// One run of the real program under the test's own X server, with fakes of
// the desktop's helpers first on the search path: zenity (the file dialog),
// xdg-open (web pages and folders) and curl (the update check). Every run
// writes the frame trace, and a run whose window drew two items under one
// Dear ImGui ID fails the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "testing/xsession.h"

namespace window_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// Palette colours the probes look for (as 0xRRGGBB).
inline constexpr uint32_t kBackground = 0x1D2331;
inline constexpr uint32_t kDeep = 0x151A25;
inline constexpr uint32_t kPrimary = 0xFFC629;
inline constexpr uint32_t kDanger = 0xE5243B;
inline constexpr uint32_t kSuccess = 0x3FBF74;
inline constexpr uint32_t kAccent = 0x3B9BEF;

// Where the screenshots are kept with the build's test output.
inline fs::path shots_dir() { return fs::path(KICKWELL_TEST_OUTPUT) / "launcher-window"; }

class Session {
 public:
  explicit Session(const std::string& tag) : dir_("kw-" + tag), tag_(tag) {
    bin_ = dir_ / "bin";
    home = dir_ / "Kickwell";
    fs::create_directories(bin_);
    fs::create_directories(home);
    write_script("zenity",
                 "printf '%s\\n' \"$@\" >> \"$KW_ZENITY_LOG\"\n"
                 "[ \"$1\" = --version ] && { echo 3.44.0; exit 0; }\n"
                 "[ -s \"$KW_ZENITY_ANSWER\" ] && { cat \"$KW_ZENITY_ANSWER\"; exit 0; }\n"
                 "exit 1\n");
    write_script("xdg-open", "printf '%s\\n' \"$1\" >> \"$KW_XDG_LOG\"\n");
    fs::create_symlink(testing_support::program("kw-fakecurl"), bin_ / "curl");
    env = {{"DISPLAY", x.display()},
           {"VK_ICD_FILENAMES", xsession::lavapipe()},
           {"VK_DRIVER_FILES", xsession::lavapipe()},
           {"SDL_FILE_DIALOG_DRIVER", "zenity"},
           {"KW_ZENITY_LOG", (dir_ / "zenity.txt").string()},
           {"KW_ZENITY_ANSWER", (dir_ / "answer.txt").string()},
           {"KW_XDG_LOG", (dir_ / "xdg.txt").string()},
           {"KW_FAKECURL_LOG", (dir_ / "curl.txt").string()},
           {"KW_FAKECURL_BODY", R"({"tag_name": "v1.1"})"},
           {"KW_FAKECURL_EXIT", ""},
           {"KICKWELL_UPDATE_REPOSITORY", ""},
           {"XDG_RUNTIME_DIR", ""},
           {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
           {"WAYLAND_DISPLAY", ""},
           {"KICKWELL_FRAME_TRACE", trace_path().string()}};
    env["PATH"] = bin_.string() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  }
  ~Session() {
    if (app_ && !app_->running()) check_trace();
    if (app_) app_->kill();
  }

  bool ready() const { return x.ok() && !xsession::lavapipe().empty(); }
  const fs::path& dir() const { return dir_.path(); }

  // Starts the program with --home and the arguments.
  void start(const std::vector<std::string>& args = {}, const std::string& program = "") {
    check_trace();
    std::vector<std::string> all{program.empty() ? testing_support::program("kickwell").string() : program, "--home",
                                 home.string()};
    all.insert(all.end(), args.begin(), args.end());
    app_ = std::make_unique<xsession::Child>(all, xsession::environment(env), dir_ / "out.txt", dir_ / "err.txt");
  }
  // Waits for the window, gives it the keyboard and puts the mouse away
  // from every item.
  Window window() {
    const Window w = x.wait_for_window("Kickwell");
    if (w) {
      x.origin(w, &origin_x, &origin_y);
      x.focus(w);
      x.xdotool({"mousemove", "1270", "790"});
    }
    return w;
  }
  int wait_exit(int seconds = 120) {
    const int code = app_ ? app_->wait(seconds) : -1;
    check_trace();
    return code;
  }
  bool running() { return app_ && app_->running(); }
  std::string err() const { return read_file(dir_ / "err.txt"); }
  std::string out() const { return read_file(dir_ / "out.txt"); }
  std::string zenity_log() const { return read_file(dir_ / "zenity.txt"); }
  std::string xdg_log() const { return read_file(dir_ / "xdg.txt"); }
  void answer_dialog(const std::string& path) { write_file(dir_ / "answer.txt", path + "\n"); }

  // Presses the keys (xdotool's names, separated by spaces) one after another.
  void key(const std::string& keys) {
    std::vector<std::string> args{"key", "--delay", "80"};
    for (size_t at = 0; at < keys.size();) {
      const size_t end = std::min(keys.find(' ', at), keys.size());
      if (end > at) args.push_back(keys.substr(at, end - at));
      at = end + 1;
    }
    x.xdotool(args);
  }

  // Takes screenshots until the probe holds (or the limit passes), keeps the
  // last one as NAME.png and returns it.
  xsession::Image shot_when(const std::string& name, const std::function<bool(const xsession::Image&)>& probe,
                            int seconds = 60) {
    xsession::Image image;
    const bool ok = xsession::wait_until(
        [&] {
          image = x.shot();
          return image.width > 0 && probe(image);
        },
        seconds);
    const fs::path file = shots_dir() / (tag_ + "-" + name + ".png");
    xsession::save_png(image, file);
    EXPECT_TRUE(ok) << "the screen did not show what " << name << " expects; see " << file;
    return image;
  }

  // The window's region right of the navigation column, and the column.
  static int page_count(const xsession::Image& i, uint32_t colour) {
    return i.count(colour, origin_x + 240, origin_y, origin_x + 1120, origin_y + 720);
  }
  static int nav_count(const xsession::Image& i, uint32_t colour) {
    return i.count(colour, origin_x, origin_y, origin_x + 220, origin_y + 720);
  }
  // The window's place on the screen, as the last window() found it.
  inline static int origin_x = 0, origin_y = 0;

  xsession::Server x;
  fs::path home;
  std::map<std::string, std::string> env;

 private:
  fs::path trace_path() const { return dir_ / "trace.txt"; }
  // The frames of the last run in which Dear ImGui counted two items under the
  // hovered item's ID (it counts on hover only): none. The trace is then set
  // aside, for the next run to write its own.
  void check_trace() {
    const std::string trace = read_file(trace_path());
    if (trace.empty()) return;
    const size_t at = trace.find("\nid-conflicts ");
    if (at != std::string::npos) {
      EXPECT_EQ(std::atoll(trace.c_str() + at + 14), 0) << "frames with two items under one Dear ImGui ID\n" << trace;
    }
    std::error_code ec;
    fs::rename(trace_path(), dir_ / ("trace-" + std::to_string(++runs_) + ".txt"), ec);
  }
  void write_script(const std::string& name, const std::string& body) {
    write_file(bin_ / name, "#!/bin/sh\n" + body);
    fs::permissions(bin_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  testing_support::TempDir dir_;
  std::string tag_;
  fs::path bin_;
  std::unique_ptr<xsession::Child> app_;
  int runs_ = 0;
};

}  // namespace window_test
