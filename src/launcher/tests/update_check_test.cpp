/*
 * Tests the launcher's update check. The version comparison and the tag extraction from a JSON
 * answer are tested directly. The whole check is then run against a fake curl program that logs
 * its arguments and answers with a body and exit code set through environment variables, and on
 * POSIX systems against the real curl talking to a small local HTTP server. Each check is started
 * with start() and polled through state() until it leaves checking. FakeCurl's TearDown waits
 * until UpdateCheck::threads_running() reports none before it restores PATH or SystemRoot.
 */
#include "launcher/update_check.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/threads.h"
#include "support.h"
#include "testing/testing.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using kickwell::UpdateCheck;

// The table expects a leading V or v to be ignored and parts to compare as numbers, so "1.10" is
// newer than "1.9". Missing parts count as zero, so "1.1.0" is not newer than "1.1". Text after
// the digits does not count. A version with no digits is never newer. Numbers beyond 32 bits still
// compare correctly.
TEST(UpdateCheckVersions, NewerTable) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"1.2", "1.1", true},      {"V1.2", "1.1", true},      {"1.1", "1.1", false},
      {"1.1.0", "1.1", false},   {"1.10", "1.9", true},      {"1.1.1", "1.1", true},
      {"1.0.9", "1.1", false},   {"2.0rc1", "1.9", true},    {"V1.2.3-beta", "1.2.3", false},
      {"", "1.1", false},        {"v", "0", false},          {"release", "0", false},
      {"1.1", "", true},         {"0", "", false},           {"x3", "2.9", true},
      {"1..2", "1.1", false},    {"99999999999", "4294967294", true},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateCheck::newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// Only a string value right after the first "tag_name" key counts, with whitespace allowed around
// the colon. A null or number value gives "" without falling back to "name" or to a later nested
// key, and so does an unterminated string.
TEST(UpdateCheckVersions, TagTakenOnlyFromAStringRightAfterTheKey) {
  struct Case {
    const char* body;
    const char* tag;
  } cases[] = {
      {R"({"url":"x","tag_name":"v1.2","name":"Kickwell 1.2"})", "v1.2"},
      {"{\n  \"tag_name\" :\n\t \"1.3\"\n}", "1.3"},
      {R"({"tag_name":null,"name":"v9"})", ""},
      {R"({"tag_name":12,"name":"v9"})", ""},
      {R"({"tag_name":"v1.2","x":{"tag_name":"v9"}})", "v1.2"},
      {R"({"tag_name":"unterminated)", ""},
      {R"({"name":"no tag"})", ""},
      {R"({"tag_name")", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateCheck::tag_in(c.body), c.tag) << c.body;
}

// Gives up after 30 seconds and returns the state as it is then, so a hung check fails the
// comparison with "checking" instead of blocking the test.
UpdateCheck::State wait(const UpdateCheck& check) {
  launcher_test::wait_for([&] { return check.state() != UpdateCheck::checking; }, std::chrono::seconds(30));
  return check.state();
}

// Puts the fake curl where the check looks for it: on the search path here,
// in SystemRoot\System32 on Windows.
class FakeCurl : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fake = testing_support::program("kw-fakecurl");
    ASSERT_TRUE(fs::exists(fake)) << fake;
#ifdef _WIN32
    // On Windows the check looks in SystemRoot\System32, so the fake is copied there as curl.exe
    // under a temporary SystemRoot.
    fs::create_directories(dir_.path() / "System32");
    fs::copy_file(fake, dir_.path() / "System32" / "curl.exe");
    saved_ = launcher_test::get_env("SystemRoot");
    launcher_test::set_env("SystemRoot", dir_.path().string());
#else
    fs::create_symlink(fake, dir_.path() / "curl");
    saved_ = launcher_test::get_env("PATH");
    // Putting the temporary folder first on PATH makes the symlink named curl win over any
    // installed curl.
    launcher_test::set_env("PATH", dir_.path().string() + ":" + saved_);
#endif
    // The fake writes its arguments to this file, one per line, which args() reads back.
    launcher_test::set_env("KW_FAKECURL_LOG", (dir_.path() / "args.txt").string());
  }
  void TearDown() override {
    // Background checks are waited out first, so none of them runs against the restored PATH or
    // SystemRoot.
    ASSERT_TRUE(launcher_test::wait_for([] { return UpdateCheck::threads_running() == 0; }, std::chrono::seconds(30)));
#ifdef _WIN32
    launcher_test::set_env("SystemRoot", saved_);
#else
    launcher_test::set_env("PATH", saved_);
#endif
    // Cleared so that the next test starts without a body, exit code or repository left over from
    // this one.
    for (const char* v : {"KW_FAKECURL_LOG", "KW_FAKECURL_BODY", "KW_FAKECURL_EXIT", "KICKWELL_UPDATE_REPOSITORY"})
      launcher_test::unset_env(v);
  }
  std::string args() const { return testing_support::read_file(dir_.path() / "args.txt"); }

  // Holds the fake curl and args.txt; saved_ keeps the PATH or SystemRoot value from before SetUp.
  TempDir dir_{"kw-curl"};
  std::string saved_;
};

