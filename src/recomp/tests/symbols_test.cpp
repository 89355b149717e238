/*
 * Tests the symbols file reader and writer. A line reads name = [section:]address; and may be
 * followed by a // comment of space-separated key:value words. parse appends to symbols and stops
 * at the first bad line with "line N: message", keeping the symbols read before it. load prefixes
 * that message with the path and reports files it cannot open. serialize writes lines that parse
 * back to equal symbols, which is checked with fixed and with random symbols. kMaxSymbols bounds
 * how many symbols the list may reach.
 */
#include "recomp/symbols.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "os/text.h"
#include "testing/testing.h"

namespace {

using recomp::Symbol;
using recomp::SymbolFile;
using recomp::SymbolKind;

// Expects exactly one symbol. On failure it returns a default Symbol, so the caller's checks still
// run and report.
Symbol parse_one(const std::string& line) {
  SymbolFile f;
  std::string error;
  EXPECT_TRUE(f.parse(line, &error)) << line << ": " << error;
  EXPECT_EQ(f.symbols.size(), 1u) << line;
  return f.symbols.empty() ? Symbol{} : f.symbols[0];
}

TEST(Symbols, FullLine) {
  // size:0x1C is hex, so 28. The text before the last colon is kept apart as the section.
  Symbol s = parse_one("main = .text:0x100; // type:function size:0x1C");
  EXPECT_EQ(s.name, "main");
  EXPECT_EQ(s.section, ".text");
  EXPECT_EQ(s.address, 0x100u);
  EXPECT_EQ(s.kind, SymbolKind::Function);
  EXPECT_EQ(s.size, 28u);
  EXPECT_TRUE(s.has_size);
  EXPECT_TRUE(s.scope.empty());
  EXPECT_TRUE(s.attributes.empty());
}

TEST(Symbols, NamesValuesAndAttributes) {
  struct Case {
    const char* line;
    const char* name;
    const char* section;
    uint32_t address;
  };
  // The cases trace these rules. The name and the value are trimmed. The section splits off at the
  // last colon and may be empty. Addresses are decimal unless they start with 0x or 0X, and
  // leading zeros stay decimal (00012 is 12). The first ';' ends the value, and anything after it
  // that is not a comment is ignored.
  const Case cases[] = {
      {"  spaced name  =  0x100  ;", "spaced name", "", 0x100},
      {"a = 0x100;", "a", "", 0x100},
      {"a = sec:tion:0X1aB;", "a", "sec:tion", 0x1AB},  // split at the last colon
      {"a = :12;", "a", "", 12},
      {"a = 0;", "a", "", 0},
      {"a = 00012;", "a", "", 12},
      {"a = 4294967295;", "a", "", 0xFFFFFFFF},
      {"a = 0xFFFFFFFF;", "a", "", 0xFFFFFFFF},
      {"\"quoted = ; name\" = .data:0x8;", "quoted = ; name", ".data", 8},
      {"\"q\" junk = 0x8;", "q", "", 8},  // text between the quote and '=' is ignored
      {"\"\" = 0x8;", "", "", 8},
      {"= 0x8;", "", "", 8},
      {"a = 1; ignored text", "a", "", 1},
      {"a=1;b", "a", "", 1},
      {"a = 1 ; x = 2;", "a", "", 1},
      {"a = 1;\r", "a", "", 1},
  };
  for (const Case& c : cases) {
    Symbol s = parse_one(c.line);
    EXPECT_EQ(s.name, c.name) << c.line;
    EXPECT_EQ(s.section, c.section) << c.line;
    EXPECT_EQ(s.address, c.address) << c.line;
    // With no comment, kind stays None and no size is recorded.
    EXPECT_EQ(s.kind, SymbolKind::None) << c.line;
    EXPECT_FALSE(s.has_size) << c.line;
  }
}

// Traced: a later word wins, so type ends as object, size as 0x10, scope as global and align as 8.
// Words split on spaces and tabs and only at the first colon, which lets note keep "a:b". A word
// with no colon is a key with an empty value. The trailing \r is dropped, and the junk between ';'
// and "//" is ignored. type, size and scope never enter attributes.
TEST(Symbols, AttributeWords) {
  Symbol s = parse_one("x = 0x10; junk // type:weird type:object size:8 scope:local align:4 inline scope:global "
                       "align:8 note:a:b\tsize:0x10\r");
  EXPECT_EQ(s.kind, SymbolKind::Object);
  EXPECT_EQ(s.size, 16u);
  EXPECT_TRUE(s.has_size);
  EXPECT_EQ(s.scope, "global");
  EXPECT_EQ(s.attributes,
            (std::map<std::string, std::string>{{"align", "8"}, {"inline", ""}, {"note", "a:b"}}));

  // No space is needed after "//".
  EXPECT_EQ(parse_one("l = 1; //type:label").kind, SymbolKind::Label);
  // An unknown type value leaves kind at None instead of failing.
  EXPECT_EQ(parse_one("l = 1; // type:weird").kind, SymbolKind::None);
  // An empty comment yields no attributes.
  EXPECT_EQ(parse_one("l = 1; //").attributes.size(), 0u);
  // "//" before the ';' is part of the value, not a comment.
  EXPECT_FALSE(SymbolFile().parse("l = 1 // type:label;", nullptr));
}

// Traced failures: a space after the section's colon spoils the address, and a leading sign is
// refused. Values above 32 bits are refused in decimal and in hex, even when reached through
// leading zeros. A size key needs a valid value. Each failure leaves the list empty.
TEST(Symbols, BadLines) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"\"open name = 1;", "unterminated quoted name"},
      {"name 0x100;", "expected '='"},
      {"\"q\" 0x100;", "expected '='"},
      {"name = 0x100", "expected ';'"},
      {"name = .text: 0x100;", "bad address '.text: 0x100'"},
      {"name = 0x;", "bad address '0x'"},
      {"name = ;", "bad address ''"},
      {"name = .text:;", "bad address '.text:'"},
      {"name = -1;", "bad address '-1'"},
      {"name = +1;", "bad address '+1'"},
      {"name = 4294967296;", "bad address '4294967296'"},
      {"name = 0x100000000;", "bad address '0x100000000'"},
      {"name = 0x0000000100000000;", "bad address '0x0000000100000000'"},
      {"name = 99999999999999999999999;", "bad address '99999999999999999999999'"},
      {"name = 0x1g;", "bad address '0x1g'"},
      {"name = 12a;", "bad address '12a'"},
      {"name = 1; // size:abc", "bad size 'abc'"},
      {"name = 1; // size", "bad size ''"},
      {"name = 1; // size:0x100000000", "bad size '0x100000000'"},
  };
  for (const Case& c : cases) {
    SymbolFile f;
    std::string error;
    EXPECT_FALSE(f.parse(c.line, &error)) << c.line;
    EXPECT_EQ(error, std::string("line 1: ") + c.message) << c.line;
    EXPECT_TRUE(f.symbols.empty());
  }
}

