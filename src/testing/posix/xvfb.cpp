/*
 * Runs a private Xvfb server for tests. start forks Xvfb with its standard streams on /dev/null,
 * reads the display number the server writes to a pipe, and points DISPLAY at it, keeping any
 * earlier value. stop terminates and reaps the server and restores DISPLAY; the destructor calls
 * stop.
 */
#include "testing/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testing_support {

Xvfb::~Xvfb() { stop(); }

bool Xvfb::start(std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    if (error) *error = "no pipe";
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    if (error) *error = "cannot fork";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::string fd = std::to_string(fds[1]);
    // -displayfd: the server picks a free display and writes its number there.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the parent's exit handlers in the child.
    _exit(127);
  }
  // With the parent's write end closed, read sees end of file if the child dies without writing.
  close(fds[1]);
  pid_ = pid;
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Each byte may wait up to 30 seconds; a timeout, end of file, error or newline ends the
    // number.
    if (poll(&p, 1, 30000) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    // Kills and reaps the child before reporting the failure.
    stop();
    if (error) *error = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  display_ = ":" + number;
  if (const char* d = std::getenv("DISPLAY")) {
    had_display_ = true;
    old_display_ = d;
  }
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

void Xvfb::stop() {
  if (pid_ <= 0) return;
  kill(pid_t(pid_), SIGTERM);
  int status = 0;
  waitpid(pid_t(pid_), &status, 0);
  pid_ = -1;
  if (!display_.empty()) {
    if (had_display_)
      setenv("DISPLAY", old_display_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  display_.clear();
}

}  // namespace testing_support
