/*
 * Tests for the app folder helpers: the executable and home folder, the driver-cache environment
 * variable, the images.toml map from game ID to disc image path, and the per-name lock on a user
 * folder. Each test works in its own TempDir. The cache test sets a process-wide variable through
 * set_cache_var and reads it through cache_var, so it must leave the variable unset when it ends.
 * The image tests pair remember_image with remembered_image and also check the written file's text
 * directly.
 */
#include "os/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/text.h"
#include "testing/testing.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

TEST(Folders, ExecutableDirIsTheTestProgramsFolder) {
  const fs::path dir = app::executable_dir();
  EXPECT_TRUE(fs::equivalent(dir, testing_support::test_bin())) << os::utf8(dir);
  // EXPECT_EQ rather than fs::equivalent, so home_dir must return the very same path value, not
  // just a path that names the same folder.
  EXPECT_EQ(app::home_dir(), dir);
}

// The variable as this process sees it; nullopt when unset.
std::optional<std::string> cache_var() {
#ifdef _WIN32
  // Called with no buffer, this returns zero when the variable does not exist. That keeps "unset"
  // apart from "set but empty", which the loop below relies on for the "" case.
  if (GetEnvironmentVariableW(L"__GL_SHADER_DISK_CACHE_PATH", nullptr, 0) == 0) return std::nullopt;
  wchar_t buffer[2048];
  // n counts the characters without the terminating null, so the wstring holds exactly the value.
  const DWORD n = GetEnvironmentVariableW(L"__GL_SHADER_DISK_CACHE_PATH", buffer, 2048);
  return os::utf8(fs::path(std::wstring(buffer, n)));
#else
  // A null result means unset; an empty value comes back as an empty string, not nullopt.
  const char* v = std::getenv("__GL_SHADER_DISK_CACHE_PATH");
  if (!v) return std::nullopt;
  return std::string(v);
#endif
}

// Null removes the variable, and any other value, "" included, sets it. On Windows the UTF-8 text
// is turned into a wide string through utf8_path.
void set_cache_var(const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableW(L"__GL_SHADER_DISK_CACHE_PATH", value ? os::utf8_path(value).c_str() : nullptr);
#else
  if (value) ::setenv("__GL_SHADER_DISK_CACHE_PATH", value, 1);
  else ::unsetenv("__GL_SHADER_DISK_CACHE_PATH");
#endif
}

TEST(Folders, DriverCacheGoesIntoTheUserFolderUnlessSet) {
  TempDir dir;
  // Starts unset so that keep_driver_cache_in creates the folder and points the variable at it.
  set_cache_var(nullptr);
  app::keep_driver_cache_in(dir / "user");
  EXPECT_TRUE(fs::is_directory(dir / "user" / "gpu-cache"));
  ASSERT_TRUE(cache_var());
  // Compared with fs::equivalent because the stored text may be written differently while still
  // naming the same folder.
  EXPECT_TRUE(fs::equivalent(os::utf8_path(*cache_var()), dir / "user" / "gpu-cache"));

  // A real path and an empty value both count as set: keep_driver_cache_in must leave either one
  // untouched and create nothing.
  for (const char* given : {"/somewhere/else", ""}) {
    SCOPED_TRACE(given);
    set_cache_var(given);
    app::keep_driver_cache_in(dir / "other");
    EXPECT_EQ(cache_var(), std::optional<std::string>(given));
    // Not even dir/"other" itself may appear, so nothing at all was created for an already-set
    // variable.
    EXPECT_FALSE(fs::exists(dir / "other"));
  }
  // Unset again so that later tests in this process do not see the value.
  set_cache_var(nullptr);
}

TEST(Images, EntriesAreKeptReplacedAndReadBack) {
  TempDir dir;
  const fs::path user = dir / "user";
  EXPECT_EQ(app::remembered_image(user, "GQXJ3K"), "") << "no file yet";
  const std::string win_path = "C:\\Games\\Goal rush\\GR4 disc.iso";
  const std::string quoted = "/home/o'neil/disc \"one\".iso";
  std::string error;
  ASSERT_TRUE(app::remember_image(user, "GQXJ3K", "/first.iso", &error)) << error;
  ASSERT_TRUE(app::remember_image(user, "GAAE01", win_path, &error)) << error;
  EXPECT_EQ(app::remembered_image(user, "GQXJ3K"), "/first.iso");
  EXPECT_EQ(app::remembered_image(user, "GAAE01"), win_path);
  // Remembering an existing ID replaces its path and leaves the other entry as it was.
  ASSERT_TRUE(app::remember_image(user, "GQXJ3K", quoted, &error)) << error;
  EXPECT_EQ(app::remembered_image(user, "GQXJ3K"), quoted);
  EXPECT_EQ(app::remembered_image(user, "GAAE01"), win_path);
  EXPECT_EQ(app::remembered_image(user, "gqxj3k"), "") << "IDs are compared exactly";

  // Sorted keys, a literal string for the path with backslashes, a basic one
  // for the path with a single quote, a final line feed.
  EXPECT_EQ(read_file(user / "images.toml"),
            "# The disc image each game was installed from (written by the installer).\n"
            "GAAE01 = 'C:\\Games\\Goal rush\\GR4 disc.iso'\n"
            "GQXJ3K = \"/home/o'neil/disc \\\"one\\\".iso\"\n");
}

