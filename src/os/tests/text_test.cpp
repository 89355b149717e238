/*
 * Tests for the os text helpers: UTF-8 path conversion, fopen_utf8 with non-ASCII names and
 * close-on-exec, seeks past 4 GiB, command-line conversion, system error texts, and read_file with
 * fopen_regular turning away missing, non-regular and oversized files. File tests each use their
 * own TempDir, and checks that differ by platform sit in their own #ifdef blocks.
 */
#include "os/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/testing.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

namespace {

TEST(Text, PathsRoundTripByteForByte) {
  const std::vector<std::string> texts = {
      "plain.txt",
      "C:\\Games\\Goalrush 4\\disc.iso",
      "a/b\\c/./../d",
      "Spieler \xc3\xbc\xc3\x9f / \xe6\x97\xa5\xe6\x9c\xac / \xf0\x9f\x8f\x86",
      "",
  };
  // Each text must come back unchanged through utf8_path and then utf8, backslashes, dot segments
  // and the empty string included, so neither call may normalise.
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(os::utf8(os::utf8_path(t)), t);
  }
#ifdef _WIN32
  // The native form is real UTF-16, not the ANSI code page.
  EXPECT_EQ(os::utf8_path("\xc3\xbc").native(), std::wstring(L"\u00fc"));
  // Invalid UTF-8 does not throw.
  (void)os::utf8_path("bad \xff\xfe");
#endif
}

TEST(Text, FopenReachesNonAsciiNames) {
  TempDir dir;
  // Built by appending to the folder's UTF-8 form, so the non-ASCII name reaches fopen_utf8 as
  // UTF-8 bytes.
  const std::string path = os::utf8(dir.path()) + "/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.bin";
  FILE* f = os::fopen_utf8(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  std::fclose(f);
  // Read back through std::filesystem, so both routes must reach the same file.
  EXPECT_EQ(read_file(os::utf8_path(path)), "data");
  f = os::fopen_utf8(path, "rb");
  ASSERT_NE(f, nullptr);
#ifndef _WIN32
  // On POSIX, FD_CLOEXEC on the stream's descriptor is what keeps it out of child processes.
  EXPECT_TRUE(::fcntl(fileno(f), F_GETFD) & FD_CLOEXEC) << "a child process would inherit the stream";
#endif
  std::fclose(f);
  // A missing file gives null, not an exception.
  EXPECT_EQ(os::fopen_utf8(os::utf8(dir / "missing"), "rb"), nullptr);
}

TEST(Text, SeeksBeyondFourGigabytes) {
  TempDir dir;
  const std::string path = os::utf8(dir / "sparse.bin");
  FILE* f = os::fopen_utf8(path, "wb");
  ASSERT_NE(f, nullptr);
  // beyond is 4294967296 + 12345 = 4294979641, more than a 32-bit long holds. One byte written
  // there makes the file beyond + 1 bytes long.
  const int64_t beyond = (int64_t(1) << 32) + 12345;
  ASSERT_EQ(os::fseek64(f, beyond, SEEK_SET), 0);
  std::fputc('x', f);
  EXPECT_EQ(os::ftell64(f), beyond + 1);
  std::fclose(f);
  f = os::fopen_utf8(path, "rb");
  ASSERT_NE(f, nullptr);
  // Seeking -1 from the end lands on the single written byte, at offset beyond.
  ASSERT_EQ(os::fseek64(f, -1, SEEK_END), 0);
  EXPECT_EQ(os::ftell64(f), beyond);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

TEST(Text, ArgsFallBackToArgvWhenCountsDiffer) {
  char a0[] = "prog", a1[] = "", a2[] = "x y";
  char* argv[] = {a0, a1, a2, nullptr};
  // The process's real command line (the test program's) has another count
  // than this argv, so the given strings come back, the empty one kept.
  const std::vector<std::string> args = os::utf8_args(3, argv);
#ifdef _WIN32
  // On Windows the given argv comes back only when the real command line's count differs from 3;
  // with exactly three real arguments the real ones would come back instead.
  if (__argc == 3) GTEST_SKIP() << "the test's own command line has three arguments";
#endif
  EXPECT_EQ(args, (std::vector<std::string>{"prog", "", "x y"}));
  // A zero count with a null argv gives an empty vector.
  EXPECT_TRUE(os::utf8_args(0, nullptr).empty());
}

#ifdef _WIN32
TEST(Text, ArgsReadTheWideCommandLine) {
  const std::vector<std::string> args = os::utf8_args(__argc, __argv);
  ASSERT_EQ(args.size(), size_t(__argc));
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  ASSERT_NE(wide, nullptr);
  // Each argument, turned back to wide, must equal what CommandLineToArgvW splits from the same
  // command line.
  for (int i = 0; i < n; ++i) EXPECT_EQ(os::utf8_path(args[size_t(i)]).native(), std::wstring(wide[i]));
  LocalFree(wide);
}
#endif

TEST(Text, SystemMessagesHaveNoTrailingLineBreak) {
#ifdef _WIN32
  const int codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION};
#else
  const int codes[] = {ENOENT, EACCES, EWOULDBLOCK};
#endif
  for (int code : codes) {
    const std::string m = os::system_message(code);
    EXPECT_FALSE(m.empty()) << code;
    EXPECT_NE(m.back(), '\n') << code;
    EXPECT_NE(m.back(), '\r') << code;
  }
  // Codes outside the system category go through ec.message(), so a generic errc gives the generic
  // category's text.
  EXPECT_EQ(os::error_message(std::make_error_code(std::errc::no_such_file_or_directory)),
            std::generic_category().message(ENOENT));
}

}  // namespace