TEST(Symbols, CommentsBlanksAndLineNumbers) {
  SymbolFile f;
  std::string error;
  EXPECT_TRUE(f.parse("\n   \n// a comment\n\t// another\r\n\r\n", &error)) << error;
  EXPECT_TRUE(f.symbols.empty());

  EXPECT_FALSE(f.parse("a = 1;\n// skipped but counted\nb = 2;\n\nc = 3\nd = 4;\n", &error));
  EXPECT_EQ(error, "line 5: expected ';'");
  ASSERT_EQ(f.symbols.size(), 2u);  // the lines before stay appended
  EXPECT_EQ(f.symbols[1].name, "b");

  // Parsing appends.
  EXPECT_TRUE(f.parse("e = 5;", nullptr));
  EXPECT_EQ(f.symbols.size(), 3u);
  // A null error pointer is accepted when no message is wanted.
  EXPECT_FALSE(f.parse("bad", nullptr));  // no error text wanted
}

// A byte order mark at the start is skipped, and \r\n line ends are accepted.
TEST(Symbols, WindowsLineEndsAndByteOrderMark) {
  SymbolFile f;
  std::string error;
  ASSERT_TRUE(f.parse("\xEF\xBB\xBF" "first = 0x10; // type:function size:4\r\nsecond = 0x20;\r\n", &error)) << error;
  ASSERT_EQ(f.symbols.size(), 2u);
  EXPECT_EQ(f.symbols[0].name, "first");
  EXPECT_EQ(f.symbols[0].size, 4u);
  EXPECT_EQ(f.symbols[1].name, "second");
  // A mark on its own before a comment still leaves a comment.
  EXPECT_TRUE(SymbolFile().parse("\xEF\xBB\xBF// only a comment\n", &error)) << error;
}

