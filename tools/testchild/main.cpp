// kw-testchild MODE ...: behaves in one small, checkable way per mode.
//   exit N          ends with exit code N
//   args ...        prints each following argument as LENGTH:BYTES and a line feed
//   spew N          writes N bytes of a fixed pattern to standard output
//   mixed N         N lines, alternately to standard output and error, flushed each
//   cwd             prints the current folder
//   exedir          prints the executable's folder as the program finds it
//   sleep MS        waits MS milliseconds
//   crash           dies of an access violation / SIGSEGV
//   stdin           prints how many bytes standard input gave
//   hold FILE MS    holds FILE open (on Windows without delete sharing), makes
//                   FILE.held while it does, and releases it after MS ms
//   wait FILE MS    waits until FILE exists, at most MS ms
//   run CMD ...     runs CMD through the launcher's process runner and ends
//                   with its exit code (a stand-in launcher)
//   peers DIR WANT MS  marks itself in DIR, waits (at most 20 s) until it has
//                   seen WANT marks at once, stays MS ms more and prints how
//                   many marks it saw at once at most
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "installer/process.h"
#include "os/folders.h"
#include "os/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

static long process_id() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = os::utf8_args(argc, argv);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: kw-testchild MODE ...\n");
    return 2;
  }
  const std::string& mode = args[1];
  auto number = [&](size_t i) { return i < args.size() ? std::atol(args[i].c_str()) : 0L; };

  if (mode == "exit") return int(number(2));
  if (mode == "args") {
    for (size_t i = 2; i < args.size(); ++i) {
      std::printf("%zu:", args[i].size());
      std::fwrite(args[i].data(), 1, args[i].size(), stdout);
      std::printf("\n");
    }
    return 0;
  }
  if (mode == "spew") {
    const long n = number(2);
    std::string block(65536, '\0');
    long done = 0;
    while (done < n) {
      const long piece = n - done < long(block.size()) ? n - done : long(block.size());
      for (long i = 0; i < piece; ++i) block[size_t(i)] = char(((done + i) * 131 + (done + i) / 251) & 0xff);
      std::fwrite(block.data(), 1, size_t(piece), stdout);
      done += piece;
    }
    return 0;
  }
  if (mode == "mixed") {
    for (long i = 0; i < number(2); ++i) {
      FILE* f = i % 2 ? stderr : stdout;
      std::fprintf(f, "%s %ld\n", i % 2 ? "err" : "out", i);
      std::fflush(f);
    }
    return 0;
  }
  if (mode == "cwd") {
    std::error_code ec;
    std::printf("%s", os::utf8(fs::current_path(ec)).c_str());
    return 0;
  }
  if (mode == "exedir") {
    std::printf("%s", os::utf8(app::executable_dir()).c_str());
    return 0;
  }
  if (mode == "sleep") {
    sleep_ms(number(2));
    return 0;
  }
  if (mode == "crash") {
    std::fflush(stdout);
#ifdef _WIN32
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers catch SIGSEGV and exit normally; a kill still ends by a signal.
    raise(SIGKILL);
#else
    raise(SIGSEGV);
#endif
    return 1;
  }
  if (mode == "stdin") {
    long n = 0;
    while (std::fgetc(stdin) != EOF) ++n;
    std::printf("%ld", n);
    return 0;
  }
  if (mode == "run" && args.size() >= 3) {
    installer::prepare_processes();
    return installer::run_process(std::vector<std::string>(args.begin() + 2, args.end())).exit_code;
  }
  if (mode == "hold" && args.size() >= 4) {
    const std::string held = args[2] + ".held";
#ifdef _WIN32
    const fs::path p = os::utf8_path(args[2]);
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
#else
    FILE* h = os::fopen_utf8(args[2], "rb");
    if (!h) return 3;
#endif
    if (FILE* m = os::fopen_utf8(held, "wb")) std::fclose(m);
    sleep_ms(number(3));
#ifdef _WIN32
    CloseHandle(h);
#else
    std::fclose(h);
#endif
    std::error_code ec;
    fs::remove(os::utf8_path(held), ec);
    return 0;
  }
  if (mode == "wait" && args.size() >= 4) {
    const fs::path file = os::utf8_path(args[2]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(number(3));
    std::error_code ec;
    while (!fs::exists(file, ec) && std::chrono::steady_clock::now() < end) sleep_ms(10);
    return 0;
  }
  if (mode == "peers" && args.size() >= 5) {
    const fs::path dir = os::utf8_path(args[2]);
    const long want = number(3);
    const fs::path mark = dir / std::to_string(process_id());
    if (FILE* m = os::fopen_utf8(os::utf8(mark), "wb")) std::fclose(m);
    const auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::milliseconds(number(4));
    bool seen = want <= 0;
    long most = 0;
    while (!seen || std::chrono::steady_clock::now() < end) {
      long n = 0;
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec)) ++n;
      if (n > most) most = n;
      if (!seen && (n >= want || std::chrono::steady_clock::now() - start > std::chrono::seconds(20))) {
        seen = true;
        end = std::chrono::steady_clock::now() + std::chrono::milliseconds(number(4));
      }
      sleep_ms(5);
    }
    std::error_code ec;
    fs::remove(mark, ec);
    std::printf("%ld", most);
    return 0;
  }
  std::fprintf(stderr, "kw-testchild: unknown mode %s\n", mode.c_str());
  return 2;
}