namespace {

TEST(ReadFile, TakesOnlyWholeRegularFiles) {
  TempDir dir;
  const std::string file = os::utf8(dir / "file.bin");
  // The x's make the file 70006 bytes, longer than read_file's 65536-byte buffer, so the read
  // needs more than one fread.
  ASSERT_TRUE(testing_support::write_file(file, std::string("a\0b\r\n\x1a", 6) + std::string(70000, 'x')));
  std::string text, error;
  ASSERT_TRUE(os::read_file(file, &text, &error)) << error;
  EXPECT_EQ(text, std::string("a\0b\r\n\x1a", 6) + std::string(70000, 'x'));

  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    uint64_t limit;
    std::string error;
  };
  // The missing path fails to open at all. The folder opens but is not a regular file, which is
  // why it reports "cannot read".
  const std::vector<Case> cases = {
      {os::utf8(dir / "missing"), os::kReadFileLimit, "cannot open " + os::utf8(dir / "missing")},
      {os::utf8(dir / "folder"), os::kReadFileLimit, "cannot read " + os::utf8(dir / "folder")},
      // One byte over the limit is refused whole, never cut off.
      {file, 70005, "cannot read " + file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Set before each call to show that a failed read leaves *out unchanged.
    text = "old";
    EXPECT_FALSE(os::read_file(c.path, &text, &error, c.limit));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, "old");
  }
  // A limit equal to the size, 70006, is accepted: the limit is inclusive.
  EXPECT_TRUE(os::read_file(file, &text, &error, 70006)) << error;

  std::string reason = "stale";
  EXPECT_EQ(os::fopen_regular(os::utf8(dir / "folder"), &reason), nullptr);
  EXPECT_EQ(reason, "it is a folder");
  EXPECT_EQ(os::fopen_regular(os::utf8(dir / "missing"), &reason), nullptr);
  // On a failed open, reason is cleared to empty, overwriting "stale".
  EXPECT_EQ(reason, "");
}

#ifndef _WIN32
TEST(ReadFile, NeverWaitsForAFifoOrADevice) {
  // A FIFO without a writer would block a plain open for ever.
  TempDir dir;
  const std::string fifo = os::utf8(dir / "fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Neither may block; both must be turned away as not regular, /dev/zero before its endless
  // content is read.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::string text, error, reason;
    EXPECT_FALSE(os::read_file(path, &text, &error));
    EXPECT_EQ(error, "cannot read " + path);
    EXPECT_EQ(os::fopen_regular(path, &reason), nullptr);
    EXPECT_EQ(reason, "it is not a regular file");
  }
}
#endif

}  // namespace