// The expected text traced: main is written bare, while the names with a space, with '=', starting
// with "//" or empty are quoted. Addresses always take 0x and eight hex digits, with "section:"
// only when a section is set. The comment lists type, size and scope first and then the attributes
// in map order, so align comes before inline. The comment is left out when it would be empty, and
// size appears whenever has_size is set, even for 0.
TEST(Symbols, SerializeText) {
  SymbolFile f;
  Symbol a;
  a.name = "main";
  a.section = ".text";
  a.address = 0x80003100;
  a.kind = SymbolKind::Function;
  a.size = 0x40;
  a.has_size = true;
  Symbol b;
  b.name = "has space";
  b.address = 0x10;
  b.kind = SymbolKind::Label;
  b.scope = "local";
  b.attributes = {{"inline", ""}, {"align", "4"}};
  Symbol c;  // empty name, nothing else
  Symbol d;
  d.name = "x=y";
  d.kind = SymbolKind::Object;
  d.has_size = true;  // a size of 0 that was given
  Symbol e;  // bare, it would read as a comment
  e.name = "//x";
  e.address = 1;
  e.attributes = {{"", ""}};  // bare, a lone space
  f.symbols = {a, b, c, d, e};
  EXPECT_EQ(f.serialize(),
            "main = .text:0x80003100; // type:function size:0x40\n"
            "\"has space\" = 0x00000010; // type:label scope:local align:4 inline\n"
            "\"\" = 0x00000000;\n"
            "\"x=y\" = 0x00000000; // type:object size:0x0\n"
            "\"//x\" = 0x00000001; // :\n");
}

// Compares every field, so a round trip must preserve all of them.
bool same(const Symbol& a, const Symbol& b) {
  return a.name == b.name && a.section == b.section && a.address == b.address && a.kind == b.kind &&
         a.size == b.size && a.has_size == b.has_size && a.scope == b.scope && a.attributes == b.attributes;
}

// 8 names by 4 sections gives 32 symbols. The counter n drives the other fields: kind cycles
// through four values, every third symbol has size n*77, every fifth is global, and odd ones carry
// two attributes. The address n*0x1234567 above 0x80000000 wraps modulo 2^32.
TEST(Symbols, SerializeThenParseGivesTheSameSymbols) {
  SymbolFile f;
  const char* names[] = {"plain", "with space", "semi;colon", "eq=ual", "", "tab\there", "__ct__Q2_3foo3BarFv",
                         "\xE6\x97\xA5\xE6\x9C\xAC"};
  const char* sections[] = {"", ".text", "a:b", ".sdata2"};
  uint32_t n = 0;
  for (const char* name : names)
    for (const char* section : sections) {
      Symbol s;
      s.name = name;
      s.section = section;
      s.address = 0x80000000u + n * 0x1234567u;
      s.kind = SymbolKind(n % 4);
      s.has_size = n % 3 == 0;
      s.size = s.has_size ? n * 77 : 0;
      if (n % 5 == 0) s.scope = "global";
      if (n % 2) s.attributes = {{"align", std::to_string(n)}, {"flag", ""}};
      f.symbols.push_back(s);
      ++n;
    }
  SymbolFile back;
  std::string error;
  ASSERT_TRUE(back.parse(f.serialize(), &error)) << error;
  ASSERT_EQ(back.symbols.size(), f.symbols.size());
  for (size_t i = 0; i < f.symbols.size(); ++i) EXPECT_TRUE(same(f.symbols[i], back.symbols[i])) << i;
}

// The text with its control characters and quotes visible, for messages.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Gives the kind as a number and "none" for a missing size, so a failure message shows every
// field.
std::string described(const Symbol& s) {
  std::string out = "{name '" + shown(s.name) + "', section '" + shown(s.section) + "', address " +
                    std::to_string(s.address) + ", kind " + std::to_string(int(s.kind)) + ", size " +
                    (s.has_size ? std::to_string(s.size) : "none") + ", scope '" + shown(s.scope) + "'";
  for (const auto& [key, value] : s.attributes) out += ", '" + shown(key) + "':'" + shown(value) + "'";
  return out + "}";
}

