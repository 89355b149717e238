#include "os/toml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os::kTomlDepthLimit;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A header of `parts` parts: [a.a.a]
std::string header(size_t parts) { return "[a" + repeat(".a", parts - 1) + "]\n"; }
// A dotted key of `parts` parts set to 1.
std::string dotted(size_t parts) { return "k" + repeat(".k", parts - 1) + " = 1\n"; }
// `brackets` inline arrays around 1.
std::string arrays(size_t brackets) { return repeat("[", brackets) + "1" + repeat("]", brackets); }
// `depth` levels of inline tables under the key x: each table and its key t
// count one level each, an array makes up an odd one.
std::string tables(size_t depth) {
  std::string s = (depth - 1) % 2 ? "[1]" : "1";
  for (size_t i = 0; i < (depth - 1) / 2; ++i) s = "{t = " + s + "}";
  return "x = " + s + "\n";
}

struct Shape {
  const char* what;
  std::string (*at)(size_t depth);  // a document that nests exactly `depth` levels
  size_t lines_before_excess = 0;    // lines of the document before the level that passes the limit
};

const std::vector<Shape> kShapes = {
    {"header", [](size_t d) { return header(d); }},
    {"array-of-tables header", [](size_t d) { return "[[a" + repeat(".a", d - 1) + "]]\n"; }},
    {"dotted key", [](size_t d) { return dotted(d); }},
    {"quoted key parts", [](size_t d) { return "'a'" + repeat(".\"b\"", d - 1) + " = 1\n"; }},
    {"inline arrays", [](size_t d) { return "x = " + arrays(d - 1) + "\n"; }},
    {"inline tables", [](size_t d) { return tables(d); }},
    {"header, key and brackets", [](size_t d) { return header(40) + "k" + repeat(".k", 39) + " = " + arrays(d - 80) + "\n"; }, 1},
    {"tables in arrays", [](size_t d) {
       std::string s = "1";
       size_t n = 1;  // the key
       for (; n + 3 <= d; n += 3) s = "[{t = " + s + "}]";
       return "x = " + repeat("[", d - n) + s + repeat("]", d - n) + "\n";
     }},
    {"dotted keys in inline tables", [](size_t d) {
       std::string s = "1";
       size_t n = 1;
       for (; n + 4 <= d; n += 4) s = "{a.b.c = " + s + "}";
       return "x = " + repeat("[", d - n) + s + repeat("]", d - n) + "\n";
     }},
    {"arrays over lines with comments", [](size_t d) {
       return "x = " + repeat("[ # [\n", d - 1) + "1" + repeat("\n]", d - 1) + "\n";
     },
     kTomlDepthLimit - 1},
};

TEST(ParseToml, EveryShapeParsesAtTheLimitAndFailsOneLevelDeeper) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    toml::parse_result ok = os::parse_toml(shape.at(kTomlDepthLimit));
    EXPECT_TRUE(ok) << ok.error().description();
    toml::parse_result bad = os::parse_toml("# first\n\n" + shape.at(kTomlDepthLimit + 1));
    ASSERT_FALSE(bad);
    EXPECT_EQ(std::string(bad.error().description()), "nested deeper than 128 levels");
    EXPECT_EQ(bad.error().source().begin.line, 3 + shape.lines_before_excess);
  }
  // One level more than the limit, exactly.
  EXPECT_FALSE(os::parse_toml(header(kTomlDepthLimit + 1)));
  EXPECT_FALSE(os::parse_toml(dotted(kTomlDepthLimit + 1)));
  EXPECT_FALSE(os::parse_toml("x = " + arrays(kTomlDepthLimit) + "\n"));
  EXPECT_TRUE(os::parse_toml("x = " + arrays(kTomlDepthLimit - 1) + "\n"));
}

TEST(ParseToml, TheErrorPointsAtThePartThatPassesTheLimit) {
  // "[" stands in column 3 and the n-th dot in column 3 + 2n, where part n + 1 begins.
  toml::parse_result r = os::parse_toml("a = 1\n  " + header(kTomlDepthLimit + 5), "user/x.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().source().begin.line, 2u);
  EXPECT_EQ(r.error().source().begin.column, 3u + 2 * kTomlDepthLimit);
  ASSERT_TRUE(r.error().source().path);
  EXPECT_EQ(*r.error().source().path, "user/x.toml");
  // Columns count characters, as the parser's do.
  r = os::parse_toml("\xC3\xA9 = 'x'\n\"\xC3\xA9\" = " + arrays(kTomlDepthLimit));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().source().begin.line, 2u);
  EXPECT_EQ(r.error().source().begin.column, 6u + kTomlDepthLimit);
}

