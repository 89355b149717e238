// The embedded fonts are subsets: every character of every text the program
// can draw must be in both of them. The texts are the string literals of the
// drawing components' sources and the shipped names file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/menu_fonts.h"
#include "app/theme.h"
#include "imgui.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"

namespace fs = std::filesystem;
using testing_support::UiHarness;

namespace {

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = n <= 0 ? c : c & (0x3Fu >> n);
    bool ok = n >= 0 && i + size_t(n) < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      const unsigned char d = s[i + size_t(k)];
      ok = (d & 0xC0) == 0x80;
      cp = cp << 6 | (d & 0x3Fu);
    }
    out.push_back(ok ? cp : 0xFFFD);
    i += ok ? size_t(n) + 1 : 1;
  }
  return out;
}

// The string literals of a C++ source, escapes resolved, comments and
// character literals skipped.
std::vector<std::string> string_literals(const std::string& src) {
  std::vector<std::string> out;
  size_t i = 0;
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) - 'a' + 10; };
  while (i < src.size()) {
    char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '\'') {
      // A digit separator (1'000) or a character literal.
      if (i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1]))) {
        ++i;
        continue;
      }
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
    } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
               (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '8')) {
      size_t open = src.find('(', i + 2);
      std::string delim = ")" + src.substr(i + 2, open - i - 2) + "\"";
      size_t close = src.find(delim, open);
      out.push_back(src.substr(open + 1, close - open - 1));
      i = close + delim.size();
    } else if (c == '"') {
      std::string s;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] != '\\') {
          s += src[i];
          continue;
        }
        char e = src[++i];
        switch (e) {
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case 'r': s += '\r'; break;
          case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            int v = 0, k = 0;
            while (k < 3 && i < src.size() && src[i] >= '0' && src[i] <= '7') v = v * 8 + (src[i++] - '0'), ++k;
            --i;
            s += char(v);
            break;
          }
          case 'x': {
            int v = 0;
            while (i + 1 < src.size() && std::isxdigit(static_cast<unsigned char>(src[i + 1]))) v = v * 16 + hex(src[++i]);
            s += char(v);
            break;
          }
          default: s += e; break;
        }
      }
      ++i;
      out.push_back(s);
    } else {
      ++i;
    }
  }
  return out;
}

struct Text {
  std::string where;
  std::string text;
};

std::vector<Text> program_texts() {
  std::vector<Text> out;
  const fs::path src = testing_support::source_dir() / "src";
  for (const char* comp : {"app", "launcher", "input"}) {
    if (!fs::exists(src / comp)) continue;
    for (const auto& e : fs::recursive_directory_iterator(src / comp)) {
      const fs::path& p = e.path();
      if (p.string().find("tests") != std::string::npos) continue;
      if (p.extension() != ".cpp" && p.extension() != ".h") continue;
      for (std::string& s : string_literals(testing_support::read_file(p)))
        out.push_back({p.filename().string(), std::move(s)});
    }
  }
  // Player names are drawn by the game's screens; the shipped file's strings.
  const fs::path names = testing_support::source_dir() / "kit" / "package" / "names_do2006.toml";
  std::string body;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::string all = testing_support::read_file(names), cur;
         for (char ch : all) {
           if (ch == '\n') {
             lines.push_back(cur);
             cur.clear();
           } else {
             cur += ch;
           }
         }
         return lines;
       }()) {
    if (!line.empty() && line[0] == '#') continue;
    body += line + "\n";
  }
  for (std::string& s : string_literals(body)) out.push_back({"names_do2006.toml", std::move(s)});
  return out;
}

TEST(Fonts, ParserReadsLiteralsAsTheCompilerDoes) {
  auto lits = string_literals(
      "// \"not this\"\n/* \"nor this\" */ f(\"a\\\"b\", 'x', '\"', 1'000, \"\\xC3\\x97\", u8\"\xC2\xB7\", "
      "R\"(raw \"q\")\", \"\\101\\n\");");
  ASSERT_EQ(lits.size(), 5u);
  EXPECT_EQ(lits[0], "a\"b");
  EXPECT_EQ(lits[1], "\xC3\x97");
  EXPECT_EQ(lits[2], "\xC2\xB7");
  EXPECT_EQ(lits[3], "raw \"q\"");
  EXPECT_EQ(lits[4], "A\n");
  EXPECT_EQ(code_points("\xC3\x97\xE2\x86\x92" "a"), (std::vector<uint32_t>{0xD7, 0x2192, 'a'}));
  EXPECT_EQ(code_points("\xE2\x86"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));
}

TEST(Fonts, BothSubsetsHoldEveryCharacterTheProgramDraws) {
  UiHarness ui;
  ImFont* fonts[2] = {app::theme::font(app::theme::Weight::Regular), app::theme::font(app::theme::Weight::Bold)};
  ASSERT_NE(fonts[0], nullptr);
  ASSERT_NE(fonts[1], nullptr);
  ui.set_ui([] {});
  ui.step();

  std::vector<Text> texts = program_texts();
  ASSERT_GT(texts.size(), 50u);
  // Characters the menu draws beyond plain ASCII, also before their pages exist.
  texts.push_back({"menu marks", "\xC3\x97 \xC2\xB7 \xE2\x86\x90 \xE2\x86\x91 \xE2\x86\x92 \xE2\x86\x93 \xE2\x80\xA6 "
                                 "\xE2\x80\x94 \xE2\x80\x93 \xE2\x80\x9C\xE2\x80\x9D \xE2\x80\x98\xE2\x80\x99 \xE2\x88\x92"});
  std::set<std::pair<uint32_t, std::string>> missing;
  for (const Text& t : texts)
    for (uint32_t cp : code_points(t.text)) {
      if (cp < 0x20 || cp == 0x7F) continue;
      for (ImFont* f : fonts)
        if (cp > 0xFFFF || !f->IsGlyphInFont(ImWchar(cp))) missing.insert({cp, t.where});
    }
  for (const auto& [cp, where] : missing) ADD_FAILURE() << "U+" << std::hex << cp << " (" << where << ")";
  // The check can fail: the Japanese glyphs of the full fonts are gone.
  for (ImFont* f : fonts) EXPECT_FALSE(f->IsGlyphInFont(ImWchar(0x3042)));
  // The full printable ASCII and Latin-1 ranges are in, whatever the texts say today.
  for (uint32_t cp = 0x20; cp < 0x17F; ++cp) {
    if (cp >= 0x7F && cp < 0xA0) continue;
    for (ImFont* f : fonts) EXPECT_TRUE(f->IsGlyphInFont(ImWchar(cp))) << std::hex << cp;
  }
}

TEST(Fonts, SubsetsAreSmallAndDistinct) {
  // Near 70-80 KB each with Latin only; the full fonts are over 3 MB.
  EXPECT_GT(app::theme::kMenuFontRegular_size, 30000u);
  EXPECT_LT(app::theme::kMenuFontRegular_size, 300000u);
  EXPECT_GT(app::theme::kMenuFontExtraBold_size, 30000u);
  EXPECT_LT(app::theme::kMenuFontExtraBold_size, 300000u);
  EXPECT_NE(app::theme::kMenuFontRegular_size, app::theme::kMenuFontExtraBold_size);
  // TrueType files: the version tag 0x00010000.
  for (const unsigned char* f : {app::theme::kMenuFontRegular, app::theme::kMenuFontExtraBold}) {
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(f[3], 0);
  }
}

}  // namespace