// Random symbols of every shape that some text reads as, written and read
// back. Left out, since the syntax cannot say them: names with a double
// quote, attribute values with white space, and the keys type, size and
// scope among the other attributes.
TEST(Symbols, WrittenSymbolsReadBackAsThemselves) {
  // Pieces that the grammar treats specially, and some that it does not.
  const std::string pieces[] = {"a", "x",  "0",  "0x1", "_",    "//",   "/",     ":",          ";",
                                "=", "\"", " ",  "\t",  "\r",   "\v",   "\f",    "\n",         "#",
                                "\\", "type", "size", "scope", "\xC3\xBC", std::string(1, '\0')};
  // A fixed seed makes any failure repeat with the same symbols.
  std::mt19937 random(20261216);
  // Returns a value from 0 to most inclusive.
  auto pick = [&](int most) { return int(random() % unsigned(most + 1)); };
  // Up to four pieces, without the characters that `banned` refuses.
  auto text = [&](auto banned) {
    // Up to four pieces are joined and then the banned characters are removed one by one, so the
    // result may be shorter than its pieces or empty.
    std::string t;
    for (int n = pick(4); n > 0; --n) {
      t += pieces[random() % std::size(pieces)];
    }
    std::string kept;
    for (char c : t)
      if (!banned(c)) kept += c;
    return kept;
  };
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  SymbolFile all;
  for (int n = 0; n < 4000; ++n) {
    Symbol s;
    // Newlines are also removed, since a newline would end the line.
    s.name = text([](char c) { return c == '"' || c == '\n'; });
    // A ';' would end the value and a newline the line.
    s.section = text([](char c) { return c == ';' || c == '\n'; });
    while (!s.section.empty() && space(s.section[0])) s.section.erase(0, 1);  // the value is trimmed
    s.address = uint32_t(random());
    // pick(3) reaches all four kinds, 0 to 3.
    s.kind = SymbolKind(pick(3));
    s.has_size = pick(1);
    if (s.has_size) s.size = uint32_t(random());
    // The comment splits on white space, so scope can hold none.
    s.scope = text(space);
    for (int a = pick(3); a > 0; --a) {
      // Keys hold no white space and no colon, because the first colon separates the key from its
      // value.
      std::string key = text([&](char c) { return space(c) || c == ':'; });
      // These keys would be read as the symbol's own fields. Repeated keys simply overwrite each
      // other in the map.
      if (key == "type" || key == "size" || key == "scope") continue;
      s.attributes[key] = text(space);
    }
    SymbolFile one;
    one.symbols = {s};
    const std::string line = one.serialize();
    SymbolFile back;
    std::string error;
    // Each symbol is first written and read alone, so a failure names that one symbol and its
    // line.
    ASSERT_TRUE(back.parse(line, &error)) << shown(line) << ": " << error;
    ASSERT_EQ(back.symbols.size(), 1u) << described(s) << " written as " << shown(line);
    ASSERT_TRUE(same(back.symbols[0], s))
        << described(s) << " written as " << shown(line) << " reads back as " << described(back.symbols[0]);
    all.symbols.push_back(s);
  }
  // Together, one line each.
  SymbolFile back;
  // All 4000 are then read from one text, which checks that each symbol keeps to its own line.
  ASSERT_TRUE(back.parse(all.serialize(), nullptr));
  ASSERT_EQ(back.symbols.size(), all.symbols.size());
  for (size_t i = 0; i < all.symbols.size(); ++i) EXPECT_TRUE(same(all.symbols[i], back.symbols[i])) << i;
}

