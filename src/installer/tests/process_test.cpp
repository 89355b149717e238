#include "installer/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "os/text.h"
#include "os/threads.h"
#include "testing/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#endif

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::string child() { return os::utf8(testing_support::program("kw-testchild")); }

std::vector<std::string> child_cmd(std::initializer_list<std::string> rest) {
  std::vector<std::string> c{child()};
  c.insert(c.end(), rest);
  return c;
}

TEST(CommandLine, QuotesOnlyWhatTheParserWouldSplit) {
  struct Case {
    std::string arg, quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"C:\\tools\\bin\\g++.exe", "C:\\tools\\bin\\g++.exe"},   // backslashes alone: unchanged
      {"a\\\\b\\", "a\\\\b\\"},                                  // no quoting, so no doubling
      {"", "\"\""},
      {"has space\\", "\"has space\\\\\""},                     // trailing backslash doubled
      {"end\\\\ ", "\"end\\\\ \""},                             // backslashes before a space stay
      {"dir\\\\ x\\\\", "\"dir\\\\ x\\\\\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                       // two backslashes + quote: five + quote
      {"\"", "\"\\\"\""},
      {"tab\there", "\"tab\there\""},
      {"lf\nx", "\"lf\nx\""},
      {"vt\vx", "\"vt\vx\""},
      {"cr\rx", "cr\rx"},                                       // a carriage return does not quote
      {"-DTITLE=\"Goalrush 4\"", "\"-DTITLE=\\\"Goalrush 4\\\"\""},
      {"\xc3\xbc\xe6\x97\xa5", "\xc3\xbc\xe6\x97\xa5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(installer::windows_command_line({c.arg}), c.quoted);
  }
  EXPECT_EQ(installer::windows_command_line({"gcc", "-c", "", "a b"}), "gcc -c \"\" \"a b\"");
  EXPECT_EQ(installer::windows_command_line({}), "");
}

TEST(Process, ArgumentsArriveUnchanged) {
  const std::vector<std::string> given = {
      "plain", "with space", "", "trailing\\", "space and trailing\\", "two\\\\", "C:\\dir\\file.txt",
      "quote\"inside", "\\\"escaped\\\"", "a\\\\\"b", "\"", "tab\tand\nnewline", "",
      "-DKICKWELL_GAME_TITLE=\"Goalrush 4 Ver.Ostra\"", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "%PATH% $HOME `x` ;|&<>*?",
  };
  std::vector<std::string> cmd = child_cmd({"args"});
  cmd.insert(cmd.end(), given.begin(), given.end());
  const installer::ProcessResult r = installer::run_process(cmd);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::string expected;
  for (const std::string& a : given) expected += std::to_string(a.size()) + ":" + a + "\n";
  EXPECT_EQ(r.output, expected);
}

TEST(Process, ExitCodes) {
  for (int code : {0, 1, 3, 42, 255}) {
    SCOPED_TRACE(code);
    const installer::ProcessResult r = installer::run_process(child_cmd({"exit", std::to_string(code)}));
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(r.output, "");
  }
  const installer::ProcessResult crash = installer::run_process(child_cmd({"crash"}));
  EXPECT_LT(crash.exit_code, 0);
  EXPECT_NE(crash.exit_code, -1) << "a crash must not look like a program that did not start";
}

TEST(Process, NothingStarted) {
  installer::ProcessResult r = installer::run_process({});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, "");
  for (const std::string& program : {std::string("kw-no-such-program"), std::string("missing dir/no such.exe")}) {
    r = installer::run_process({program, "x"});
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.output, "cannot start " + program);
  }
  // A working folder that does not exist.
  TempDir dir;
  r = installer::run_process(child_cmd({"cwd"}), os::utf8(dir / "missing"));
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, "cannot start " + child());
}

TEST(Process, LargeOutputIsCapturedWhole) {
  const long size = 10L * 1024 * 1024 + 17;
  const installer::ProcessResult r = installer::run_process(child_cmd({"spew", std::to_string(size)}));
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.output.size(), size_t(size));
  for (long i = 0; i < size; ++i) {
    if (r.output[size_t(i)] != char((i * 131 + i / 251) & 0xff)) {
      FAIL() << "byte " << i << " differs";
    }
  }
}

TEST(Process, OutputAndErrorShareOnePipeInOrder) {
  const installer::ProcessResult r = installer::run_process(child_cmd({"mixed", "6"}));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "out 0\nerr 1\nout 2\nerr 3\nout 4\nerr 5\n");
#ifndef _WIN32
  // Standard input is empty, not the launcher's. (On Windows the child gets
  // no input handle at all; Wine hands such a child the Unix one instead.)
  const installer::ProcessResult in = installer::run_process(child_cmd({"stdin"}));
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, "0");
#endif
}

