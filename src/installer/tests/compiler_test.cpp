/*
 * Tests find_compiler's choice of a C++ compiler, plus check_writable, tail and system_tool. The
 * Fixture holds a package in a temporary folder and collects reported lines. Its fake() copies the
 * kw-fakecc test program into bin under a name; the tests expect it to work as cc, fail the probe
 * as cc-old and fail to run as cc-broken. missing() gives a path in bin where nothing exists.
 * Setting FAKECC_LOG makes the fake log one line per call, its arguments separated by tabs, so a
 * test can check which calls were made and in what order.
 */
#include "installer/compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os/text.h"
#include "testing/testing.h"

using testing_support::kExe;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// A package folder with copies of the fake compiler under chosen names.
struct Fixture {
  TempDir dir;
  installer::Package pkg;
  std::vector<std::string> lines;
  installer::Reporter reporter;
  Fixture() {
    pkg.root = dir.path();
    pkg.sdk = dir.path() / "sdk";
    // Collected so tests can check that a search reported nothing.
    reporter.line = [this](const std::string& l) { lines.push_back(l); };
    reporter.progress = [](double) {};
  }
  std::string fake(const std::string& name) {
    const auto p = dir / "bin" / (name + kExe);
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::copy_file(testing_support::program("kw-fakecc"), p);
    return os::utf8(p);
  }
  std::string missing(const std::string& name) { return os::utf8(dir / "bin" / (name + kExe)); }
};

// The tests set an empty value to switch the fake's log off again.
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// The end of the no-compiler message, following the list of tried candidates, beginning with its
// closing parenthesis.
const char kAdvice[] =
    "). Install GCC 12 or later, or Clang 16 or later: on Ubuntu 22.04, sudo apt install g++-12; on newer "
    "systems, sudo apt install g++.";

TEST(Compiler, ProbeText) {
  // Pins the probe's length, so any change to its text must change this test too.
  EXPECT_EQ(std::string(installer::kCompilerProbe).size(), 185u);
}

TEST(Compiler, CandidatesInOrder) {
  Fixture f;
  // In order: one that does not exist, one that cannot run, one too old, and one that passes.
  const std::string gone = f.missing("gone"), broken = f.fake("cc-broken"), old = f.fake("cc-old"),
                    good = f.fake("cc");
  const std::string log = os::utf8(f.dir / "calls.txt");
  set_env("FAKECC_LOG", log);
  f.pkg.cxx_candidates = {gone, broken, old, good};
  std::string cxx, error;
  ASSERT_TRUE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error)) << error;
  set_env("FAKECC_LOG", "");
  EXPECT_EQ(cxx, good);
  EXPECT_TRUE(f.lines.empty());
  // The probe is compiled for syntax only as C++20, then removed.
  const std::string probe = os::utf8(f.dir / "build" / "compiler-probe.cpp");
  // The missing one leaves no line. Each candidate that starts is first asked --version, and only
  // one that answers is given the probe.
  EXPECT_EQ(read_file(log), "--version\n--version\n-std=c++20\t-fsyntax-only\t" + probe + "\n--version\n" +
                                "-std=c++20\t-fsyntax-only\t" + probe + "\n");
  EXPECT_FALSE(std::filesystem::exists(probe));
}

TEST(Compiler, NoCandidatePasses) {
  Fixture f;
  std::string cxx = "unchanged", error;
  // With no candidates the list is empty: "(tried" runs straight into kAdvice's ")".
  EXPECT_FALSE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error));
  EXPECT_EQ(error, std::string("no C++ compiler found (tried") + kAdvice);
  // On failure *cxx is left alone.
  EXPECT_EQ(cxx, "unchanged");

  // The first that runs but fails the probe is named as too old.
  const std::string gone = f.missing("gone"), old = f.fake("cc-old"), old2 = f.fake("c2-old");
  f.pkg.cxx_candidates = {gone, old, old2};
  EXPECT_FALSE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error));
  // Candidates are joined by spaces, and only the first to fail the probe, old, is named as too
  // old.
  EXPECT_EQ(error, "no C++ compiler found (tried " + gone + " " + old + " " + old2 + kAdvice + " (" + old +
                       " is too old.)");
}

TEST(Compiler, WithoutAWritableBuildFolderTheFirstThatRunsIsTaken) {
  Fixture f;
  // The probe cannot be written where build is a file.
  ASSERT_TRUE(write_file(f.dir / "build", "a file where the folder should be"));
  const std::string old = f.fake("cc-old");
  f.pkg.cxx_candidates = {f.missing("gone"), old};
  std::string cxx, error;
  ASSERT_TRUE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error)) << error;
  // The probe is skipped: cc-old, the first candidate that runs, is taken even though it would
  // fail the probe.
  EXPECT_EQ(cxx, old);
}