// Blank lines are valid and cost nothing: the list never holds room for
// them, so a file padded with many of them does not exhaust memory.
TEST(SymbolsFile, BlankLinesTakeNoRoom) {
  testing_support::TempDir dir;
  const std::string path = os::utf8(dir / "symbols.txt");
  // The file holds 2^20 blank lines before and after the second symbol, plus a line of 1024 spaces
  // and lines with only \r or a tab.
  ASSERT_TRUE(testing_support::write_file(
      dir / "symbols.txt", "first = 0x10; // type:function size:4\n" + std::string(1 << 20, '\n') +
                               std::string(1 << 10, ' ') + "\r\n\t\nlast = 0x20;\n" + std::string(1 << 20, '\n')));
  SymbolFile f;
  std::string error;
  ASSERT_TRUE(f.load(path, &error)) << error;
  ASSERT_EQ(f.symbols.size(), 2u);
  EXPECT_EQ(f.symbols[1].name, "last");
  // A small capacity shows that no room was reserved for the blank lines.
  EXPECT_LT(f.symbols.capacity(), 64u);
}

// Past the bound, the reader stops with its message instead of asking for
// ever more memory; blank lines and comments do not count.
TEST(Symbols, AtMostTheBoundOfSymbols) {
  // Each "=1;\n\n" is a symbol with an empty name at address 1 followed by a blank line, 5 bytes
  // in all, so 6 bytes per symbol is enough room.
  std::string text;
  text.reserve(SymbolFile::kMaxSymbols * 6);
  for (size_t i = 0; i < SymbolFile::kMaxSymbols; ++i) text += "=1;\n\n";
  SymbolFile f;
  std::string error;
  ASSERT_TRUE(f.parse(text, &error)) << error;
  ASSERT_EQ(f.symbols.size(), SymbolFile::kMaxSymbols);
  // Only a blank line and a comment, which the full list still accepts.
  EXPECT_TRUE(f.parse("\n// more\n", &error)) << error;
  EXPECT_FALSE(f.parse("\n// more\n=2;\n", &error));
  EXPECT_EQ(error, "line 3: more than " + std::to_string(SymbolFile::kMaxSymbols) + " symbols");
  EXPECT_EQ(f.symbols.size(), SymbolFile::kMaxSymbols);
  EXPECT_EQ(f.symbols.back().address, 1u);
}

TEST(SymbolsFile, LoadAndItsMessages) {
  testing_support::TempDir dir;
  // The folder name is built through os::utf8_path and carries non-ASCII bytes, so load is tried
  // on such a path.
  const auto folder = dir.path() / os::utf8_path("Symbole-\xC3\xBC");
  const std::string good = os::utf8(folder / "symbols.txt");
  const std::string bad = os::utf8(folder / "bad.txt");
  ASSERT_TRUE(testing_support::write_file(folder / "symbols.txt",
                                          "\xEF\xBB\xBFstart = .init:0x80003100; // type:function size:0x20\r\n"
                                          "data = .data:0x80100000; // type:object size:16\r\n"));
  // A stray Ctrl-Z does not end the file early.
  ASSERT_TRUE(testing_support::write_file(folder / "ctrlz.txt", "a = 1;\n// \x1A\nb = 2;\n"));
  ASSERT_TRUE(testing_support::write_file(folder / "bad.txt", "ok = 1;\n\nbad = 2 // size:1\n"));
  SymbolFile f;
  std::string error;
  ASSERT_TRUE(f.load(good, &error)) << error;
  ASSERT_EQ(f.symbols.size(), 2u);
  EXPECT_EQ(f.symbols[0].name, "start");
  EXPECT_EQ(f.symbols[0].section, ".init");
  EXPECT_EQ(f.symbols[1].size, 16u);
  // The size word sets the field and does not appear among the attributes.
  EXPECT_TRUE(f.symbols[1].attributes.empty());

  SymbolFile z;
  // The 0x1A byte sits inside a comment line, and b on the next line is still read.
  ASSERT_TRUE(z.load(os::utf8(folder / "ctrlz.txt"), &error)) << error;
  EXPECT_EQ(z.symbols.size(), 2u);

  EXPECT_FALSE(f.load(bad, &error));
  EXPECT_EQ(error, bad + ": line 3: expected ';'");
  // load appends as parse does: the two good symbols plus "ok", read before the error, make 3.
  EXPECT_EQ(f.symbols.size(), 3u);

  const std::string missing = os::utf8(dir / "missing.txt");
  EXPECT_FALSE(f.load(missing, &error));
  // An unopenable path gives "cannot open " plus the path, with no line number.
  EXPECT_EQ(error, "cannot open " + missing);
}

}  // namespace