TEST_F(FakeCurl, AsksForTheLatestReleaseWithExactArguments) {
  // An empty repository falls back to the default one named below; the fork's name goes into the
  // URL unchanged.
  for (const char* repo : {"", "someone/fork"}) {
    launcher_test::set_env("KICKWELL_UPDATE_REPOSITORY", repo);
    launcher_test::set_env("KW_FAKECURL_BODY", R"({"tag_name": "V1.2"})");
    UpdateCheck check;
    EXPECT_EQ(check.state(), UpdateCheck::not_checked);
    check.start();
    ASSERT_EQ(wait(check), UpdateCheck::update_available) << check.problem();
    const std::string r = *repo ? repo : "Brindlework/kickwell";
    EXPECT_EQ(args(), "-sSfL\n--max-time\n15\n-H\nAccept: application/vnd.github+json\n-H\n"
                      "User-Agent: kickwell/1.1\nhttps://api.github.com/repos/" + r + "/releases/latest\n");
    // latest() drops the "V" of the tag, while page() keeps the tag exactly as GitHub sent it.
    EXPECT_EQ(check.latest(), "1.2");
    EXPECT_EQ(check.page(), "https://github.com/" + r + "/releases/tag/V1.2");
  }
}

// A tag equal to the running version is up to date, and so is "v" alone, which gives an empty
// latest. A tag with a space, or one longer than 32 digits, has no version. curl's exit codes 6
// and 7 (no host, no connection), 22 (HTTP error) and 28 (timeout) each get their own message. Any
// other code gives "curl error N", even when a body came back.
TEST_F(FakeCurl, AnswersAndFailures) {
  struct Case {
    const char* body;
    int exit;
    UpdateCheck::State state;
    const char* latest;
    const char* problem;
  } cases[] = {
      {R"({"tag_name":"1.1"})", 0, UpdateCheck::up_to_date, "1.1", ""},
      {R"({"tag_name":"V1.1.0"})", 0, UpdateCheck::up_to_date, "1.1.0", ""},
      {R"({"tag_name":"v"})", 0, UpdateCheck::up_to_date, "", ""},
      {R"({"tag_name":"v2.0"})", 0, UpdateCheck::update_available, "2.0", ""},
      {R"({"tag_name":"v 2"})", 0, UpdateCheck::failed, "", "GitHub's answer has no version"},
      {R"({"tag_name":"123456789012345678901234567890123"})", 0, UpdateCheck::failed, "", "GitHub's answer has no version"},
      {R"({"tag_name":"12345678901234567890123456789012"})", 0, UpdateCheck::update_available,
       "12345678901234567890123456789012", ""},
      {R"({"tag_name":null,"name":"v9.9"})", 0, UpdateCheck::failed, "", "GitHub's answer has no version"},
      {"not json", 0, UpdateCheck::failed, "", "GitHub's answer has no version"},
      {"", 6, UpdateCheck::failed, "", "no connection to GitHub"},
      {"", 7, UpdateCheck::failed, "", "no connection to GitHub"},
      {"", 22, UpdateCheck::failed, "", "no release found on GitHub"},
      {"", 28, UpdateCheck::failed, "", "GitHub did not answer in time"},
      {R"({"tag_name":"v9"})", 35, UpdateCheck::failed, "", "curl error 35"},
  };
  for (const Case& c : cases) {
    launcher_test::set_env("KW_FAKECURL_BODY", c.body);
    launcher_test::set_env("KW_FAKECURL_EXIT", std::to_string(c.exit));
    UpdateCheck check;
    check.start();
    EXPECT_EQ(wait(check), c.state) << c.body << " exit " << c.exit;
    EXPECT_EQ(check.latest(), c.latest) << c.body;
    EXPECT_EQ(check.problem(), c.problem) << c.body;
  }
}

