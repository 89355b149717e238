#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "installer/process.h"
#include "os/text.h"

extern char** environ;

namespace installer {
namespace {

// Everything the forked side needs, made before the fork: after it only
// async-signal-safe calls are allowed (other threads may hold malloc's lock).
struct Spawn {
  std::vector<std::string> candidates;  // the program's possible paths, in PATH order
  std::vector<char*> argv;
  const char* cwd = nullptr;
  pid_t launcher = 0;
  int out = -1;     // write end of the output pipe
  int report = -1;  // write end of the pipe that carries a failed start's errno
};

void on_launcher_gone(int) {
  // The guard leads the process group of the program and all its children.
  ::kill(0, SIGKILL);
  _exit(128 + SIGTERM);
}

void report_errno(int fd, int code) {
  ssize_t ignored = ::write(fd, &code, sizeof code);
  (void)ignored;
}

int above_stdio(int fd) {
  if (fd > 2) return fd;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

[[noreturn]] void run_program(const Spawn& s) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int out = above_stdio(s.out);
  const int null = above_stdio(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (out < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
      (s.cwd && ::chdir(s.cwd) != 0)) {
    report_errno(s.report, errno);
    _exit(127);
  }
  int code = ENOENT;
  for (const std::string& c : s.candidates) {
    ::execve(c.c_str(), s.argv.data(), environ);
    // As the shell does: a found program that cannot run is the reason.
    if (errno != ENOENT && errno != ENOTDIR) code = errno;
  }
  report_errno(s.report, code);
  _exit(127);
}

// The forked side: a small guard between the launcher and the program. It
// hears of the launcher's death (the parent-death signal) and then ends the
// program with everything the program started, so that no compiler or
// download outlives the launcher, even after a kill -9.
[[noreturn]] void run_guard(const Spawn& s) {
  ::setpgid(0, 0);
  struct sigaction gone {};
  gone.sa_handler = on_launcher_gone;
  sigemptyset(&gone.sa_mask);
  ::sigaction(SIGTERM, &gone, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGCHLD, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != s.launcher) _exit(128 + SIGTERM);  // gone before the signal was armed

  const pid_t child = ::fork();
  if (child == 0) run_program(s);
  if (child < 0) report_errno(s.report, errno);
  // The guard holds none of the launcher's descriptors: a copy left open here
  // would keep another runner's output pipe from ever ending.
  if (::close_range(0, ~0U, 0) != 0) {
    struct rlimit lim {};
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? lim.rlim_cur : 65536;
    for (rlim_t fd = 0; fd < top; ++fd) ::close(int(fd));
  }
  if (child < 0) _exit(127);

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(child, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) _exit(127);
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  // Die of the same signal, so the launcher sees what the program saw.
  const int sig = WTERMSIG(status);
  const struct rlimit no_core {};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::sigaction(sig, &dfl, nullptr);
  ::kill(::getpid(), sig);
  _exit(128 + sig);
}

std::vector<std::string> candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out.push_back(dir.empty() ? program : dir + "/" + program);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

void prepare_processes() {
  // A parent may pass SIGCHLD on ignored; then no child can be waited for and
  // every exit code would be lost.
  ::signal(SIGCHLD, SIG_DFL);
}

ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd) {
  ProcessResult result;
  if (args.empty()) return result;

  int out[2], report[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }

  // A relative program with a folder part is meant from the launcher's
  // current folder, not from cwd (the child changes folder before exec).
  std::string program = args[0];
  if (!cwd.empty() && program.find('/') != std::string::npos && program[0] != '/') {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(program, ec);
    if (!ec) program = abs.native();
  }

  Spawn s;
  s.candidates = candidates(program);
  s.argv.reserve(args.size() + 1);
  for (const std::string& a : args) s.argv.push_back(const_cast<char*>(a.c_str()));
  s.argv.push_back(nullptr);
  s.cwd = cwd.empty() ? nullptr : cwd.c_str();
  s.launcher = ::getpid();
  s.out = out[1];
  s.report = report[1];

  const pid_t pid = ::fork();
  if (pid == 0) run_guard(s);
  ::close(out[1]);
  ::close(report[1]);

  // Ends at the program's exec (close-on-exec) or with the errno of a start
  // that failed.
  int start_error = 0;
  ssize_t got;
  do {
    got = pid < 0 ? 0 : ::read(report[0], &start_error, sizeof start_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (pid < 0 || got == ssize_t(sizeof start_error)) {
    ::close(out[0]);
    if (pid > 0)
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    result.output = "cannot start " + args[0];
    return result;
  }

  // Read to the end first, so a child that writes more than the pipe holds
  // never waits for us.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, size_t(n));
  }
  ::close(out[0]);

  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) {
    // Never a success by default: the program's result is unknown.
    const int code = errno;
    if (!result.output.empty() && result.output.back() != '\n') result.output += '\n';
    result.output += "cannot wait for " + args[0] + ": " + os::system_message(code);
    result.exit_code = -1;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = -(128 + WTERMSIG(status));
  } else {
    result.exit_code = -1;
  }
  return result;
}

}  // namespace installer
