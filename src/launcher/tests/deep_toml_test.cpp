// Every reader of a TOML file meets documents nested deep enough to run the
// TOML library's recursion past the stack: each must take one as that file's
// syntax error, exactly as it takes any other.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/names.h"
#include "app/settings.h"
#include "app/settings_file.h"
#include "input/host_input.h"
#include "installer/package.h"
#include "os/folders.h"
#include "os/text.h"
#include "os/toml.h"
#include "recomp/config.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Builds n copies of s back to back; the reserve keeps the 300000 appends used below from
// reallocating, and n of 0 gives an empty string.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The user's own lines come first; the document goes wrong on line 3.
const std::string kLead = "# my file\n\n";
// Each repetition adds one level of nesting or one more key part, so every deep document below
// nests about 300000 levels, far past the 128 levels named in the message the test expects.
const size_t kDeep = 300000;

// One test case: `what` labels it in the trace, and `syntax_error` is an ordinary broken document
// whose reading every reader's result on `text` must match.
struct Document {
  const char* what;
  std::string text;
  std::string syntax_error;  // a plain syntax error on the line where `text` passes the limit
};

std::vector<Document> documents() {
  const std::string broken = "[a.b\n";
  return {
      {"deep header", kLead + "[a" + repeat(".a", kDeep) + "]\n", kLead + broken},
      {"deep dotted key", kLead + "a" + repeat(".a", kDeep) + " = 1\n", kLead + broken},
      {"deep inline tables and arrays", kLead + "x = " + repeat("[{t = ", kDeep) + "1" + repeat("}]", kDeep) + "\n",
       kLead + broken},
      {"deep dotted key in an inline table", kLead + "x = {" + repeat("a.", kDeep) + "a = 1}\n", kLead + broken},
      // None of the three alone passes the limit.
      {"header, key and brackets", kLead + "[h" + repeat(".h", 49) + "]\nk" + repeat(".k", 49) + " = " +
                                       repeat("[", 50) + "1" + repeat("]", 50) + "\n",
       kLead + "[h]\n" + broken},
  };
}

// What a reader made of a file: its result and messages, and what became of
// the file, as one text to compare.
using Reader = std::function<std::string(const fs::path& dir, const std::string& text)>;

// Reports the file as gone, kept byte for byte, or rewritten to other content, so the comparison
// also catches a reader that deletes or repairs the user's file.
std::string file_state(const fs::path& p, const std::string& text) {
  if (!fs::exists(p)) return "gone";
  return read_file(p) == text ? "kept" : "rewritten";
}

// A valid game description that the package readers need; the game.toml case appends the deep text
// to it, so the error comes from the appended part alone.
const std::string kGame = "id = \"GQXJ3K\"\ntitle = \"Goalrush 4\"\ndol_sha1 = \"abc\"\nexecutable = \"gr4\"\n";

// Writes a complete valid package first, then writes `text` over `file`. That may replace
// package.toml or game.toml just written, or add sources.toml, so the package is broken only by
// `text`. The result joins the ok flag, the error, the number of games loaded and the file's
// state.
std::string package_outcome(const fs::path& dir, const fs::path& file, const std::string& text) {
  const fs::path sdk = dir / "sdk";
  write_file(sdk / "package.toml", "games = [\"gr4\"]\n");
  write_file(sdk / "games" / "gr4" / "game.toml", kGame);
  write_file(file, text);
  installer::Package p;
  std::string error;
  const bool ok = installer::load_package(dir, &p, &error);
  return std::to_string(ok) + " | " + error + " | games " + std::to_string(p.games.size()) + " | " +
         file_state(file, text);
}

// When shows_description is false, the test does not require the library's description to appear
// in that reader's output.
struct ReaderCase {
  const char* what;
  bool shows_description;  // images.toml reads as empty without a word
  Reader read;
};

