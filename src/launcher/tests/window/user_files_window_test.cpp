// The launcher window with hostile files in the user folder: each reads as a
// file that could not be read, the window opens and closes as usual, and the
// user's files are left exactly as they were.
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "launcher/tests/fixture.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;
using window_test::kPrimary;
using window_test::Session;
using xsession::Image;

// Nested far deeper than any real file: one table header of 300,000 parts.
std::string deep_toml() {
  std::string text = "[a";
  for (int i = 1; i < 300000; ++i) text += ".a";
  return text + "]\n";
}

// The program started under it may take no more than 4 GiB of address space,
// so that a reader that takes an endless file whole fails soon rather than
// taking the machine's memory.
class AddressLimit {
 public:
  AddressLimit() {
    getrlimit(RLIMIT_AS, &old_);
    rlimit lower = old_;
    const rlim_t want = rlim_t(4) << 30;
    if (lower.rlim_max == RLIM_INFINITY || lower.rlim_max > want) lower.rlim_cur = want;
    setrlimit(RLIMIT_AS, &lower);
  }
  ~AddressLimit() { setrlimit(RLIMIT_AS, &old_); }

 private:
  rlimit old_{};
};

TEST(LauncherUserFiles, HostileFilesLeaveTheDefaultsAndStayAsTheyAre) {
  enum Kind { Text, Fifo, Zero };
  const std::string deep = deep_toml();
  const std::string plain = "free_play = false\n";
  const struct {
    const char* name;
    const char* file;
    Kind kind;
    const std::string& text;
    // A controls file that does not parse is set aside under this name, and
    // the defaults are written in its place.
    const char* kept_as;
  } cases[] = {
      {"ordinary-settings", "settings_gr4.toml", Text, plain, nullptr},
      {"deep-settings", "settings_gr4.toml", Text, deep, nullptr},
      {"deep-controls", "controls_gr4.toml", Text, deep, "controls_gr4.toml.bad"},
      {"deep-images", "images.toml", Text, deep, nullptr},
      {"fifo-settings", "settings_gr4.toml", Fifo, plain, nullptr},
      {"fifo-controls", "controls_gr4.toml", Fifo, plain, nullptr},
      {"zero-settings", "settings_gr4.toml", Zero, plain, nullptr},
      {"zero-controls", "controls_gr4.toml", Zero, plain, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(std::string("userfiles-") + c.name);
    launcher_test::make_home(s.home, false);
    const fs::path user = s.home / "user";
    fs::create_directories(user);
    const fs::path file = user / c.file;
    switch (c.kind) {
      case Text: testing_support::write_file(file, c.text); break;
      case Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
      case Zero: fs::create_symlink("/dev/zero", file); break;
    }
    if (!s.ready()) GTEST_SKIP() << "no Xvfb or no lavapipe here";
    {
      AddressLimit limit;
      s.start();
    }
    // A program that died or hangs before its window fails the case, and the
    // next one goes on.
    xsession::wait_until([&] { return s.x.find("Kickwell") != 0 || !s.running(); }, 60);
    const Window w = s.running() ? s.window() : 0;
    EXPECT_NE(w, 0u) << "no window; " << s.err();
    if (w) {
      // The set-up view with its yellow "Choose your disc image".
      s.shot_when("play", [](const Image& i) { return Session::page_count(i, kPrimary) > 3000; });
      s.x.close(w);
      EXPECT_EQ(s.wait_exit(60), 0) << s.err();
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    switch (c.kind) {
      case Text:
        if (c.kept_as) {
          EXPECT_TRUE(testing_support::read_file(user / c.kept_as) == c.text) << "the file was not kept aside whole";
          EXPECT_NE(testing_support::read_file(file).find("\n[gamepad]\n"), std::string::npos) << "no default controls";
        } else {
          EXPECT_TRUE(testing_support::read_file(file) == c.text) << "the file was written over";
        }
        break;
      case Fifo: EXPECT_TRUE(fs::is_fifo(st)); break;
      case Zero:
        EXPECT_TRUE(fs::is_symlink(st));
        EXPECT_EQ(fs::read_symlink(file, ec), fs::path("/dev/zero"));
        break;
    }
  }
}

}  // namespace