TEST(Images, OtherContentIsToleratedAndKept) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir / "images.toml",
                         "NUMBER = 5\nGQXJ3K = 'x.iso'\n[TABLE]\nGQXJ3K = 'inner.iso'\n"));
  // NUMBER holds an integer and TABLE a table, so neither is returned as an image path.
  EXPECT_EQ(app::remembered_image(dir.path(), "NUMBER"), "");
  EXPECT_EQ(app::remembered_image(dir.path(), "TABLE"), "");
  // The top-level GQXJ3K is found, not the one inside [TABLE].
  EXPECT_EQ(app::remembered_image(dir.path(), "GQXJ3K"), "x.iso");
  // Writing a new entry keeps the content it does not use, both the integer and the table's entry.
  ASSERT_TRUE(app::remember_image(dir.path(), "GAAE01", "y.iso"));
  const std::string text = read_file(dir / "images.toml");
  EXPECT_NE(text.find("NUMBER = 5"), std::string::npos) << text;
  EXPECT_NE(text.find("inner.iso"), std::string::npos) << text;
  EXPECT_EQ(app::remembered_image(dir.path(), "GQXJ3K"), "x.iso");
  EXPECT_EQ(app::remembered_image(dir.path(), "GAAE01"), "y.iso");
}

TEST(Images, BrokenFileReadsEmptyAndIsReplaced) {
  TempDir dir;
  // Neither line parses, so the whole file reads as holding no entries.
  ASSERT_TRUE(write_file(dir / "images.toml", "GQXJ3K = 'unterminated\n= = =\n"));
  EXPECT_EQ(app::remembered_image(dir.path(), "GQXJ3K"), "");
  ASSERT_TRUE(app::remember_image(dir.path(), "GAAE01", "new.iso"));
  // The next write replaces the broken file completely: only the header comment and the new entry
  // remain.
  EXPECT_EQ(read_file(dir / "images.toml"),
            "# The disc image each game was installed from (written by the installer).\n"
            "GAAE01 = 'new.iso'\n");
}

TEST(Images, UnwritableFileIsReported) {
  TempDir dir;
  // A regular file stands where the user folder should be, so images.toml cannot be created
  // beneath it.
  ASSERT_TRUE(write_file(dir / "user", "a file where the folder should be"));
  std::string error;
  EXPECT_FALSE(app::remember_image(dir / "user", "GQXJ3K", "x.iso", &error));
  EXPECT_EQ(error, "cannot write " + os::utf8(dir / "user" / "images.toml"));
  // A null error pointer is allowed; the failure still shows in the return value.
  EXPECT_FALSE(app::remember_image(dir / "user", "GQXJ3K", "x.iso", nullptr));
}

TEST(Images, AFolderInPlaceOfTheFileReadsEmptyAndIsReported) {
  TempDir dir;
  fs::create_directories(dir / "images.toml");
  EXPECT_EQ(app::remembered_image(dir.path(), "GQXJ3K"), "");
  std::string error;
  EXPECT_FALSE(app::remember_image(dir.path(), "GQXJ3K", "x.iso", &error));
  // rfind at position 0 checks only the prefix, so the system's reason may follow "cannot write
  // PATH".
  EXPECT_EQ(error.rfind("cannot write " + os::utf8(dir / "images.toml"), 0), 0u) << error;
}

TEST(Images, OnlyUtf8PathsAreRemembered) {
  // TOML would store another path escaped: a different path, never found.
  TempDir dir;
  const std::vector<std::string> bad = {"/discs/\xff.iso", "/discs/\xc3(.iso", "/discs/\xed\xa0\x80.iso",
                                        "/discs/\xc0\xaf.iso", "/discs/\xf4\x90\x80\x80.iso", "/discs/\xe2\x82"};
  // Every path here holds bytes that are not valid UTF-8, and each must be refused with the same
  // sentence naming it.
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(app::remember_image(dir.path(), "GQXJ3K", path, &error));
    EXPECT_EQ(error, "cannot remember " + path + ": its path is not UTF-8 text, which images.toml cannot hold");
  }
  // Refused paths leave no images.toml behind.
  EXPECT_FALSE(fs::exists(dir / "images.toml"));
  // Multibyte UTF-8 is accepted and read back byte for byte.
  const std::string good = "/discs/\xc3\xbc \xe6\x97\xa5 \xf0\x9f\x8f\x86 \xf4\x8f\xbf\xbf.iso";
  ASSERT_TRUE(app::remember_image(dir.path(), "GQXJ3K", good));
  EXPECT_EQ(app::remembered_image(dir.path(), "GQXJ3K"), good);
}

TEST(Lock, SecondHolderWaitsAndFails) {
  TempDir dir;
  int sleeps = 0;
  // Stands in for real sleeping: each retry must ask for 100 ms, and counting the calls shows how
  // many retries a refused lock took.
  auto count = [&](std::chrono::milliseconds ms) {
    EXPECT_EQ(ms.count(), 100);
    ++sleeps;
  };
  const fs::path folder = dir / "new" / "user";
  // The folder does not exist yet; the first lock creates it along with .lock-gr4, without
  // waiting.
  EXPECT_TRUE(app::lock_user_dir(folder, "gr4", count));
  EXPECT_EQ(sleeps, 0);
  EXPECT_TRUE(fs::exists(folder / ".lock-gr4"));
#ifdef _WIN32
  EXPECT_TRUE(GetFileAttributesW((folder / ".lock-gr4").c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
  // The lock belongs to the open file, so a second open in this process is
  // refused like another process would be.
  EXPECT_FALSE(app::lock_user_dir(folder, "gr4", count));
  // A held lock is retried 30 times at 100 ms each, about three seconds in all, before
  // lock_user_dir gives up.
  EXPECT_EQ(sleeps, 30);
  sleeps = 0;
  EXPECT_TRUE(app::lock_user_dir(folder, "other", count)) << "another name is another lock";
  EXPECT_EQ(sleeps, 0);
}

}  // namespace
