/*
 * Tests Config::load on TOML text written to a temporary recomp.toml, and resolve_path on its own.
 * The cases cover the defaults, which fields a load resets or keeps, the conversions each key
 * accepts, the messages bad entries stop with and the order those are checked in, path resolution
 * against the file's folder, and a missing file. load_text returns a Loaded holding the result
 * flag, the message and the resulting config, so each case can check all three after a single
 * load.
 */
#include "recomp/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/text.h"
#include "testing/testing.h"

namespace {

using testing_support::TempDir;

// Expected paths are written with '/', the platform writes its own separator.
std::string N(std::string s) {
#ifdef _WIN32
  // Only Windows swaps '/' for '\\'; elsewhere the expected text stays unchanged.
  for (char& c : s)
    if (c == '/') c = '\\';
#endif
  return s;
}

struct Loaded {
  bool ok;
  std::string error;
  recomp::Config config;
};

// Loads text as dir/recomp.toml over the given starting config.
Loaded load_text(const TempDir& dir, const std::string& text, recomp::Config start = {}) {
  auto path = dir / "recomp.toml";
  EXPECT_TRUE(testing_support::write_file(path, text));
  // The config starts from the caller's value, so tests can see which fields a load overwrites and
  // which it leaves alone.
  Loaded out{false, {}, std::move(start)};
  out.ok = out.config.load(os::utf8(path), &out.error);
  return out;
}

TEST(Config, DefaultsOfAFreshConfig) {
  recomp::Config c;
  EXPECT_EQ(c.output_dir, "generated");
  EXPECT_EQ(c.file_count, 16u);
  EXPECT_TRUE(c.interrupt_checks);
  EXPECT_FALSE(c.sda_base.has_value());
  EXPECT_FALSE(c.sda2_base.has_value());
}

TEST(Config, EmptyFileClearsInputsAndKeepsTheRest) {
  TempDir dir;
  recomp::Config start;
  start.dol = "old.dol";
  start.symbols = "old.txt";
  start.output_dir = "out";
  start.file_count = 3;
  start.sda_base = 0x1234;
  start.interrupt_checks = false;
  start.patches[4] = 5;
  // An empty file clears dol and symbols but keeps every other field from the starting config.
  Loaded r = load_text(dir, "", start);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.config.dol, "");
  EXPECT_EQ(r.config.symbols, "");
  EXPECT_EQ(r.config.output_dir, "out");
  EXPECT_EQ(r.config.file_count, 3u);
  EXPECT_EQ(r.config.sda_base, 0x1234u);
  EXPECT_FALSE(r.config.interrupt_checks);
  EXPECT_EQ(r.config.patches.size(), 1u);
}

TEST(Config, EveryKeyLoads) {
  TempDir dir;
  Loaded r = load_text(dir, R"(
[input]
dol = "main.dol"
symbols = "config/symbols.txt"
[output]
directory = "../gen"
file_count = 4.0
[analysis]
sda_base = 0x80400000
sda2_base = 2151710720.0
interrupt_checks = 0
exception_return = ["OSLoadContext", "__OSReschedule", "OSLoadContext"]
[[function]]
address = 0x80003100
size = 0x40
name = "start"
[[function]]
address = 0x80003200
size = true
[[jump_table]]
bctr = 0x80003220
table = 0x80100000
count = 7
[[patch]]
address = 0x80003104
value = 0x60000000
[[patch]]
address = 0x80003104
value = 0x4E800020
[[hook]]
address = 0x80003108
function = "first"
skip = true
[[hook]]
address = 0x80003108
function = "second"
skip = 1.0
return = 1
)");
  ASSERT_TRUE(r.ok) << r.error;
  const recomp::Config& c = r.config;
  // Relative input paths are joined to the file's folder and lexically normalized.
  EXPECT_EQ(c.dol, os::utf8((dir.path() / "main.dol").lexically_normal()));
  EXPECT_EQ(c.symbols, os::utf8((dir.path() / "config" / "symbols.txt").lexically_normal()));
  EXPECT_EQ(c.output_dir, "../gen");  // as written, not resolved
  EXPECT_EQ(c.file_count, 4u);
  EXPECT_EQ(c.sda_base, 0x80400000u);
  // The float 2151710720.0 is 0x80408000, so a whole float is accepted as an address.
  EXPECT_EQ(c.sda2_base, 0x80408000u);
  EXPECT_FALSE(c.interrupt_checks);
  // The duplicate name collapses, because exception_return is a set.
  EXPECT_EQ(c.exception_return, (std::set<std::string>{"OSLoadContext", "__OSReschedule"}));
  ASSERT_EQ(c.functions.size(), 2u);
  EXPECT_EQ(c.functions[0].address, 0x80003100u);
  EXPECT_EQ(c.functions[0].size, 0x40u);
  EXPECT_EQ(c.functions[0].name, "start");
  // size = true counts as 1, and a missing name stays empty.
  EXPECT_EQ(c.functions[1].size, 1u);
  EXPECT_EQ(c.functions[1].name, "");
  ASSERT_EQ(c.jump_tables.size(), 1u);
  EXPECT_EQ(c.jump_tables[0].bctr, 0x80003220u);
  EXPECT_EQ(c.jump_tables[0].table, 0x80100000u);
  EXPECT_EQ(c.jump_tables[0].count, 7u);
  // Two patches at the same address leave only the later value.
  EXPECT_EQ(c.patches, (std::map<uint32_t, uint32_t>{{0x80003104u, 0x4E800020u}}));
  ASSERT_EQ(c.hooks.size(), 1u);
  // Hooks are keyed by address, and the later entry replaces the earlier one whole.
  const recomp::Hook& h = c.hooks.at(0x80003108u);
  EXPECT_EQ(h.address, 0x80003108u);
  EXPECT_EQ(h.function, "second");
  EXPECT_FALSE(h.skip);  // 1.0 is no flag, and nothing of "first" survives
  // The integer 1 sets returns.
  EXPECT_TRUE(h.returns);
}

