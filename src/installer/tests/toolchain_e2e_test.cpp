// The toolchain road for real: curl downloads from a local HTTP server that
// this test starts on 127.0.0.1, bsdtar unpacks the zip archives it made.
// The server honours "Range: bytes=N-" (206, or 416 past the end) as real
// servers do, except below /plain/, where it always sends the whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/compiler.h"
#include "installer/process.h"
#include "installer/sha256.h"
#include "os/text.h"
#include "testing/testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves the declaration of environ to the program. It is passed to posix_spawn so the
// server inherits this process's environment.
extern char** environ;
#endif

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

#ifndef _WIN32

// A Python script run once per suite with the output folder as its argument. It writes four
// archives through zipit, plus corrupt.zip, which bsdtar is expected to fail on. Only members
// ending in kwcxx get mode 755, so the unpacked compiler can run only if unpacking keeps Unix
// permissions.
const char kMakeZips[] = R"(
import os, sys, zipfile
out = sys.argv[1]
def zipit(name, members):
    with zipfile.ZipFile(os.path.join(out, name), "w") as z:
        for path, text in members:
            info = zipfile.ZipInfo(path)
            info.external_attr = (0o755 << 16) if path.endswith("kwcxx") else (0o644 << 16)
            z.writestr(info, text)
cxx = "#!/bin/sh\necho kwcxx 1.0\n"
zipit("good.zip", [("tc-1/bin/kwcxx", cxx), ("tc-1/docs/readme.txt", "docs")])
zipit("escape.zip", [("tc-1/bin/kwcxx", cxx), ("../evil.txt", "outside")])
zipit("other.zip", [("other/bin/kwcxx", cxx)])
zipit("nocxx.zip", [("tc-1/docs/readme.txt", "docs")])
with open(os.path.join(out, "corrupt.zip"), "wb") as f:
    f.write(b"PK\x03\x04" + b"\x00garbage" * 64)
)";

// The server binds port 0 so the system picks a free port, and prints that port for SetUpTestSuite
// to read. It serves files by base name from argv[1], so /plain/x and /x are the same file.
// log_request writes the request line, status and Range header on one line each, which requests()
// and ranges() parse.
const char kServer[] = R"(
import http.server, os, re, sys
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        name = self.path.lstrip("/")
        ranges = not name.startswith("plain/")
        file = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            data = f.read()
        asked = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", "")) if ranges else None
        if asked and int(asked.group(1)) >= len(data):
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(data))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if asked:
            start = int(asked.group(1))
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
            data = data[start:]
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_request(self, code="-", size="-"):
        sys.stderr.write('"%s" %s %s\n' % (self.requestline, code, self.headers.get("Range", "-")))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("Serving HTTP on 127.0.0.1 port %d ." % server.server_address[1], flush=True)
server.serve_forever()
)";