TEST(Compiler, RequestedCompiler) {
  Fixture f;
  // Port 9 on the local host, never contacted: a requested compiler is used before any toolchain
  // is considered.
  f.pkg.toolchain_url = "http://127.0.0.1:9/never-asked.zip";
  std::string cxx, error;
  const std::string good = f.fake("cc");
  ASSERT_TRUE(installer::find_compiler(f.pkg, good, f.reporter, &cxx, &error));
  EXPECT_EQ(cxx, good);
  const std::string broken = f.fake("cc-broken");
  EXPECT_FALSE(installer::find_compiler(f.pkg, broken, f.reporter, &cxx, &error));
  // A requested compiler that cannot run is an error, with no fallback and no toolchain folder
  // made.
  EXPECT_EQ(error, "cannot run the compiler " + broken);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "toolchain"));
}

TEST(Compiler, UnpackedToolchainIsUsedAsItIs) {
  Fixture f;
  f.pkg.toolchain_url = "http://127.0.0.1:9/tc.zip";
  f.pkg.toolchain_dir = "tc-1";
  f.pkg.toolchain_cxx = "bin/c++";
  // The compiler's path inside the folder keeps the package's separators.
  const auto compiler = f.dir / "toolchain" / "tc-1" / os::utf8_path("bin/c++");
  ASSERT_TRUE(write_file(compiler, "not even a program"));
  // Nothing is run or written: no tools, no writable build folder needed.
  ASSERT_TRUE(write_file(f.dir / "build", "file"));
  installer::CompilerTools tools;
  tools.curl = f.missing("no-curl");
  tools.tar = f.missing("no-tar");
  std::string cxx, error;
  // The compiler file is taken as found even though it is not a program.
  ASSERT_TRUE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error, tools)) << error;
  EXPECT_EQ(cxx, os::utf8(compiler));
  EXPECT_TRUE(f.lines.empty());
}

TEST(Compiler, ToolchainAddressThatReadsAsAnOptionIsRefused) {
  Fixture f;
  // A leading '-' would make curl read the address as an option.
  f.pkg.toolchain_url = "--config=/etc/passwd";
  f.pkg.toolchain_dir = "tc-1";
  f.pkg.toolchain_cxx = "bin/c++";
  installer::CompilerTools tools;
  tools.curl = f.fake("curl");
  set_env("FAKECC_LOG", os::utf8(f.dir / "calls.txt"));
  std::string cxx, error;
  EXPECT_FALSE(installer::find_compiler(f.pkg, "", f.reporter, &cxx, &error, tools));
  set_env("FAKECC_LOG", "");
  EXPECT_EQ(error, "the package's toolchain address --config=/etc/passwd is not a web address");
  // The log was never created, so curl was not run at all.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "calls.txt"));
  EXPECT_TRUE(f.lines.empty());
}

TEST(Compiler, CheckWritable) {
  Fixture f;
  std::string error;
  ASSERT_TRUE(installer::check_writable(f.dir.path(), &error)) << error;
  // check_writable creates the build folder and removes its write-test file again.
  EXPECT_TRUE(std::filesystem::is_directory(f.dir / "build"));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "build" / "write-test"));

  // A file where the build folder belongs: the write fails whoever runs the test.
  TempDir other;
  ASSERT_TRUE(write_file(other / "build", "file"));
  // The path has "." and a trailing separator, while the message shows it normalized with native
  // separators.
  EXPECT_FALSE(installer::check_writable(other.path() / "." / "", &error));
  std::filesystem::path shown = other.path().lexically_normal();
  shown.make_preferred();
  const std::string head_no_slash = "Kickwell cannot write to its folder, " + os::utf8(shown);
  ASSERT_EQ(error.rfind(head_no_slash, 0), 0u) << error;
  const size_t open = error.find(" (", head_no_slash.size());
  const size_t close = error.find(")", open);
  ASSERT_NE(close, std::string::npos) << error;
  // The reason in parentheses must be a system message, without a final period and without
  // repeating "cannot write".
  const std::string reason = error.substr(open + 2, close - open - 2);
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.') << error;
  EXPECT_EQ(reason.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(error.substr(close),
            "). Move the Kickwell folder somewhere you can write to, such as your Documents folder (not Program "
            "Files), and open it again.");
}

TEST(Compiler, Tail) {
  // Exactly 600 characters come back unchanged.
  const std::string exact(600, 'x');
  EXPECT_EQ(installer::tail(exact), exact);
  const std::string longer = "AB" + std::string(599, 'y') + "Z";
  // 602 characters: the last 600 are kept, after "...", which makes 603.
  EXPECT_EQ(installer::tail(longer), "..." + longer.substr(2));
  EXPECT_EQ(installer::tail(longer).size(), 603u);
  EXPECT_EQ(installer::tail(""), "");
}

TEST(Compiler, SystemTools) {
#ifdef _WIN32
  // On Windows the tool lies in System32 under SystemRoot, falling back to C:\Windows when
  // SystemRoot is empty.
  set_env("SystemRoot", "D:\\Win");
  EXPECT_EQ(installer::system_tool("curl"), "D:\\Win\\System32\\curl.exe");
  _putenv("SystemRoot=");
  EXPECT_EQ(installer::system_tool("tar"), "C:\\Windows\\System32\\tar.exe");
#else
  EXPECT_EQ(installer::system_tool("curl"), "/usr/bin/curl");
  // On POSIX, tar is mapped to bsdtar.
  EXPECT_EQ(installer::system_tool("tar"), "/usr/bin/bsdtar");
#endif
}

}  // namespace