TEST(ParseToml, DotsAndBracketsInStringsAndCommentsDoNotCount) {
  const std::string many_dots = repeat("a.", 300), many_brackets = repeat("[{", 300);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"quoted header part", "[\"" + many_dots + "\".'" + many_dots + "']\nx = 1\n"},
      {"quoted key", "\"" + many_dots + "\" = 1\n'." + many_dots + "' = 2\n"},
      {"basic string", "x = \"" + many_brackets + "\\\"" + many_brackets + "\"\n"},
      {"literal string", "x = '" + many_brackets + "'\n"},
      {"multi-line basic", "x = \"\"\"\n" + many_brackets + "\n\\\"\"\"" + many_brackets + "\n\"\"\"\n"},
      {"multi-line literal", "x = '''\n" + many_brackets + "\n\"\"\"''" + many_brackets + "'''\n"},
      {"comment", "# " + many_brackets + "\nx = 1 # " + many_brackets + "\n[t] # " + many_dots + "\n"},
      {"numbers and dates", "x = [" + repeat("1.5, 2e3, 1979-05-27T07:32:00.999Z, ", 300) + "0.5]\n"},
      {"siblings", "x = [" + repeat("[[1], {a.b.c = [2]}], ", 300) + "[]]\n" + repeat("[[s.t.u]]\nv.w = [[1]]\n", 300)},
      {"byte-order mark", "\xEF\xBB\xBFx = 1\n"},
      {"CRLF", "[a.b]\r\nx.y = [[1]]\r\n"},
  };
  for (const auto& [what, text] : cases) {
    toml::parse_result r = os::parse_toml(text);
    EXPECT_TRUE(r) << what << ": " << r.error().description();
  }
}

TEST(ParseToml, StringEndsAreFoundAsTheParserFindsThem) {
  // Were any of these strings read as running on, what follows would be
  // hidden from the count, and the deep arrays would reach the parser.
  const std::string deep = arrays(kTomlDepthLimit + 1);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"literal string ending in a backslash", "x = ['C:\\', " + deep + "]\n"},
      {"escaped quote", "x = [\"a\\\"\", " + deep + "]\n"},
      {"escaped backslash", "x = [\"a\\\\\", " + deep + "]\n"},
      {"quotes before the end of a multi-line string", "x = [\"\"\"a\"\"\"\"\", " + deep + "]\n"},
      {"one quote before the end", "x = ['''a'''', " + deep + "]\n"},
      {"empty strings", "x = [\"\", '', " + deep + "]\n"},
      {"a quoted key", "\"k\".'l' = " + deep + "\n"},
      {"a header after a byte-order mark", "\xEF\xBB\xBF" + header(100) + dotted(100)},
      {"after a header's comment", "[t] # \"\"\"\n" + dotted(kTomlDepthLimit + 1)},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(os::parse_toml(text)) << what;
  // Each without its deep part is well-formed.
  EXPECT_TRUE(os::parse_toml("x = ['C:\\', \"a\\\"\", \"a\\\\\", \"\"\"a\"\"\"\"\", '''a'''', \"\", '']\n"));
}

TEST(ParseToml, HostileDepthsNeverReachTheParser) {
  // Each would run the stack out in the parser (or when its tree is freed).
  const size_t n = 300000;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"header", header(n)},
      {"array-of-tables header", "[[a" + repeat(".a", n) + "]]\n"},
      {"dotted key", dotted(n)},
      {"inline arrays", "x = " + arrays(n) + "\n"},
      {"inline tables", "x = " + repeat("{t = ", n) + "1" + repeat("}", n) + "\n"},
      {"unclosed", "x = " + repeat("[{a.", n)},
      {"mixed", header(100) + "k" + repeat(".k", n) + " = " + arrays(n) + "\n"},
  };
  for (const auto& [what, text] : cases) {
    toml::parse_result r = os::parse_toml(text);
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(std::string(r.error().description()), "nested deeper than 128 levels") << what;
  }
  // The deepest tree the count allows: every header part an array of tables.
  std::string chain;
  for (size_t d = 1; d <= kTomlDepthLimit; ++d) chain += "[[a" + repeat(".a", d - 1) + "]]\n";
  toml::parse_result r = os::parse_toml(chain);
  EXPECT_TRUE(r) << r.error().description();
}

TEST(ParseToml, WellFormedDocumentsParseAsTheLibraryParsesThem) {
  const std::string text = "# c\n[a.b]\nx = { y.z = [1, \"two\"] }\n[[t]]\nv = 1979-05-27\n";
  toml::parse_result ours = os::parse_toml(text, "f.toml"), theirs = toml::parse(text, std::string_view("f.toml"));
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(ours.table(), theirs.table());
  EXPECT_EQ(ours["a"]["b"]["x"]["y"]["z"][1].value_or(std::string()), "two");
  // A syntax error is the library's own, with its position.
  ours = os::parse_toml("a = 1\nb = = 2\n", "f.toml");
  ASSERT_FALSE(ours);
  EXPECT_EQ(ours.error().source().begin.line, 2u);
  EXPECT_EQ(*ours.error().source().path, "f.toml");
}

}  // namespace
