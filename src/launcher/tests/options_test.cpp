/*
 * Checks how the launcher's own options file is read and written: load_launcher_options reads
 * launcher.toml from a folder into two flags, and save_launcher_options writes both flags back,
 * with comment lines, into a folder it may have to create. Reading is a strict line match rather
 * than a TOML parse, so the tests pin down which spellings count. Saving is checked by reading
 * each saved file back, and a failed save must report the file's path.
 */
#include "launcher/options.h"

#include <gtest/gtest.h>

#include "os/text.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Per the table, only a line that is exactly "start_directly=true" or "check_updates=false" once
// its blanks are gone changes its flag, and only away from the default. Case, quotes, other words,
// trailing comments and a byte-order mark all leave the default, and section headers are ignored.
TEST(LauncherOptions, OnlyTheExactLinesChangeADefault) {
  struct Case {
    const char* text;
    bool start_directly, check_updates;
  };
  const Case cases[] = {
      {"", false, true},
      {"start_directly = true\n", true, true},
      {" \tstart_directly\t=  true \r\n", true, true},
      {"start_directly=true", true, true},                       // no final line feed
      {"s t a r t _directly = tr ue\n", true, true},             // blanks anywhere vanish
      {"Start_Directly = true\n", false, true},
      {"start_directly = TRUE\n", false, true},
      {"start_directly = \"true\"\n", false, true},
      {"start_directly = 1\nstart_directly = yes\n", false, true},
      {"start_directly = true # on\n", false, true},
      {"# start_directly = true\n", false, true},
      {"\xef\xbb\xbfstart_directly = true\n", false, true},       // a byte-order mark spoils the line
      {"start_directly = true\nstart_directly = true\n", true, true},
      {"start_directly = true\nstart_directly = false\n", true, true},  // never back to the default
      {"check_updates = true\n", false, true},
      {"check_updates = false\r\n", false, false},
      {"check_updates = false\ncheck_updates = true\n", false, false},
      {"[launcher]\ncheck_updates = false\nstart_directly = true\n", true, false},
  };
  // One folder serves every case; each write replaces launcher.toml before it is read again.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(write_file(dir / "launcher.toml", c.text));
    const kickwell::LauncherOptions o = kickwell::load_launcher_options(dir.path());
    EXPECT_EQ(o.start_directly, c.start_directly);
    EXPECT_EQ(o.check_updates, c.check_updates);
  }
  // A folder with no file at all gives the defaults: start_directly false and check_updates true.
  const kickwell::LauncherOptions missing = kickwell::load_launcher_options(dir / "nowhere");
  EXPECT_FALSE(missing.start_directly);
  EXPECT_TRUE(missing.check_updates);
}

// The folder "new/user" does not exist at first, so the first save must create it.
TEST(LauncherOptions, SavedFileReadsBackAndHasItsSevenLines) {
  TempDir dir;
  const fs::path user = dir / "new" / "user";
  // Each of the four flag pairs is saved and read back; the last pair is (true, true), which is
  // why the exact text below shows both lines with true.
  for (bool start : {false, true}) {
    for (bool check : {false, true}) {
      SCOPED_TRACE(std::to_string(start) + std::to_string(check));
      std::string error;
      ASSERT_TRUE(kickwell::save_launcher_options(user, {start, check}, &error)) << error;
      const kickwell::LauncherOptions o = kickwell::load_launcher_options(user);
      EXPECT_EQ(o.start_directly, start);
      EXPECT_EQ(o.check_updates, check);
    }
  }
  // Five comment lines and the two option lines make up the seven.
  EXPECT_EQ(read_file(user / "launcher.toml"),
            "# Kickwell's own settings.\n"
            "# Start the game at once, without the launcher's window (hold Shift as it starts, or\n"
            "# start it with --launcher, to see the window).\n"
            "start_directly = true\n"
            "# Ask GitHub for a newer version when the launcher's window opens (only the\n"
            "# version's number is fetched; nothing is downloaded or sent).\n"
            "check_updates = true\n");
}

// A plain file named "user" stands where the folder should be, so nothing can be written inside
// it.
TEST(LauncherOptions, FailedSaveNamesTheFile) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir / "user", "not a folder"));
  std::string error;
  EXPECT_FALSE(kickwell::save_launcher_options(dir / "user", {}, &error));
  const std::string prefix = "cannot write " + os::utf8(dir / "user" / "launcher.toml") + ": ";
  // The message starts with "cannot write", the full path and ": ", followed by a non-empty
  // reason.
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size());
}

}  // namespace