TEST(Process, WorkingFolder) {
  TempDir dir;
  const fs::path work = dir / "work dir \xc3\xa9";
  fs::create_directories(work);
  installer::ProcessResult r = installer::run_process(child_cmd({"cwd"}), os::utf8(work));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::equivalent(os::utf8_path(r.output), work)) << r.output;

  // Empty: the launcher's own folder.
  r = installer::run_process(child_cmd({"cwd"}));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(fs::equivalent(os::utf8_path(r.output), fs::current_path()));

  // A relative program is found from the launcher's folder, not the child's.
  const fs::path old = fs::current_path();
  fs::current_path(testing_support::test_bin().parent_path());
  const std::string relative = os::utf8(testing_support::test_bin().filename() / testing_support::program("kw-testchild").filename());
  r = installer::run_process({relative, "cwd"}, os::utf8(work));
  fs::current_path(old);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::equivalent(os::utf8_path(r.output), work));
}

TEST(Process, ProgramDeepInALongPathFindsItsFolder) {
  // Longer than the first buffer the executable's name is read into (260).
  TempDir dir;
  fs::path deep = dir.path();
  for (int i = 0; os::utf8(deep).size() < 600; ++i) deep /= "folder-with-a-long-name-" + std::to_string(i);
  std::error_code ec;
  fs::create_directories(deep, ec);
  ASSERT_FALSE(ec) << ec.message();
  const fs::path copy = deep / testing_support::program("kw-testchild").filename();
  fs::copy_file(testing_support::program("kw-testchild"), copy, ec);
  ASSERT_FALSE(ec) << ec.message();
  const installer::ProcessResult r = installer::run_process({os::utf8(copy), "exedir"});
#ifdef _WIN32
  if (r.exit_code == -1) GTEST_SKIP() << "this system does not start programs in paths this long";
#endif
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::equivalent(os::utf8_path(r.output), deep, ec)) << r.output;
}

TEST(Process, ChildrenDoNotHoldOtherCallsPipes) {
  // Short commands on several threads while long ones start beside them. The
  // long children wait for a file that is made only once every short call
  // has returned: a short call whose pipe a long child inherited would never
  // see its end before that.
  TempDir dir;
  const std::string release = os::utf8(dir / "release");
  std::vector<std::thread> longs;
  for (int t = 0; t < 2; ++t) {
    longs.emplace_back([&, t] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50 * t));
      installer::run_process(child_cmd({"wait", release, "40000"}));
    });
  }
  std::atomic<int> finished{0};
  std::vector<std::thread> shorts;
  for (int t = 0; t < 3; ++t) {
    shorts.emplace_back([&] {
      for (int i = 0; i < 8; ++i) installer::run_process(child_cmd({"exit", "0"}));
      ++finished;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (finished < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(finished.load(), 3) << "a short call waited for another call's child";
  testing_support::write_file(os::utf8_path(release), "");
  for (std::thread& t : shorts) t.join();
  for (std::thread& t : longs) t.join();
}

// Most commands seen running at once by any of them. Each waits until it has
// seen `want` running (so a slow start does not hide a worker), then stays a
// little longer.
int most_at_once(unsigned jobs, int commands, int want) {
  TempDir dir;
  std::vector<std::vector<std::string>> cmds(
      size_t(commands), child_cmd({"peers", os::utf8(dir.path()), std::to_string(want), "300"}));
  int most = 0;
  const bool ok = installer::run_parallel(cmds, jobs, [&](uint64_t, const installer::ProcessResult& r) {
    most = std::max(most, std::atoi(r.output.c_str()));
    return true;
  });
  EXPECT_TRUE(ok);
  return most;
}

TEST(Parallel, RunsExactlyTheGivenNumberOfWorkers) {
  EXPECT_EQ(most_at_once(3, 3, 3), 3);
  EXPECT_EQ(most_at_once(8, 3, 3), 3) << "more workers than commands";
  // Never more than the workers, however many commands wait.
  const int two = most_at_once(2, 6, 0);
  EXPECT_GE(two, 1);
  EXPECT_LE(two, 2);
  EXPECT_EQ(most_at_once(0, 3, 0), 1) << "0 jobs means one worker";
}

TEST(Parallel, CallbacksComeInCompletionOrder) {
  // Each finished command releases the next one: 1, then 2, then 0.
  TempDir dir;
  const std::string a = os::utf8(dir / "a"), b = os::utf8(dir / "b");
  const std::vector<std::vector<std::string>> cmds = {
      child_cmd({"wait", b, "30000"}), child_cmd({"exit", "0"}), child_cmd({"wait", a, "30000"})};
  std::vector<uint64_t> order;
  std::atomic<int> inside{0};
  bool overlapped = false;
  EXPECT_TRUE(installer::run_parallel(cmds, 3, [&](uint64_t i, const installer::ProcessResult& r) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    order.push_back(i);
    testing_support::write_file(os::utf8_path(order.size() == 1 ? a : b), "");
    inside.fetch_sub(1);
    return r.exit_code == 0;
  }));
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 0}));
  EXPECT_FALSE(overlapped);

  int calls = 0;
  EXPECT_TRUE(installer::run_parallel({}, 4, [&](uint64_t, const installer::ProcessResult&) { return ++calls, true; }));
  EXPECT_EQ(calls, 0);
}

