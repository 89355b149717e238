// Helpers of the launcher's tests: environment variables, running the built
// program, waiting with a limit.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "installer/process.h"
#include "testing/testing.h"

#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace launcher_test {

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.empty() ? "" : value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

inline std::string get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

// Polls until done() or the limit passes; returns done().
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether this Windows program runs under Wine.
inline bool under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

struct Run {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a program with its standard output and error in files of their own,
// so each can be compared exactly. Standard input is empty.
inline Run run(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
  testing_support::TempDir tmp("kw-run");
  const std::filesystem::path out = tmp / "out.txt", err = tmp / "err.txt";
  Run r;
#ifdef _WIN32
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE hout = CreateFileW(out.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE herr = CreateFileW(err.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE hin = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = hin;
  si.hStdOutput = hout;
  si.hStdError = herr;
  const std::string line8 = installer::windows_command_line(args);
  std::wstring line(size_t(MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, line.data(), int(line.size()));
  PROCESS_INFORMATION pi{};
  const std::wstring dir = cwd.wstring();
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.code = int(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(hout);
  CloseHandle(herr);
  CloseHandle(hin);
#else
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
#endif
  r.out = testing_support::read_file(out);
  r.err = testing_support::read_file(err);
#ifdef _WIN32
  // Windows' text-mode streams end lines with CR LF.
  for (std::string* s : {&r.out, &r.err})
    for (size_t at; (at = s->find("\r\n")) != std::string::npos;) s->erase(at, 1);
#endif
  return r;
}

// Without a display the launcher's window cannot open: the error box's text
// reaches standard error (its first words depend on where it failed).
inline bool window_could_not_open(const std::string& err) {
  for (const char* start : {"SDL: ", "The window could not open: ", "Kickwell needs a graphics card"})
    if (err.find(start) != std::string::npos) return true;
  return false;
}

// No display for the programs the tests start, so none opens a window.
inline void no_display() {
  unset_env("DISPLAY");
  unset_env("WAYLAND_DISPLAY");
}

// The built program.
inline std::string kickwell() { return testing_support::program("kickwell").string(); }

}  // namespace launcher_test