// Each reader returns one string joining its result, its error text and the fate of any files it
// touched, so one string comparison checks all of them at once.
const std::vector<ReaderCase> kReaders = {
    {"settings", true,
     [](const fs::path& dir, const std::string& text) {
       const fs::path file = dir / "settings_gr4.toml";
       write_file(file, text);
       app::Settings s;
       // The volume is set beforehand so the output shows whether a failed load left the settings
       // as they were.
       s.volume = 42;
       std::string error;
       const bool ok = app::load_settings(os::utf8(file), &s, &error);
       return std::to_string(ok) + " | " + error + " | volume " + std::to_string(s.volume) + " | " +
              file_state(file, text);
     }},
    {"controls", true,
     [](const fs::path& dir, const std::string& text) {
       const fs::path file = dir / "controls_gr4.toml";
       write_file(file, text);
       input::HostInput in;
       in.set_control_set(input::HostInput::Players);
       std::string error;
       const bool ok = in.load(os::utf8(file), &error);
       // The load is expected to move the user's file to a ".bad" sibling, so the state of that
       // sibling is recorded next to the result.
       std::string out = std::to_string(ok) + " | " + error + " | set aside " +
                         file_state(fs::path(file.string() + ".bad"), text) + " | ";
       std::string saved;
       const bool written = in.save(&saved);
       out += std::to_string(written) + " " + saved + " | ";
       // The defaults are saved in its place; the user's file stays aside.
       in.set_bindings(input::HostInput::Keyboard, 0, {"A"});
       in.save();
       return out + file_state(file, text) + " " + file_state(fs::path(file.string() + ".bad"), text);
     }},
    {"images.toml", false,
     [](const fs::path& dir, const std::string& text) {
       const fs::path file = dir / "images.toml";
       write_file(file, text);
       // The image for one ID is looked up before another ID is remembered, so the output shows
       // both how the broken file reads and what replaces it.
       std::string out = "remembered '" + app::remembered_image(dir, "GQXJ3K") + "' | " + file_state(file, text);
       // A file that reads as empty is replaced by one of the new entry alone.
       const bool written = app::remember_image(dir, "GQXE8P", "/x.iso");
       return out + " | " + std::to_string(written) + " | " + read_file(file);
     }},
    {"names", true,
     [](const fs::path&, const std::string& text) {
       // The names are checked from the text itself, with no file, and the output lists the count
       // of names and each problem found.
       const app::EditedNamesCheck check = app::check_edited_names(text);
       std::string out = std::to_string(check.names.names.size()) + " names |";
       for (const std::string& p : check.names.problems) out += " " + p;
       return out;
     }},
    {"package.toml", true,
     [](const fs::path& dir, const std::string& text) {
       // The valid games line comes first in both the plain and the deep document, so the error
       // line shifts by one in each and the two still agree.
       return package_outcome(dir, dir / "sdk" / "package.toml", "games = [\"gr4\"]\n" + text);
     }},
    {"game.toml", true,
     [](const fs::path& dir, const std::string& text) {
       return package_outcome(dir, dir / "sdk" / "games" / "gr4" / "game.toml", kGame + text);
     }},
    {"sources.toml", true,
     [](const fs::path& dir, const std::string& text) {
       return package_outcome(dir, dir / "sdk" / "games" / "gr4" / "sources.toml",
                              "common_sources = [\"a.cpp\"]\ngame_sources = [\"b.cpp\"]\n" + text);
     }},
    {"recomp.toml", true,
     [](const fs::path& dir, const std::string& text) {
       const fs::path file = dir / "recomp.toml";
       write_file(file, text);
       recomp::Config config;
       // A recognisable file_count shows whether a failed load overwrote the config's fields.
       config.file_count = 7;
       std::string error;
       const bool ok = config.load(os::utf8(file), &error);
       return std::to_string(ok) + " | " + error + " | " + std::to_string(config.file_count);
     }},
};

// Replaces every occurrence of `from`; the search resumes after the inserted text, so a `to` that
// contains `from` is not rescanned (replacing "a" with "aa" in "a" gives "aa").
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(DeepToml, EveryReaderTakesItAsASyntaxError) {
  // The message the readers are expected to give in place of the library's description of the
  // plain error.
  const std::string deep = "nested deeper than 128 levels";
  for (const Document& doc : documents()) {
    // The library's own description of the plain syntax error.
    const std::string described(os::parse_toml(doc.syntax_error).error().description());
    for (const ReaderCase& reader : kReaders) {
      SCOPED_TRACE(std::string(reader.what) + ", " + doc.what);
      // Separate folders keep each read from seeing files the other left behind, such as a ".bad"
      // copy or a rewritten images.toml.
      TempDir plain("kw-syntax"), hostile("kw-deep");
      const std::string expected = reader.read(plain.path(), doc.syntax_error);
      if (reader.shows_description) {
        // Without this check, a reader that dropped the description would pass unnoticed, since
        // the replacement below would then change nothing.
        ASSERT_NE(expected.find(described), std::string::npos) << expected;
      }
      const std::string got = reader.read(hostile.path(), doc.text);
      // The expected text is the plain result with its description swapped for the deep message
      // and its folder path swapped for the hostile one, since messages and saved texts can carry
      // the path. Only the first 2000 characters of each are compared.
      EXPECT_EQ(got.substr(0, 2000),
                replaced(replaced(expected, described, deep), plain.path().string(), hostile.path().string())
                    .substr(0, 2000));
    }
  }
}

}  // namespace
