// An X server of the caller's own (Xvfb, found by -displayfd so parallel runs
// never collide), a program started on it, xdotool, and screenshots of the
// screen with a few pixel probes: for the window tests and the window's
// benchmarks.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"
#include "testing/xvfb.h"
#include "xshot.h"

extern char** environ;

namespace xsession {

namespace fs = std::filesystem;

inline bool wait_until(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Mesa's software Vulkan driver's manifest, or "" without it.
inline std::string lavapipe() {
  for (const char* p : {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "/usr/share/vulkan/icd.d/lvp_icd.json"})
    if (fs::exists(p)) return p;
  return "";
}

// The environment of this process with some variables replaced or removed
// (an empty value removes it).
inline std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (!changes.count(key)) env.push_back(kv);
  }
  for (const auto& [k, v] : changes)
    if (!v.empty()) env.push_back(k + "=" + v);
  return env;
}

// A child process with its output in files.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
        const fs::path& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill(); }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits up to seconds for the exit; the exit code, or -1 (still running,
  // or ended by a signal).
  int wait(int seconds) {
    if (pid_ <= 0) return code_;
    wait_until([&] { return reap(false); }, seconds);
    return code_;
  }
  bool running() { return pid_ > 0 && !reap(false); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap(true);
  }

 private:
  bool reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == 0) return false;
    code_ = (r > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    pid_ = 0;
    return true;
  }
  pid_t pid_ = 0;
  int code_ = -1;
};

using Image = xshot::Image;
using xshot::save_png;

// The test's own X server with a connection for screenshots.
class Server {
 public:
  Server() {
    if (xvfb_.start()) x_ = XOpenDisplay(xvfb_.display().c_str());
  }
  ~Server() {
    if (x_) XCloseDisplay(x_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool ok() const { return x_ != nullptr; }
  const std::string& display() const { return xvfb_.display(); }

  Image shot() const { return xshot::grab(x_); }

  // The top-level window with that title that is mapped, or 0.
  Window find(const std::string& title) const { return xshot::find_window(x_, title); }

  Window wait_for_window(const std::string& title, int seconds = 60) const {
    Window w = 0;
    wait_until([&] { return (w = find(title)) != 0; }, seconds);
    return w;
  }

  // Where the window's top-left corner lies on the screen.
  void origin(Window w, int* x, int* y) const {
    Window child;
    *x = *y = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, x, y, &child);
  }

  // Keyboard focus to the window (there is no window manager to give it).
  void focus(Window w) const {
    XSetInputFocus(x_, w, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
  }

  // What a window manager sends when the user closes the window.
  void close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XSync(x_, False);
  }

  // Runs xdotool on this display; its exit code.
  int xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    testing_support::TempDir tmp("kw-xdo");
    Child c(all, environment({{"DISPLAY", display()}}), tmp / "out", tmp / "err");
    return c.wait(30);
  }

 private:
  testing_support::Xvfb xvfb_;
  Display* x_ = nullptr;
};

}  // namespace xsession
