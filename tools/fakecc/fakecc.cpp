// kw-fakecc: a stand-in for a C++ compiler in the builder's tests. It records
// every call, writes the output files a compiler would and fails on request,
// so command lines and installs can be checked without a real toolchain.
//
// Behaviour, by the program's own name and the environment:
//   NAME ending in "-broken"   --version fails (exit 1)
//   NAME ending in "-old"      -fsyntax-only fails as a too-old compiler would
//   FAKECC_LOG=FILE            appends one line per call: the arguments, tab-separated
//   FAKECC_DELAY_MS=N          each compile (-c) takes N ms
//   FAKECC_HOLD=FILE           each compile (-c) waits while FILE exists
//   FAKECC_LINK_AS=FILE        the link writes a copy of FILE (a real library
//                              standing in for the game's) instead of its own text
//   FAKECC_LINK_FAIL=1         the link fails
//   FAKECC_NOISE=N             a failing call writes N bytes of noise before its message
// A compile fails when its source holds the text FAKECC_FAIL.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string stem_of(std::string path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path = path.substr(slash + 1);
  if (ends_with(path, ".exe")) path.resize(path.size() - 4);
  return path;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void noise() {
  const long n = std::atol(env("FAKECC_NOISE").c_str());
  for (long i = 0; i < n; ++i) std::fputc('.', stdout);
}

std::string read(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = bool(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles run in parallel: each call's line goes out in one append, or lines
// from two calls overwrite each other (the C runtime's append on Windows is a
// seek, then a write). Wine does not always make an append-only handle's
// write one append either, so the calls also take turns on a lock, on a byte
// far past any line so that readers of the log never meet it.
void append_line(const std::string& path, const std::string& line) {
#if defined(_WIN32)
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED turn{};
  turn.OffsetHigh = 0x7FFFFFFF;
  const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
  DWORD written = 0;
  WriteFile(h, line.data(), DWORD(line.size()), &written, nullptr);
  if (locked) UnlockFileEx(h, 0, 1, 0, &turn);
  CloseHandle(h);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) {
  }
  ::close(fd);
#endif
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Output bytes as a real compiler's: line feeds stay line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string name = stem_of(argv[0]);

  const std::string log = env("FAKECC_LOG");
  if (!log.empty()) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) line += (i ? "\t" : "") + args[i];
    append_line(log, line + "\n");
  }

  if (args.size() == 1 && args[0] == "--version") {
    if (ends_with(name, "-broken")) return 1;
    std::printf("%s (fake) 12.2.0\n", name.c_str());
    return 0;
  }

  std::string input, output;
  bool compile = false, syntax_only = false;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-c" && i + 1 < args.size()) {
      compile = true;
      input = args[++i];
    } else if (a == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (a == "-fsyntax-only") {
      syntax_only = true;
    } else if (!a.empty() && a[0] != '-') {
      inputs.push_back(a);
    }
  }

  if (syntax_only) {
    bool ok = false;
    read(inputs.empty() ? std::string() : inputs.back(), &ok);
    if (!ok) {
      std::printf("fakecc: cannot read the source\n");
      return 1;
    }
    if (ends_with(name, "-old")) {
      std::printf("%s:4:2: error: #error GCC 12\n", inputs.back().c_str());
      return 1;
    }
    return 0;
  }

  if (compile) {
    bool ok = false;
    const std::string text = read(input, &ok);
    const long delay = std::atol(env("FAKECC_DELAY_MS").c_str());
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const std::string hold = env("FAKECC_HOLD");
    std::error_code ec;  // never opened, so the test can remove it at any moment
    while (!hold.empty() && std::filesystem::exists(hold, ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ok) {
      std::printf("fakecc: %s: No such file or directory\n", input.c_str());
      return 1;
    }
    if (text.find("FAKECC_FAIL") != std::string::npos) {
      noise();
      std::printf("%s:1:1: error: told to fail\n", input.c_str());
      return 1;
    }
    if (output.empty() || !write(output, "object of " + input + "\n")) return 1;
    return 0;
  }

  // The link: every input must be one of our objects.
  if (!env("FAKECC_LINK_FAIL").empty()) {
    noise();
    std::printf("fakelink: told to fail\n");
    return 1;
  }
  std::string linked = "linked by fakecc\n";
  for (const std::string& in : inputs) {
    bool ok = false;
    const std::string text = read(in, &ok);
    if (!ok) {
      std::printf("fakelink: %s: No such file\n", in.c_str());
      return 1;
    }
    linked += text;
  }
  const std::string as = env("FAKECC_LINK_AS");
  if (!as.empty()) {
    bool ok = false;
    linked = read(as, &ok);
    if (!ok) {
      std::printf("fakelink: %s: No such file\n", as.c_str());
      return 1;
    }
  }
  if (output.empty() || !write(output, linked)) return 1;
  return 0;
}