// Values that load, checked on the field they set.
TEST(Config, ValueConversions) {
  struct Case {
    const char* toml;
    uint32_t file_count;
    bool interrupt_checks;
  };
  // file_count takes integers, booleans (true gives 1) and whole floats up to 4294967295.
  // interrupt_checks takes booleans and integers (0 is false, any other integer true), while
  // strings and floats leave it unchanged.
  const Case cases[] = {
      {"[output]\nfile_count = 1", 1, true},
      {"[output]\nfile_count = true", 1, true},
      {"[output]\nfile_count = 4294967295", 4294967295u, true},
      {"[output]\nfile_count = 4294967295.0", 4294967295u, true},
      {"[analysis]\ninterrupt_checks = false", 16, false},
      {"[analysis]\ninterrupt_checks = 5", 16, true},
      {"[analysis]\ninterrupt_checks = 0", 16, false},
      // Other kinds are ignored and keep the current setting.
      {"[analysis]\ninterrupt_checks = \"no\"", 16, true},
      {"[analysis]\ninterrupt_checks = 0.0", 16, true},
      // Tables of another kind count as absent.
      {"output = 3\nanalysis = [1]", 16, true},
      {"[output]\ndirectory = 7", 16, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Loaded r = load_text(dir, c.toml);
    ASSERT_TRUE(r.ok) << c.toml << ": " << r.error;
    EXPECT_EQ(r.config.file_count, c.file_count) << c.toml;
    EXPECT_EQ(r.config.interrupt_checks, c.interrupt_checks) << c.toml;
    // output_dir keeps its default in every case, including when directory has the wrong type.
    EXPECT_EQ(r.config.output_dir, "generated") << c.toml;
  }
}

TEST(Config, IgnoredWithoutAWord) {
  // Keys of the wrong shape, and unknown keys, are skipped with no error.
  const char* texts[] = {
      "function = 3",                       // not an array
      "[analysis]\nexception_return = \"OSLoadContext\"",  // not an array
      "unknown = 1\n[input]\nstray = 2",
      "[function]\naddress = 1",  // a table, not an array of tables
  };
  for (const char* t : texts) {
    TempDir dir;
    Loaded r = load_text(dir, t);
    ASSERT_TRUE(r.ok) << t << ": " << r.error;
    EXPECT_TRUE(r.config.functions.empty());
    EXPECT_TRUE(r.config.exception_return.empty());
  }
}

TEST(Config, BadValuesStopWithTheirMessage) {
  struct Case {
    const char* toml;
    const char* message;
  };
  // false converts to 0 and so fails the "at least 1" check, while -1, a string, a fraction,
  // 4294967296 (one past the 32-bit maximum), nan and inf fail the integer check.
  const Case cases[] = {
      {"[output]\nfile_count = 0", "output.file_count must be at least 1"},
      {"[output]\nfile_count = false", "output.file_count must be at least 1"},
      {"[output]\nfile_count = -1", "output.file_count must be a positive integer"},
      {"[output]\nfile_count = \"4\"", "output.file_count must be a positive integer"},
      {"[output]\nfile_count = 4.5", "output.file_count must be a positive integer"},
      {"[output]\nfile_count = 4294967296", "output.file_count must be a positive integer"},
      {"[output]\nfile_count = nan", "output.file_count must be a positive integer"},
      {"[output]\nfile_count = inf", "output.file_count must be a positive integer"},
      {"[analysis]\nsda_base = \"0x80400000\"", "analysis.sda_base must be an address"},
      {"[analysis]\nsda_base = [1]", "analysis.sda_base must be an address"},
      {"[analysis]\nsda2_base = 1979-05-27", "analysis.sda2_base must be an address"},
      {"[analysis]\nsda2_base = -1.0", "analysis.sda2_base must be an address"},
      {"[analysis]\nexception_return = [\"a\", 1]", "analysis.exception_return must be a list of function names"},
      {"function = [1]", "[[function]] entries must be tables"},
      {"[[function]]\nsize = 4", "[[function]] needs address and size"},
      {"[[function]]\naddress = 4", "[[function]] needs address and size"},
      {"[[function]]\naddress = \"4\"\nsize = 4", "[[function]] needs address and size"},
      {"jump_table = [\"x\"]", "[[jump_table]] entries must be tables"},
      {"[[jump_table]]\nbctr = 1\ntable = 2", "[[jump_table]] needs bctr, table and count"},
      {"[[jump_table]]\nbctr = 1\ncount = 2", "[[jump_table]] needs bctr, table and count"},
      {"patch = [[1, 2]]", "[[patch]] entries must be tables"},
      {"[[patch]]\naddress = 1", "[[patch]] needs address and value"},
      {"[[patch]]\nvalue = 1", "[[patch]] needs address and value"},
      {"hook = [true]", "[[hook]] entries must be tables"},
      {"[[hook]]\nfunction = \"f\"", "[[hook]] needs an address"},
      {"[[hook]]\naddress = 8", "[[hook]] needs a function name"},
      {"[[hook]]\naddress = 8\nfunction = \"\"", "[[hook]] needs a function name"},
      {"[[hook]]\naddress = 8\nfunction = 3", "[[hook]] needs a function name"},
      // Keys are read in a fixed order: file_count before sda_base, functions before hooks.
      {"[analysis]\nsda_base = \"x\"\n[output]\nfile_count = \"x\"", "output.file_count must be a positive integer"},
      {"[[hook]]\naddress = 1\n[[function]]\nsize = 1", "[[function]] needs address and size"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Loaded r = load_text(dir, c.toml);
    EXPECT_FALSE(r.ok) << c.toml;
    // Each message is the file path, then ": ", then the text.
    EXPECT_EQ(r.error, os::utf8(dir / "recomp.toml") + ": " + c.message) << c.toml;
  }
}

// The check runs on the final value, so a zero from the caller fails even when the file never sets
// file_count.
TEST(Config, ZeroFileCountFromTheCallerFails) {
  TempDir dir;
  recomp::Config start;
  start.file_count = 0;
  Loaded r = load_text(dir, "[input]\ndol = \"a.dol\"\n", start);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, os::utf8(dir / "recomp.toml") + ": output.file_count must be at least 1");
}

// A bad entry stops the load, but fields read before it keep their new values; the load is not
// undone.
TEST(Config, FieldsBeforeTheBadEntryKeepTheirNewValues) {
  TempDir dir;
  Loaded r = load_text(dir, "[analysis]\nsda_base = 8\n[[patch]]\naddress = 1\nvalue = 2\n[[hook]]\naddress = 3\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.config.sda_base, 8u);
  EXPECT_EQ(r.config.patches.size(), 1u);
  EXPECT_TRUE(r.config.hooks.empty());
}

TEST(Config, SyntaxErrorNamesTheLineAndChangesNothing) {
  TempDir dir;
  recomp::Config start;
  start.dol = "keep.dol";
  Loaded r = load_text(dir, "[input]\ndol = \"a\"\n\nsymbols = = 3\n", start);
  EXPECT_FALSE(r.ok);
  const std::string prefix = os::utf8(dir / "recomp.toml") + ":4: ";
  EXPECT_EQ(r.error.substr(0, prefix.size()), prefix) << r.error;
  EXPECT_GT(r.error.size(), prefix.size());
  EXPECT_EQ(r.config.dol, "keep.dol");
}

TEST(Config, MissingFileFails) {
  TempDir dir;
  recomp::Config c;
  std::string error;
  const std::string path = os::utf8(dir / "none.toml");
  EXPECT_FALSE(c.load(path, &error));
  // rfind at position 0 tests that the message starts with the path.
  EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
  // A null error pointer is allowed.
  EXPECT_FALSE(c.load(path, nullptr));  // no error text wanted
}

TEST(Config, SuccessLeavesTheErrorTextAlone) {
  TempDir dir;
  recomp::Config c;
  ASSERT_TRUE(testing_support::write_file(dir / "recomp.toml", "[output]\nfile_count = 2\n"));
  // A successful load never writes to the error text.
  std::string error = "untouched";
  EXPECT_TRUE(c.load(os::utf8(dir / "recomp.toml"), &error));
  EXPECT_EQ(error, "untouched");
}

TEST(Config, FolderWithNonAsciiCharacters) {
  TempDir dir;
  // The folder name is given as UTF-8 and converted with os::utf8_path.
  const auto folder = dir.path() / os::utf8_path("Spieldaten-\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_TRUE(testing_support::write_file(folder / "recomp.toml", "[input]\ndol = \"main.dol\"\n[output]\nfile_count = 9\n"));
  recomp::Config c;
  std::string error;
  ASSERT_TRUE(c.load(os::utf8(folder / "recomp.toml"), &error)) << error;
  EXPECT_EQ(c.file_count, 9u);
  EXPECT_EQ(c.dol, os::utf8((folder / "main.dol").lexically_normal()));
}

TEST(Config, UpDirectoryResolvesBesideTheFolder) {
  TempDir dir;
  // In TOML, "D:\\\\s.txt" reads as D:\s.txt, an absolute drive path, which is kept exactly as
  // written.
  ASSERT_TRUE(testing_support::write_file(dir / "x" / "recomp.toml", "[input]\ndol = \"../main.dol\"\nsymbols = \"D:\\\\s.txt\"\n"));
  recomp::Config c;
  std::string error;
  ASSERT_TRUE(c.load(os::utf8(dir.path() / "x" / "recomp.toml"), &error)) << error;
  EXPECT_EQ(c.dol, os::utf8((dir.path() / "main.dol").lexically_normal()));
  EXPECT_EQ(c.symbols, "D:\\s.txt");
}

// The same answers on every platform: drive and network roots are read from the text.
TEST(Config, ResolveTable) {
  struct Case {
    const char* folder;
    const char* value;
    std::string expected;
  };
  // An empty value stays empty. A trailing separator is kept. ".." stops at the root, but a
  // relative folder keeps its leading "..". "x" plus ".." gives ".". "D:main.dol" names another
  // drive and is kept, while "C:main.dol" joins the folder on the same drive.
  const Case cases[] = {
      {"/games/x", "", ""},
      {"/games/x", "main.dol", N("/games/x/main.dol")},
      {"/games/x", "../main.dol", N("/games/main.dol")},
      {"/games/x", "sub/./a/../main.dol", N("/games/x/sub/main.dol")},
      {"/games/x", "sub//deep/", N("/games/x/sub/deep/")},
      {"/games/x", "../../../../main.dol", N("/main.dol")},
      {"/games/x", "/abs/main.dol", N("/abs/main.dol")},
      {"x", "../../main.dol", N("../main.dol")},
      {"x", "..", "."},
      {"", "main.dol", "main.dol"},
      // Absolute drive and network paths stay exactly as written.
      {"/games/x", "D:\\games\\main.dol", "D:\\games\\main.dol"},
      {"/games/x", "d:/games/../main.dol", "d:/games/../main.dol"},
      {"/games/x", "\\\\server\\share\\main.dol", "\\\\server\\share\\main.dol"},
      {"/games/x", "//server/share/../main.dol", "//server/share/../main.dol"},
      // Windows folders and their joining rules.
      {"C:\\games\\x", "..\\main.dol", N("C:/games/main.dol")},
      {"C:\\games\\x", "\\other\\main.dol", N("C:/other/main.dol")},
      {"C:\\games\\x", "/other/main.dol", N("C:/other/main.dol")},
      {"C:\\games\\x", "D:main.dol", "D:main.dol"},
      {"C:\\games\\x", "C:main.dol", N("C:/games/x/main.dol")},
      {"C:\\", "..\\main.dol", N("C:/main.dol")},
      {"\\\\server\\share\\x", "..\\main.dol", N("//server/share/main.dol")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recomp::resolve_path(c.folder, c.value), c.expected) << c.folder << " + " << c.value;
}

}  // namespace