TEST(Parallel, StopAndFailure) {
  // The first to finish says stop: the one still running finishes and is
  // reported, nothing new starts.
  TempDir dir;
  const std::string go = os::utf8(dir / "go");
  std::vector<std::vector<std::string>> cmds = {child_cmd({"exit", "0"}), child_cmd({"wait", go, "30000"})};
  for (int i = 0; i < 6; ++i) cmds.push_back(child_cmd({"exit", "0"}));
  std::set<uint64_t> seen;
  EXPECT_FALSE(installer::run_parallel(cmds, 2, [&](uint64_t i, const installer::ProcessResult&) {
    seen.insert(i);
    testing_support::write_file(os::utf8_path(go), "");
    return false;
  }));
  EXPECT_EQ(seen, (std::set<uint64_t>{0, 1}));

  // A failing command makes the result false, but the others still run.
  cmds = {child_cmd({"exit", "0"}), child_cmd({"exit", "1"}), child_cmd({"exit", "0"}), child_cmd({"exit", "0"})};
  seen.clear();
  std::vector<int> codes(cmds.size(), -100);
  EXPECT_FALSE(installer::run_parallel(cmds, 2, [&](uint64_t i, const installer::ProcessResult& r) {
    seen.insert(i);
    codes[size_t(i)] = r.exit_code;
    return true;
  }));
  EXPECT_EQ(seen.size(), cmds.size());
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 0, 0}));

  // A program that does not start counts as a failure too.
  EXPECT_FALSE(installer::run_parallel({{"kw-no-such-program"}}, 1,
                                       [](uint64_t, const installer::ProcessResult&) { return true; }));
}

TEST(Parallel, AWorkerThatCannotStartFailsTheRun) {
  os::refuse_threads_for_testing(true);
  std::string error;
  int calls = 0;
  const bool ok = installer::run_parallel({child_cmd({"exit", "0"}), child_cmd({"exit", "0"})}, 2,
                                          [&](uint64_t, const installer::ProcessResult&) {
                                            ++calls;
                                            return true;
                                          },
                                          &error);
  os::refuse_threads_for_testing(false);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.rfind("cannot start a thread: ", 0), 0u) << error;
  EXPECT_EQ(calls, 0);
}

#ifdef _WIN32

TEST(Process, ChildrenAndTheirChildrenEndWithTheLauncher) {
  // A stand-in launcher runs a child that holds a file open (no delete
  // sharing), and is terminated, which it cannot handle.
  TempDir dir;
  const std::string file = os::utf8(dir / "held");
  ASSERT_TRUE(testing_support::write_file(os::utf8_path(file), "x"));
  std::wstring line = os::utf8_path(installer::windows_command_line(
                                        {child(), "run", child(), "hold", file, "300000"}))
                          .native();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                             &pi));
  std::error_code ec;
  bool held = false;
  for (int i = 0; i < 600 && !(held = fs::exists(os::utf8_path(file + ".held"), ec)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TerminateProcess(pi.hProcess, 9);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_TRUE(held) << "the stand-in's child did not start";
  bool released = false;
  for (int i = 0; i < 600 && !(released = fs::remove(os::utf8_path(file), ec)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(released) << "the child outlived the launcher";
}

#else

bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A zombie has ended; whoever adopted it reaps it in its own time.
  const std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(Process, AnIgnoredChildSignalIsNoSuccess) {
  // A parent may pass SIGCHLD on ignored: children are then reaped by the
  // system and waitpid fails. That must never read as exit code 0.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &old), 0);
  const installer::ProcessResult r = installer::run_process(child_cmd({"exit", "3"}));
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_NE(r.output.find("cannot wait for " + child() + ": "), std::string::npos) << r.output;

  installer::prepare_processes();
  EXPECT_EQ(installer::run_process(child_cmd({"exit", "3"})).exit_code, 3);
  sigaction(SIGCHLD, &old, nullptr);
}

TEST(Process, ChildrenAndTheirChildrenEndWithTheLauncher) {
  // A stand-in launcher runs a shell with a child of its own, and is killed
  // with SIGKILL, which it cannot handle.
  TempDir dir;
  const std::string pids = os::utf8(dir / "pids");
  const pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    installer::run_process({"/bin/sh", "-c", "sleep 300 & echo $! > \"$0\"; echo $$ >> \"$0\"; wait", pids});
    _exit(0);
  }
  std::vector<pid_t> started;
  for (int i = 0; i < 600 && started.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::istringstream in(testing_support::read_file(pids));
    started.clear();
    for (long pid; in >> pid;) started.push_back(pid_t(pid));
  }
  ASSERT_EQ(started.size(), 2u) << "the stand-in's children did not start";
  ::kill(launcher, SIGKILL);
  ::waitpid(launcher, nullptr, 0);
  for (pid_t pid : started) {
    bool ended = false;
    for (int i = 0; i < 600 && !(ended = gone(pid)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ended) << "process " << pid << " outlived the launcher";
    if (!ended) ::kill(pid, SIGKILL);
  }
}

#endif

}  // namespace