// The fixture shares one server and one archive folder across the suite through static members.
// Each test gets its own package root, reporter and tool hooks.
class Toolchain : public ::testing::Test {
 protected:
  // Every early return leaves port_ empty, which makes SetUp skip each test instead of failing it.
  static void SetUpTestSuite() {
    if (access("/usr/bin/curl", X_OK) != 0 || access("/usr/bin/bsdtar", X_OK) != 0 ||
        access("/usr/bin/python3", X_OK) != 0)
      return;
    // Allocated with new and freed in TearDownTestSuite, so the served files outlive each single
    // test.
    served_ = new TempDir("kw-served");
    write_file(*served_ / "make.py", kMakeZips);
    write_file(*served_ / "server.py", kServer);
    // make.py runs to completion before the server starts, so every archive exists before the
    // first request.
    const auto r = installer::run_process({"/usr/bin/python3", os::utf8(*served_ / "make.py"), os::utf8(served_->path())});
    if (r.exit_code != 0) {
      std::fprintf(stderr, "cannot make the archives: %s\n", r.output.c_str());
      return;
    }
    log_ = os::utf8(*served_ / "server.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the log as the child's fd 1, truncated, then makes fd 2 a copy of it. The printed port
    // line and the log_request lines both land in server.log.
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string dir = os::utf8(served_->path());
    const std::string script = os::utf8(*served_ / "server.py");
    // -u keeps Python's output unbuffered, so each log line reaches the file as it is written;
    // requests() and ranges() read that file.
    std::vector<const char*> argv = {"python3", "-u", script.c_str(), dir.c_str(), nullptr};
    // On failure server_ is reset to 0, so the wait loop below does not run and TearDownTestSuite
    // sends no signal.
    if (posix_spawn(&server_, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0)
      server_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Polls the log every 50 ms, up to 100 times (about 5 s), until the port line appears. If it
    // never does, port_ stays empty and every test skips.
    for (int i = 0; server_ && i < 100 && port_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string text = read_file(log_);
      const size_t at = text.find(" port ");
      if (at != std::string::npos) {
        // The port is the text between " port " and the next space; for example, "... port 43817
        // ." gives 43817. A line cut off before that space is simply read again on the next try.
        const size_t end = text.find(' ', at + 6);
        if (end != std::string::npos) port_ = text.substr(at + 6, end - at - 6);
      }
    }
  }
  // SIGTERM is followed by waitpid, so the server is reaped before its folder, which holds its
  // log, is deleted.
  static void TearDownTestSuite() {
    if (server_) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
    delete served_;
    served_ = nullptr;
  }
  // Each test gets a fresh root_, so toolchain/ starts absent. The tests leave archives at
  // toolchain/tc-1.zip and expect the compiler at toolchain/tc-1/bin/kwcxx.
  void SetUp() override {
    if (port_.empty()) GTEST_SKIP() << "needs /usr/bin/curl, /usr/bin/bsdtar and python3's http.server";
    pkg_.root = root_.path();
    pkg_.sdk = root_.path() / "sdk";
    pkg_.toolchain_dir = "tc-1";
    pkg_.toolchain_cxx = "bin/kwcxx";
    // Records each reported line so tests can compare the exact sequence of messages.
    reporter_.line = [this](const std::string& l) { lines_.push_back(l); };
    reporter_.progress = [](double) {};
    // Replaces the real sleep between retries. It counts the calls and checks that each delay is
    // 250 ms, so the forty retries in MoveIntoPlaceFailsFortyTimes cost nothing instead of 10 s.
    tools_.sleep = [this](std::chrono::milliseconds ms) {
      ++sleeps_;
      EXPECT_EQ(ms.count(), 250);
    };
  }
  // Points the package at a served archive. ranges=false goes through /plain/, where the server
  // ignores Range. right_digest=false expects sixty-four zeros, which no served archive matches.
  void serve(const std::string& name, bool right_digest = true, bool ranges = true) {
    pkg_.toolchain_url = "http://127.0.0.1:" + port_ + (ranges ? "/" : "/plain/") + name;
    // The expected digest comes from the served file itself, so the archives made by make.py need
    // no fixed digest in the tests.
    pkg_.toolchain_sha256 = right_digest ? installer::sha256_file(os::utf8(*served_ / name))
                                         : std::string(64, '0');
  }
  // Counts how often "/name HTTP/" appears in the log. The log grows over the whole suite, so
  // tests compare counts taken before and after.
  int requests(const std::string& name) {
    const std::string text = read_file(log_);
    int n = 0;
    // ++at moves past each hit so the same occurrence is not counted twice.
    for (size_t at = 0; (at = text.find("/" + name + " HTTP/", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  bool find(std::string* cxx, std::string* error) {
    return installer::find_compiler(pkg_, "", reporter_, cxx, error, tools_);
  }
  // The folder where the package keeps the downloaded archive and the unpacked toolchain.
  std::filesystem::path tc() const { return root_.path() / "toolchain"; }
  // The status and Range header of every request for name, in order.
  std::vector<std::string> ranges(const std::string& name) {
    std::vector<std::string> out;
    const std::string text = read_file(log_);
    // The key ends after the closing quote of the request line, so what follows is the status and
    // the Range header. For example, "206 bytes=100-", or "200 -" when no Range was sent.
    const std::string key = "/" + name + " HTTP/1.1\" ";
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; ++at) {
      const size_t from = at + key.size();
      // Takes the rest of that log line, up to the newline log_request writes.
      out.push_back(text.substr(from, text.find('\n', from) - from));
    }
    return out;
  }
  // The exact first line the download step is expected to report, built from the URL serve()
  // chose.
  std::string download_line() const { return "Downloading the compiler (once, about 190 MB): " + pkg_.toolchain_url; }

  // Suite-wide state set in SetUpTestSuite. server_ is the server's pid or 0, and port_ is its
  // port, or empty when the suite must skip.
  static TempDir* served_;
  static pid_t server_;
  static std::string port_, log_;
  TempDir root_;
  installer::Package pkg_;
  installer::Reporter reporter_;
  installer::CompilerTools tools_;
  std::vector<std::string> lines_;
  int sleeps_ = 0;
};

// Zero and empty mean there is no server until SetUpTestSuite succeeds.
TempDir* Toolchain::served_ = nullptr;
pid_t Toolchain::server_ = 0;
std::string Toolchain::port_, Toolchain::log_;

TEST_F(Toolchain, DownloadsChecksUnpacksAndMovesIntoPlace) {
  serve("good.zip");
  // The docs member matches this pattern, so its absence after unpacking shows the pattern reached
  // the unpacker.
  pkg_.toolchain_exclude = {"tc-1/docs/*"};
  std::string cxx, error;
  ASSERT_TRUE(find(&cxx, &error)) << error;
  EXPECT_EQ(cxx, os::utf8(tc() / "tc-1" / "bin" / "kwcxx"));
  EXPECT_EQ(lines_, (std::vector<std::string>{download_line(), "Checking the download", "Unpacking the compiler"}));
  EXPECT_EQ(installer::run_process({cxx}).output, "kwcxx 1.0\n");
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1.zip"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "unpacking"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1" / "docs")) << "the exclude pattern was not passed";
  // One request with no Range header: nothing was on disk, so the download starts at byte 0.
  EXPECT_EQ(ranges("good.zip"), (std::vector<std::string>{"200 -"}));

  // Once unpacked, nothing is downloaded again.
  lines_.clear();
  // The second call must find the unpacked compiler with no request and no message.
  const int before = requests("good.zip");
  ASSERT_TRUE(find(&cxx, &error)) << error;
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(requests("good.zip"), before);
}

TEST_F(Toolchain, RefusedResumeDownloadsOnceMoreFromTheStart) {
  serve("good.zip", true, false);
  // A partial archive from an earlier run; the server does not do ranges, so
  // curl ends with 33 and the archive is fetched whole again.
  const std::string whole = read_file(*served_ / "good.zip");
  // Leaves the first 100 bytes of the real archive where the download goes, as a cut-off download
  // would.
  ASSERT_TRUE(write_file(tc() / "tc-1.zip", whole.substr(0, 100)));
  const int before = requests("good.zip");
  std::string cxx, error;
  ASSERT_TRUE(find(&cxx, &error)) << error;
  // Two requests: the resume attempt curl gives up on, then one full download from the start.
  EXPECT_EQ(requests("good.zip"), before + 2);
  EXPECT_TRUE(std::filesystem::exists(tc() / "tc-1" / "bin" / "kwcxx"));
}

// What an earlier run left in toolchain/: a partial archive is resumed, a
// whole one is used as it is, and one that cannot be resumed (the server
// answers 416, curl fails) is fetched again from the start.
TEST_F(Toolchain, AnArchiveLeftBehindIsResumedUsedOrReplaced) {
  serve("good.zip");
  const std::string whole = read_file(*served_ / "good.zip");
  struct Case {
    const char* what;
    std::string left;
    std::vector<std::string> requests;
    std::vector<std::string> lines;
  };
  // Expected requests per case. A 100-byte prefix resumes at 100 with a 206. The whole file needs
  // no request, since its digest already matches. A file as long as or longer than the archive
  // asks past the end, gets a 416, and is fetched again with no Range.
  const std::vector<Case> cases = {
      {"partial", whole.substr(0, 100), {"206 bytes=100-"}, {download_line(), "Checking the download"}},
      {"whole", whole, {}, {}},
      {"as long, but damaged", std::string(whole.size(), 'x'), {"416 bytes=" + std::to_string(whole.size()) + "-", "200 -"},
       {download_line(), "Checking the download"}},
      {"longer", whole + "tail", {"416 bytes=" + std::to_string(whole.size() + 4) + "-", "200 -"},
       {download_line(), "Checking the download"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case unpacked, so each case starts with only the archive left
    // behind.
    std::filesystem::remove_all(tc());
    ASSERT_TRUE(write_file(tc() / "tc-1.zip", c.left));
    lines_.clear();
    const std::vector<std::string> before = ranges("good.zip");
    std::string cxx, error;
    ASSERT_TRUE(find(&cxx, &error)) << error;
    std::vector<std::string> now = ranges("good.zip");
    // Drops the entries logged before this case, leaving only the requests this find_compiler call
    // made.
    now.erase(now.begin(), now.begin() + std::ptrdiff_t(before.size()));
    EXPECT_EQ(now, c.requests);
    std::vector<std::string> want = c.lines;
    want.push_back("Unpacking the compiler");
    EXPECT_EQ(lines_, want);
    EXPECT_EQ(installer::run_process({cxx}).output, "kwcxx 1.0\n");
    EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1.zip"));
  }
}

TEST_F(Toolchain, WrongChecksumDeletesTheArchiveAndUnpacksNothing) {
  serve("good.zip", false);
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  // The message gives the digest actually found first, then the expected one.
  EXPECT_EQ(error, "the download's SHA-256 is " + installer::sha256_file(os::utf8(*served_ / "good.zip")) +
                       ", expected " + std::string(64, '0'));
  EXPECT_EQ(lines_, (std::vector<std::string>{download_line(), "Checking the download"}));
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1.zip"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "unpacking"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1"));

  // A digest in upper case is never the digest.
  serve("good.zip");
  // Upper-casing the right digest must also fail, since the comparison is against lower-case hex
  // as sha256_file returns it.
  for (char& c : pkg_.toolchain_sha256) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(find(&cxx, &error));
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1.zip"));
}

// escape.zip holds ../evil.txt, and the whole archive is expected to be refused before anything is
// written. The test checks both above the root and inside toolchain/.
TEST_F(Toolchain, MembersOutsideTheFolderAreRefused) {
  serve("escape.zip");
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  EXPECT_EQ(error, "cannot unpack the compiler into " + os::utf8(tc()) +
                       ":\nthe archive holds ../evil.txt, which lies outside its folder; nothing was unpacked");
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "unpacking"));
}

TEST_F(Toolchain, FailedUnpackKeepsTheArchive) {
  serve("corrupt.zip");
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  const std::string head = "cannot unpack the compiler into " + os::utf8(tc()) + ":\n";
  // rfind(head, 0) == 0 holds only when error starts with head.
  ASSERT_EQ(error.rfind(head, 0), 0u) << error;
  EXPECT_GT(error.size(), head.size()) << "tar's output is missing";
  // A failed unpack keeps the archive, unlike a wrong checksum, which deletes it.
  EXPECT_TRUE(std::filesystem::exists(tc() / "tc-1.zip"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "unpacking"));
}

// other.zip unpacks to other/ instead of tc-1/, so moving tc-1 into place keeps failing. Forty
// retries are expected, each through the sleep hook.
TEST_F(Toolchain, MoveIntoPlaceFailsFortyTimes) {
  serve("other.zip");
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  EXPECT_EQ(sleeps_, 40);
  const std::string head = "cannot unpack the compiler into " + os::utf8(tc()) + ":\ncannot move it into place: ";
  ASSERT_EQ(error.rfind(head, 0), 0u) << error;
  EXPECT_GT(error.size(), head.size());
  EXPECT_TRUE(std::filesystem::exists(tc() / "tc-1.zip"));
  EXPECT_FALSE(std::filesystem::exists(tc() / "unpacking"));
}

// nocxx.zip has tc-1/ but no bin/kwcxx. The folder is expected in place, with an error that has
// nothing after its heading.
TEST_F(Toolchain, CompilerMissingAfterUnpacking) {
  serve("nocxx.zip");
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  EXPECT_EQ(error, "cannot unpack the compiler into " + os::utf8(tc()) + ":\n");
  EXPECT_TRUE(std::filesystem::exists(tc() / "tc-1.zip"));
  EXPECT_TRUE(std::filesystem::is_directory(tc() / "tc-1" / "docs"));
}

// missing.zip does not exist, so the server answers 404, and that code must appear in the curl
// output quoted in the error.
TEST_F(Toolchain, DownloadFailures) {
  serve("missing.zip");
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  const std::string head = "cannot download " + pkg_.toolchain_url + " (check the internet connection and run Kickwell again):\n";
  ASSERT_EQ(error.rfind(head, 0), 0u) << error;
  EXPECT_NE(error.find("404"), std::string::npos) << error;
  EXPECT_EQ(lines_, (std::vector<std::string>{download_line()}));

  // A curl that refuses to resume twice: one deletion, one more run, then the
  // message with the end of its output.
  const auto fake = root_.path() / "fake-curl.sh";
  // A script used as curl. It appends a line to calls.txt in its working folder, prints 700 x's
  // and a curl-style error, then exits 33.
  ASSERT_TRUE(write_file(fake, "#!/bin/sh\necho run >> calls.txt\nprintf 'x%.0s' $(seq 700)\necho\necho 'curl: (33) no ranges'\nexit 33\n"));
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  ASSERT_TRUE(write_file(tc() / "tc-1.zip", "partial"));
  tools_.curl = os::utf8(fake);
  EXPECT_FALSE(find(&cxx, &error));
  // calls.txt is read from toolchain/, where curl runs. There are two runs: one with the partial
  // archive, which is then deleted, and one more from the start.
  EXPECT_EQ(read_file(tc() / "calls.txt"), "run\nrun\n");
  EXPECT_FALSE(std::filesystem::exists(tc() / "tc-1.zip"));
  ASSERT_EQ(error.rfind("cannot download ", 0), 0u);
  // The quoted curl output follows the first ":\n" of the error.
  const std::string shown = error.substr(error.find(":\n") + 2);
  EXPECT_EQ(shown.substr(0, 3), "...");
  // 603 is the three dots plus 600 characters from the end of the script's output, which is longer
  // than that: the x's alone are 700.
  EXPECT_EQ(shown.size(), 603u);
  EXPECT_EQ(shown.substr(shown.size() - 21), "curl: (33) no ranges\n");
}

// A file named build, where a folder is expected, leaves the package root unwritable. The check
// must fail before any message or download, and toolchain/ must not be created.
TEST_F(Toolchain, UnwritablePackageFolderFailsBeforeAnyDownload) {
  serve("good.zip");
  ASSERT_TRUE(write_file(root_.path() / "build", "file"));
  std::string cxx, error;
  EXPECT_FALSE(find(&cxx, &error));
  EXPECT_EQ(error.rfind("Kickwell cannot write to its folder, ", 0), 0u) << error;
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(std::filesystem::exists(tc()));
}

#else

// Keeps the suite listed, as skipped, on other platforms.
TEST(Toolchain, LinuxOnly) { GTEST_SKIP() << "the real download runs with /usr/bin/curl and bsdtar on Linux"; }

#endif

}  // namespace