TEST_F(FakeCurl, StopAndRestartDropOlderAnswers) {
  launcher_test::set_env("KW_FAKECURL_BODY", R"({"tag_name":"v3.0"})");
  UpdateCheck check;
  check.start();
  // stop() puts the state back to not_checked at once; the sleep gives the dropped thread time to
  // finish, and its answer must still not show.
  check.stop();
  EXPECT_EQ(check.state(), UpdateCheck::not_checked);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(check.state(), UpdateCheck::not_checked);

  check.start();
  // A second start() right after the first still ends in a single answer.
  check.start();
  ASSERT_EQ(wait(check), UpdateCheck::update_available);
  EXPECT_EQ(check.latest(), "3.0");
}

TEST(UpdateCheckStart, NoCurlAndNoThreadEndInFailed) {
#ifdef _WIN32
  TempDir empty("kw-noroot");
  const std::string saved = launcher_test::get_env("SystemRoot");
  launcher_test::set_env("SystemRoot", empty.path().string());
#else
  const std::string saved = launcher_test::get_env("PATH");
  launcher_test::set_env("PATH", "/nonexistent-kickwell");
#endif
  {
    UpdateCheck check;
    check.start();
    EXPECT_EQ(wait(check), UpdateCheck::failed);
    // A PATH or SystemRoot with no curl ends in failed rather than leaving the check waiting.
    EXPECT_EQ(check.problem(), "Windows' curl.exe could not be started");
  }
#ifdef _WIN32
  launcher_test::set_env("SystemRoot", saved);
#else
  launcher_test::set_env("PATH", saved);
#endif

  // With thread creation refused, start() sets failed at once, so the state is read without
  // waiting.
  os::refuse_threads_for_testing(true);
  UpdateCheck check;
  check.start();
  os::refuse_threads_for_testing(false);
  EXPECT_EQ(check.state(), UpdateCheck::failed);
  EXPECT_NE(check.problem().find("could not start"), std::string::npos) << check.problem();
}

#ifndef _WIN32
// A tiny HTTP server on 127.0.0.1 for the real curl: answers a few fixed
// paths, one connection at a time, until the test ends.
class LocalServer {
 public:
  LocalServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    // Port 0 on the loopback address lets the system pick a free port, read back with getsockname.
    // If bind or listen fails, port_ stays 0, which the test asserts against.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0) return;
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stop_ = true;
    // shutdown wakes an accept() that is blocked in serve(); accept then returns below zero,
    // serve() returns and join() can finish.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  void serve() {
    for (int served = 0; !stop_ && served < 100; ++served) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[2048];
      // Reads only up to the end of the headers; a request body, if any, is ignored.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      // The request line "GET /repos/o/r/releases/latest HTTP/1.1" gives
      // "/repos/o/r/releases/latest": the path starts after the four characters "GET " and runs to
      // the next space.
      const std::string path = req.substr(4, req.find(' ', 4) - 4);
      std::string reply;
      auto ok = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
      };
      // o/twice hides a second "tag_name" inside an escaped string, which must not win. o/moved
      // redirects to o/r, which curl follows. Every other path gets a 404, which the check reports
      // as no release found.
      if (path == "/repos/o/r/releases/latest")
        reply = ok(R"({"url":"x","tag_name":"v1.4","assets":[]})");
      else if (path == "/repos/o/twice/releases/latest")
        reply = ok(R"({"tag_name":"v1.0.1","note":"\"tag_name\": \"v7.0\""})");
      else if (path == "/repos/o/moved/releases/latest")
        reply = "HTTP/1.1 302 Found\r\nLocation: /repos/o/r/releases/latest\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      else
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found";
      // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test process.
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(UpdateCheckRealCurl, AgainstALocalServer) {
  if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  LocalServer server;
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* repo;
    UpdateCheck::State state;
    const char* latest;
    const char* problem;
  } cases[] = {
      {"o/r", UpdateCheck::update_available, "1.4", ""},
      {"o/moved", UpdateCheck::update_available, "1.4", ""},
      {"o/twice", UpdateCheck::up_to_date, "1.0.1", ""},
      {"o/none", UpdateCheck::failed, "", "no release found on GitHub"},
  };
  for (const Case& c : cases) {
    launcher_test::set_env("KICKWELL_UPDATE_REPOSITORY", c.repo);
    // The first argument replaces the API address, so the requests go to the local server; the
    // repository is read from the environment that each case sets.
    UpdateCheck check(base, "https://web.example");
    check.start();
    EXPECT_EQ(wait(check), c.state) << c.repo << ": " << check.problem();
    EXPECT_EQ(check.latest(), c.latest) << c.repo;
    EXPECT_EQ(check.problem(), c.problem) << c.repo;
  }
  launcher_test::unset_env("KICKWELL_UPDATE_REPOSITORY");
}
#endif

}  // namespace
