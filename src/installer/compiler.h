// The C++ compiler a build runs: the package's toolchain (downloaded once,
// checked against its SHA-256 and unpacked into the package's toolchain
// folder) or the first of the package's candidate compilers that runs and is
// new enough.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "installer/package.h"
#include "installer/reporter.h"

namespace installer {

// The download and unpacking programs and the pause between attempts to move
// the unpacked folder into place. Empty fields take the system's own: curl and
// tar from Windows' system folder, /usr/bin/curl and /usr/bin/bsdtar elsewhere.
struct CompilerTools {
  std::string curl;
  std::string tar;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Sets *cxx (which must be given) to the compiler command. A non-empty
// `requested` is used instead of the package's choices when it runs. Only
// reporter.line is used (three lines during a download). On failure *error
// (when given) gets one message.
bool find_compiler(const Package& package, const std::string& requested, const Reporter& reporter,
                   std::string* cxx, std::string* error = nullptr);
bool find_compiler(const Package& package, const std::string& requested, const Reporter& reporter,
                   std::string* cxx, std::string* error, const CompilerTools& tools);

// Proves that root/build can be written (writes and removes build/write-test).
bool check_writable(const std::filesystem::path& root, std::string* error = nullptr);

// The text unchanged when it has at most count bytes, else "..." and its last
// count bytes.
std::string tail(const std::string& text, size_t count = 600);

// The full path of a program of the system: Windows' System32 folder under
// %SystemRoot% ("C:\Windows" when unset) for "curl" and "tar"; /usr/bin/curl
// and /usr/bin/bsdtar (a tar that reads zip archives) on other systems.
std::string system_tool(const std::string& name);

// The text that the version probe compiles: it fails on GCC before 12, Clang
// before 16 (Apple's excepted) and compilers without C++20.
extern const char kCompilerProbe[];

}  // namespace installer
