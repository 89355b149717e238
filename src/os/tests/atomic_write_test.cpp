/*
 * Tests write_file_atomically from every starting state, on failure, with a folder that cannot be
 * made and against a second writer holding the temporary file. On POSIX a forked writer is killed
 * at random moments to check that the target always holds one whole generation. On Windows a child
 * process holds the target open for a set time. SleepLog records the retry waits so backoff can be
 * checked without sleeping.
 */
#include "os/atomic_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/text.h"
#include "testing/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The function it returns captures this, so the log must outlive every write that uses it.
struct SleepLog {
  std::vector<long> ms;
  os::RetrySleep fn() {
    return [this](std::chrono::milliseconds d) { ms.push_back(long(d.count())); };
  }
};

TEST(AtomicWrite, WritesWholeContentInEveryStartingState) {
  struct Case {
    const char* name;
    const char* target;        // relative to the temp folder
    const char* old_content;   // null: no target yet
    const char* stale_tmp;     // null: no stale PATH.tmp
    std::string data;
  };
  const std::vector<Case> cases = {
      {"empty data creates an empty file", "empty.bin", nullptr, nullptr, ""},
      {"new file", "new.txt", nullptr, nullptr, "hello\n"},
      {"replaces a longer file", "shrink.txt", "a much longer old content", nullptr, "short"},
      {"missing folders are created", "a/b/c/deep.txt", nullptr, nullptr, "deep"},
      {"stale temp file is overwritten, not appended to", "stale.txt", "old",
       "leftover from a crash that is longer than the data", "new"},
      {"binary with zero bytes", "zeros.bin", "x", nullptr, std::string("\0\1\0\xff", 4)},
      {"non-ASCII name", "Spieler \xc3\xbc \xe6\x97\xa5.toml", nullptr, nullptr, "utf8"},
  };
  TempDir dir;
  // The cases share one temporary folder, so each needs its own target name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = os::utf8(dir.path()) + "/" + c.target;
    const fs::path p = os::utf8_path(path);
    if (c.old_content) {
      ASSERT_TRUE(write_file(p, c.old_content));
    }
    if (c.stale_tmp) {
      ASSERT_TRUE(write_file(os::utf8_path(path + ".tmp"), c.stale_tmp));
    }
    // The preset text shows that a successful write leaves the error string alone.
    std::string error = "untouched";
    EXPECT_TRUE(os::write_file_atomically(path, c.data.data(), c.data.size(), &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(fs::is_regular_file(p));
    EXPECT_EQ(read_file(p), c.data);
    EXPECT_FALSE(fs::exists(os::utf8_path(path + ".tmp")));
  }
}

TEST(AtomicWrite, FailureKeepsOldContentAndRemovesTemp) {
  TempDir dir;
  // The target is a folder: the final move cannot replace it.
  const fs::path target = dir / "settings.toml";
  // A folder as the target makes the rename fail. On POSIX that error is not EBUSY or ETXTBSY, so
  // there is no retry; on Windows it is retried 10 times with waits of 10 ms times the attempt.
  fs::create_directory(target);
  ASSERT_TRUE(write_file(target / "inside", "kept"));
  const std::string path = os::utf8(target);
  SleepLog sleeps;
  std::string error;
  EXPECT_FALSE(os::write_file_atomically(path, "new", 3, &error, sleeps.fn()));
  // rfind from position 0 returning 0 checks that the error starts with the prefix.
  EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
  EXPECT_GT(error.size(), ("cannot write " + path + ": ").size()) << "the reason is missing";
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read_file(target / "inside"), "kept");
  EXPECT_FALSE(fs::exists(dir / "settings.toml.tmp"));
#ifdef _WIN32
  // Access denied counts as a file in use: retried with growing waits.
  EXPECT_EQ(sleeps.ms, (std::vector<long>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
#else
  EXPECT_TRUE(sleeps.ms.empty()) << "an error that is not a busy file must not be retried";
#endif
  // A null error pointer is allowed.
  EXPECT_FALSE(os::write_file_atomically(path, "new", 3, nullptr, sleeps.fn()));
}

TEST(AtomicWrite, FolderErrorIsTheReasonWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A file where a folder must be makes create_directories fail, and that error must replace
  // whatever the open reported.
  ASSERT_TRUE(write_file(dir / "blocker", "a file, not a folder"));
  const std::string path = os::utf8(dir / "blocker" / "sub" / "x.txt");
  std::error_code folder_ec;
  fs::create_directories(os::utf8_path(path).parent_path(), folder_ec);
  ASSERT_TRUE(folder_ec);
  std::string error;
  EXPECT_FALSE(os::write_file_atomically(path, "x", 1, &error));
  EXPECT_EQ(error, "cannot write " + path + ": " + os::error_message(folder_ec));
  EXPECT_EQ(read_file(dir / "blocker"), "a file, not a folder");
}

#ifndef _WIN32
TEST(AtomicWrite, SecondWriterFailsWhileTheFirstHoldsTheTemp) {
  TempDir dir;
  const fs::path target = dir / "controls.toml";
  ASSERT_TRUE(write_file(target, "old"));
  ASSERT_TRUE(write_file(dir / "controls.toml.tmp", "first writer's half"));
  const int fd = ::open((dir / "controls.toml.tmp").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The held flock makes the writer's non-blocking lock fail; it then must neither truncate nor
  // remove the other writer's file, and once the lock is gone the next write succeeds.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string error;
  EXPECT_FALSE(os::write_file_atomically(os::utf8(target), "second", 6, &error));
  EXPECT_EQ(error.rfind("cannot write ", 0), 0u);
  // Neither the target nor the other writer's file is touched.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(dir / "controls.toml.tmp"), "first writer's half");
  ::close(fd);
  EXPECT_TRUE(os::write_file_atomically(os::utf8(target), "second", 6, &error));
  EXPECT_EQ(read_file(target), "second");
}

// Content that carries its own check: a generation number, the length and a
// payload derived from both.
std::string generation(uint32_t g) {
  // The size is from 1000 to 200999 bytes; generation 1 gives 1000 + 7919 = 8919 payload bytes.
  const size_t size = 1000 + (g * 7919u) % 200000u;
  std::string s = "gen " + std::to_string(g) + " len " + std::to_string(size) + "\n";
  for (size_t i = 0; i < size; ++i) s += char('a' + (g + i * 31) % 26);
  return s;
}

// Rebuilds the generation named in the header, so a cut or mixed file fails.
bool valid(const std::string& s) {
  unsigned g = 0;
  if (std::sscanf(s.c_str(), "gen %u", &g) != 1) return false;
  return s == generation(g);
}

TEST(AtomicWrite, KilledWriterLeavesOldOrNewContent) {
  TempDir dir;
  const std::string path = os::utf8(dir / "target.bin");
  ASSERT_TRUE(os::write_file_atomically(path, generation(0)));
  std::mt19937 rng(12345);
  uint32_t next = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int rounds = 0;
  // At least 50 rounds however slow the machine is; more while time allows.
  for (; rounds < 300 && (rounds < 50 || std::chrono::steady_clock::now() < deadline); ++rounds) {
    const uint32_t first = next;
    // Each child starts 1000 numbers past the previous child's start.
    next += 1000;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child writes forever and is only stopped by the kill.
      for (uint32_t g = first;; ++g) os::write_file_atomically(path, generation(g));
    }
    // The kill lands at a random time up to 4 ms in, anywhere in a write.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = read_file(path);
    ASSERT_TRUE(fs::is_regular_file(path)) << "round " << rounds;
    ASSERT_FALSE(now.empty()) << "round " << rounds;
    ASSERT_TRUE(valid(now)) << "round " << rounds << ": half-written content of " << now.size() << " bytes";
  }
  EXPECT_GE(rounds, 50);
}
#endif

#ifdef _WIN32
// Another process holds the target open without delete sharing.
bool start_holder(const fs::path& target, int ms, std::thread* t) {
  // Waits up to 1000 times 10 ms for target.held to appear, then reports whether it exists.
  const fs::path held = fs::path(target.native() + L".held");
  std::wstring line = L"\"" + testing_support::program("kw-testchild").native() + L"\" hold \"" +
                      target.native() + L"\" " + std::to_wstring(ms);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  *t = std::thread([h = pi.hProcess] {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  });
  for (int i = 0; i < 1000 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(held);
}

TEST(AtomicWrite, TargetHeldBrieflyIsReplaced) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  ASSERT_TRUE(write_file(target, "old"));
  std::thread holder;
  // Held for 250 ms, less than the 550 ms the ten retry waits add up to, so the move succeeds.
  ASSERT_TRUE(start_holder(target, 250, &holder));
  std::string error;
  EXPECT_TRUE(os::write_file_atomically(os::utf8(target), "new", 3, &error)) << error;
  holder.join();
  EXPECT_EQ(read_file(target), "new");
}

TEST(AtomicWrite, TargetHeldTooLongIsReportedAndKept) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  ASSERT_TRUE(write_file(target, "old"));
  std::thread holder;
  // Held for 2500 ms, longer than every retry together, so the write fails and the old content
  // stays.
  ASSERT_TRUE(start_holder(target, 2500, &holder));
  std::string error;
  EXPECT_FALSE(os::write_file_atomically(os::utf8(target), "new", 3, &error));
  const std::string prefix = "cannot write " + os::utf8(target) + ": ";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size());
  EXPECT_NE(error.back(), '\n');
  holder.join();
  EXPECT_EQ(read_file(target), "old");
  EXPECT_FALSE(fs::exists(dir / "settings.toml.tmp"));
}
#endif

}  // namespace
