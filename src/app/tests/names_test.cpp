/*
 * Exercises the edited-names reader. to_game_text turns UTF-8 into the game's single-byte text and
 * gathers what it cannot show. parse_edited_names reads a TOML team file into names plus problem
 * messages. check_edited_names adds line-based reports of repeated headers or keys, gaps and
 * placeholder slots on top of that parse. Table-driven cases pin exact messages and their order,
 * and a time-capped mutation run feeds damaged files through the whole path, checking that every
 * kept name stays in the game's ranges and converts again cleanly.
 */
#include "app/names.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Builds one TOML table "[team.N]" with a quoted name "<prefix><index>" for each player from first
// to last inclusive; team_of(4, 0, 1) gives "[team.4]\n0 = \"P0\"\n1 = \"P1\"\n". For a one-digit
// team the header is 9 bytes, which is why cases below cut it off with substr(9).
std::string team_of(int team, int first, int last, const std::string& prefix = "P") {
  std::string t = "[team." + std::to_string(team) + "]\n";
  for (int p = first; p <= last; ++p) t += std::to_string(p) + " = \"" + prefix + std::to_string(p) + "\"\n";
  return t;
}

TEST(GameText, ConvertsShowableAndCollectsTheRest) {
  // ok is the expected return, out is the converted text with every unshowable character dropped,
  // and bad holds those characters as UTF-8, each listed once in first-seen order.
  struct Case {
    std::string in;
    bool ok;
    std::string out;
    std::string bad;
  } cases[] = {
      {"Ronaldo 9", true, "Ronaldo 9", ""},
      {"M\xC3\xBCller", true, "M\xFCller", ""},                       // ü as Latin-1
      {"\xC3\x80\xC3\xBF", true, "\xC0\xFF", ""},                     // both ends of the Latin-1 letters
      {"a\xC3\x97" "b", false, "ab", "\xC3\x97"},                     // multiplication sign
      {"\xC3\xB7", false, "", "\xC3\xB7"},                            // division sign
      {"\xC5\x81" "ukasz", false, "ukasz", "\xC5\x81"},               // Ł
      {"\xE2\x82\xAC" "5", false, "5", "\xE2\x82\xAC"},               // €
      {"\xF0\x9F\x98\x80", false, "", "\xF0\x9F\x98\x80"},            // four bytes
      {"x\"y\\z^`{}|", false, "xyz", "\"\\^`{}|"},
      {"\xC2\xA9", false, "", "\xC2\xA9"},                            // U+00A9 is not a letter
      {"\xC1\x81", true, "A", ""},                                    // overlong A decodes as A
      {"ab\xC3", false, "ab", "\xC3"},                                // cut short at the end
      {"\x80\xFF", false, "", "\x80\xFF"},                            // stray bytes
      {"\t\n", false, "", "\t\n"},
      // Two different bad characters, one of them twice: each listed once, in order.
      {"\xE2\x82\xAC" "a\xC5\x81" "b\xE2\x82\xAC", false, "ab", "\xE2\x82\xAC\xC5\x81"},
      // A lone byte that also occurs inside an earlier sequence is still listed.
      {"\xE2\x82\xAC\x82", false, "", "\xE2\x82\xAC\x82"},
      {"", true, "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start non-empty, so each case proves the stale text is replaced, on success and
    // on failure alike.
    std::string out = "stale", bad = "stale";
    EXPECT_EQ(app::to_game_text(c.in, out, &bad), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(bad, c.bad) << c.in;
  }
  std::string out;
  // A null list of bad characters is accepted, and the return still reports the failure.
  EXPECT_FALSE(app::to_game_text("\xE2\x82\xAC", out, nullptr));
}

TEST(GameText, EveryShowableAsciiCharacterPasses) {
  // These 88 are the ASCII characters the game can show. The loop over all 128 single bytes only
  // counts how many pass, so that count must equal this list's size.
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .'-!?/()&+,:;#@[]_*%$~=<>";
  ASSERT_EQ(all.size(), 88u);
  int shown = 0;
  for (int c = 0; c < 0x80; ++c) {
    std::string out;
    if (app::to_game_text(std::string(1, char(c)), out)) ++shown;
  }
  EXPECT_EQ(shown, 88);
}

TEST(ParseNames, FullTeamOfPlainStrings) {
  // A 14-letter prefix plus at most two digits gives 16 characters, inside the 19-character room,
  // so no problems arise.
  app::EditedNames r = app::parse_edited_names(team_of(5, 0, 28, "Abcdefghijklmn"));
  EXPECT_TRUE(r.problems.empty());
  ASSERT_EQ(r.names.size(), 29u);
  // Keys come in text order: 0, 1, 10, 11, ... 19, 2, 20, ... 9.
  EXPECT_EQ(r.names[2].team, 5);
  EXPECT_EQ(r.names[2].player, 10);
  EXPECT_EQ(r.names[2].name, "Abcdefghijklmn10");
  EXPECT_EQ(r.names[28].player, 9);
}

TEST(ParseNames, EntriesLeftOutWithTheirMessage) {
  // names is how many entries survive, and problems is the exact messages in order. A rejected
  // name keeps the game's own name. A bad shirt or an unknown key is reported while the name is
  // still kept. Out-of-range players are reported in key text order (-1, 29, 3a). A team entry
  // that is a plain string gets the same message as a bad team number. A missing or non-table team
  // key yields nothing and no message. Ten two-byte UTF-8 letters make 20 bytes but only 10 game
  // characters, so they fit.
  struct Case {
    const char* what;
    std::string text;
    size_t names;
    Strings problems;
  } cases[] = {
      {"19 fits, 20 does not", "[team.1]\n0 = \"ABCDEFGHIJKLMNOPQRS\"\n1 = \"ABCDEFGHIJKLMNOPQRST\"\n", 1,
       {"team.1 1 \"ABCDEFGHIJKLMNOPQRST\": 20 characters, the game has room for 19 (the game's name stays)"}},
      {"length counts game bytes, not UTF-8 bytes", "[team.1]\n0 = \"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\"\n", 1, {}},
      {"bad characters", "[team.1]\n2 = \"\xE2\x82\xAC" "uro\"\n", 0,
       {"team.1 2 \"\xE2\x82\xAC" "uro\": characters the game cannot show: \"\xE2\x82\xAC\" (the game's name stays)"}},
      {"empty", "[team.1]\n3 = \"\"\n", 0, {"team.1 3: empty (the game's name stays)"}},
      {"not a string", "[team.1]\n3 = 7\n", 0, {"team.1 3: not a name in quotes"}},
      {"only a shirt", "[team.1]\n3 = { shirt = \"X\" }\n", 0, {"team.1 3: not a name in quotes"}},
      {"extra key kept", "[team.1]\n3 = { name = \"X\", number = 9 }\n", 1,
       {"team.1 3: number is not known (name, shirt)"}},
      {"shirt not a string", "[team.1]\n3 = { name = \"X\", shirt = 1 }\n", 1,
       {"team.1 3: shirt is not a name in quotes"}},
      {"shirt too long", "[team.1]\n3 = { name = \"X\", shirt = \"ABCDEFGHIJKLMNOPQRST\" }\n", 1,
       {"team.1 3 shirt \"ABCDEFGHIJKLMNOPQRST\": 20 characters, the game has room for 19 (the game's name stays)"}},
      {"team 64", "[team.64]\n0 = \"X\"\n", 0, {"team.64: not a team number from 0 to 63"}},
      {"team x", "[team.x]\n0 = \"X\"\n", 0, {"team.x: not a team number from 0 to 63"}},
      {"team +3", "[team.\"+3\"]\n0 = \"X\"\n", 0, {"team.+3: not a team number from 0 to 63"}},
      {"huge team", "[team.99999999999999999999999]\n0 = \"X\"\n", 0,
       {"team.99999999999999999999999: not a team number from 0 to 63"}},
      {"team is a string", "team = { 3 = \"X\" }\n", 0, {"team.3: not a team number from 0 to 63"}},
      {"players 29, -1 and 3a", "[team.2]\n29 = \"X\"\n-1 = \"Y\"\n3a = \"Z\"\n", 0,
       {"team.2 -1: not a player's index from 0 to 28", "team.2 29: not a player's index from 0 to 28",
        "team.2 3a: not a player's index from 0 to 28"}},
      {"leading zeros", "[team.03]\n07 = \"X\"\n", 1, {}},
      {"no team table", "title = \"x\"\n[other]\n1 = \"X\"\n", 0, {}},
      {"team not a table", "team = 5\n", 0, {}},
      {"empty text", "", 0, {}},
  };
  for (const Case& c : cases) {
    app::EditedNames r = app::parse_edited_names(c.text);
    EXPECT_EQ(r.names.size(), c.names) << c.what;
    EXPECT_EQ(r.problems, c.problems) << c.what;
  }
}

TEST(ParseNames, FieldsAndOrder) {
  // Team 10's header comes after team 2's yet is read first, since keys come back in text order.
  // The shirt with an unshowable character is dropped to empty while its name is kept, and the
  // other shirt is converted to Latin-1.
  app::EditedNames r = app::parse_edited_names(
      "[team.2]\n0 = \"Two\"\n[team.10]\n1 = { name = \"Ten\", shirt = \"T\xC3\xA9n\" }\n"
      "4 = { name = \"Kept\", shirt = \"\xE2\x82\xAC\" }\n");
  ASSERT_EQ(r.names.size(), 3u);
  // Keys in text order: 10 before 2.
  EXPECT_EQ(r.names[0].team, 10);
  EXPECT_EQ(r.names[0].name, "Ten");
  EXPECT_EQ(r.names[0].shirt, "T\xE9n");
  EXPECT_EQ(r.names[1].name, "Kept");
  EXPECT_EQ(r.names[1].shirt, "");
  EXPECT_EQ(r.names[2].team, 2);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0], "team.10 4 shirt \"\xE2\x82\xAC\": characters the game cannot show: \"\xE2\x82\xAC\" (the game's name stays)");
}

TEST(ParseNames, SyntaxErrorUsesNoNames) {
  // The bare word on the third line is invalid TOML, so even the valid entries before it are
  // discarded.
  app::EditedNames r = app::parse_edited_names("[team.1]\n0 = \"A\"\n1 = oops\n");
  EXPECT_TRUE(r.names.empty());
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].rfind("line 3: ", 0), 0u) << r.problems[0];
  EXPECT_NE(r.problems[0].find(" (no names used)"), std::string::npos);
  // 16 is the length of " (no names used)", so this pins that text to the very end of the message.
  EXPECT_EQ(r.problems[0].substr(r.problems[0].size() - 16), " (no names used)");
}

// A header that begins with a dot is a syntax error like any other; the TOML
// library must report it, not stop the program.
TEST(ParseNames, HeaderStartingWithADotIsASyntaxError) {
  // The second text has a valid team before the bad header, and still no name from it is used.
  for (const char* text : {"[.1]\n0 = \"A\"\n", "[team.1]\n0 = \"A\"\n[ .x]\n"}) {
    app::EditedNames r = app::parse_edited_names(text);
    EXPECT_TRUE(r.names.empty()) << text;
    ASSERT_EQ(r.problems.size(), 1u) << text;
    EXPECT_NE(r.problems[0].find(" (no names used)"), std::string::npos);
  }
}

// twice, missing and placeholders are the line-based reports. names counts what the TOML parse
// keeps, which is zero whenever the text fails to parse, as with a repeated header.
TEST(CheckNames, RepeatsAndGaps) {
  struct Case {
    const char* what;
    std::string text;
    Strings twice, missing, placeholders;
    size_t names;
  } cases[] = {
      {"complete team", team_of(4, 0, 28), {}, {}, {}, 29},
      {"team.0 with 16 players", team_of(0, 0, 15), {}, {}, {"team.0: 16-28 are empty in the game (placeholders)"}, 16},
      {"team.0 missing one below 16", team_of(0, 1, 28), {}, {"team.0: no name for 0"}, {}, 28},
      {"a gap", team_of(4, 0, 10) + team_of(4, 12, 28).substr(9), {}, {"team.4: no name for 11"}, {}, 28},
      {"ranges", "[team.4]\n3 = \"A\"\n4 = \"B\"\n6 = \"C\"\n", {}, {"team.4: no name for 0-2, 5, 7-28"}, {}, 3},
      {"header twice", team_of(3, 0, 28) + "[team.3]\n", {"line 31: [team.3] again (first on line 1)"}, {}, {}, 0},
      {"spaces in header", "[ team . 5 ]\n" + team_of(5, 0, 28).substr(9), {}, {}, {}, 29},
      {"5 and 05", "[team.6]\n5 = \"A\"\n05 = \"B\"\n", {"line 3: team.6 5 again (first on line 2)"},
       {"team.6: no name for 0-4, 6-28"}, {}, 2},
      {"headers without players", "[team.7]\n[extra]\n# only a comment\n", {}, {"extra: no names at all", "team.7: no names at all"}, {}, 0},
      {"hash inside quotes", "[team.8]\n0 = \"#1 = x\"\n# 1 = \"y\"\n2 = 3 # 3 = 4\n", {},
       {"team.8: no name for 1, 3-28"}, {}, 1},
      {"carriage returns and tabs", "[team.1]\r\n\t0\t= \"A\"\r\n", {}, {"team.1: no name for 1-28"}, {}, 1},
      {"empty text", "", {}, {}, {}, 0},
      // Windows editors start the file with a byte-order mark: the first header is still one.
      {"byte-order mark", "\xEF\xBB\xBF" + team_of(2, 0, 3) + "[team.2]\n",
       {"line 6: [team.2] again (first on line 1)"}, {"team.2: no name for 4-28"}, {}, 0},
      {"byte-order mark, one team", "\xEF\xBB\xBF[team.9]\r\n0 = \"A\"\r\n00 = \"B\"\r\n",
       {"line 3: team.9 0 again (first on line 2)"}, {"team.9: no name for 1-28"}, {}, 2},
      {"byte-order mark, no names", "\xEF\xBB\xBF[extra]\n", {}, {"extra: no names at all"}, {}, 0},
      {"a mark inside is no mark", "\n\xEF\xBB\xBF[team.1]\n0 = \"A\"\n", {}, {}, {}, 0},
  };
  // Team 0 may stop after 16 players, with 16-28 then reported as placeholders, but a gap below 16
  // is missing. Gaps join into ranges like 0-2, 5, 7-28. Keys 5 and 05 are two TOML keys, so both
  // names are kept yet reported as one player twice. Headers with no entries, non-team ones
  // included, are listed in name order. A key with a non-string value, like 2 = 3, still counts as
  // present for the gap report. A mark after the first newline leaves the text unparsable and no
  // header recognised.
  for (const Case& c : cases) {
    app::EditedNamesCheck r = app::check_edited_names(c.text);
    EXPECT_EQ(r.twice, c.twice) << c.what;
    EXPECT_EQ(r.missing, c.missing) << c.what;
    EXPECT_EQ(r.placeholders, c.placeholders) << c.what;
    EXPECT_EQ(r.names.names.size(), c.names) << c.what;
  }
  // A header given twice is a TOML error too: only the syntax message.
  app::EditedNamesCheck twice = app::check_edited_names(team_of(3, 0, 1) + "[team.3]\n");
  ASSERT_EQ(twice.names.problems.size(), 1u);
  EXPECT_NE(twice.names.problems[0].find(" (no names used)"), std::string::npos);
  // Empty text is valid TOML and gives no problem at all.
  EXPECT_TRUE(app::check_edited_names("").names.problems.empty());
}

// Hand-edited files: random mutations of realistic files never crash, never
// read past the text, and only ever yield names the game can hold.
TEST(NamesFuzz, MutationsGiveOnlyInRangeResults) {
  // Seeds mix comments, inline tables, literal and quoted keys, a dotted key, a bare [team] table
  // and non-ASCII bytes, so mutations start close to real hand edits.
  const std::vector<std::string> seeds = {
      "# Edited names\n[team.0]\n0 = \"Alpha\"\n1 = { name = \"M\xC3\xBCller\", shirt = \"MULLER\" }\n15 = \"Z\"\n",
      "[team.12]\n3 = \"O'Neil\"\n4 = { name = \"#4\", shirt = \"\" }\n[team.63]\n28 = \"End\"\n",
      "[team]\n[team.1]\n0=\"a\"\n[ team.1 ]\n05 = 'lit'\n",
      "team.2.0 = \"dotted\"\n[team.9]\n\"1\" = \"\xE2\x82\xAC\"\n2 = { name = \"x\", extra = [1,2] }\n",
  };
  // Mutation alphabet: TOML punctuation, digits, letters of the known keys, a backslash,
  // multi-byte UTF-8 and stray high bytes.
  const std::string alphabet = "[]{}=\"'#.,\n\r\t -0123456789team.nameshirt\\\xC3\xBC\xE2\x82\xAC\x80\xFF";
  // A fixed seed means every run walks the same sequence of texts, so a failure can be repeated.
  std::mt19937 rng(12345);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string fixed;
  // Stops after 20000 rounds or 10 seconds, whichever comes first.
  for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < deadline; ++round) {
    std::string text = seeds[rng() % seeds.size()];
    // Between 1 and 6 edits per round, each at a position from 0 to the text's size inclusive, so
    // inserts can also append.
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      switch (rng() % 4) {
        case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        // Deletes 1 to 3 bytes; std::string::erase stops at the end of the text.
        case 1: if (at < text.size()) text.erase(at, 1 + rng() % 3); break;
        // Overwrites one byte with any value, including 0 and bytes that are invalid as UTF-8.
        case 2: if (at < text.size()) text[at] = char(rng() % 256); break;
        // Inserts the first 0 to 19 bytes of a seed, splicing in partial headers and entries.
        default: text.insert(at, seeds[rng() % seeds.size()].substr(0, rng() % 20)); break;
      }
    }
    // An unterminated copy makes the sanitizer catch any read past the end.
    std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    app::EditedNamesCheck r = app::check_edited_names(view);
    // Every kept name must fit the game: team 0-63, player 0-28, a name of 1-19 bytes and a shirt
    // of up to 19 bytes, which may be empty.
    for (const app::EditedName& n : r.names.names) {
      ASSERT_GE(n.team, 0);
      ASSERT_LE(n.team, 63);
      ASSERT_GE(n.player, 0);
      ASSERT_LE(n.player, 28);
      ASSERT_GE(n.name.size(), 1u);
      ASSERT_LE(n.name.size(), 19u);
      ASSERT_LE(n.shirt.size(), 19u);
      // What the game receives is already its own text: converting it again
      // from Latin-1 bytes must not find anything unshowable.
      for (unsigned char c : n.name + n.shirt) {
        // Re-encodes the Latin-1 byte as UTF-8: a byte below 0x80 stays unchanged, and any other
        // becomes two bytes; 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
        std::string utf8 = c < 0x80 ? std::string(1, char(c)) : std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        // fixed is reused across calls, since only the return matters here.
        ASSERT_TRUE(app::to_game_text(utf8, fixed)) << int(c);
      }
    }
    // No problem message may be empty, whatever the damage.
    for (const std::string& m : r.names.problems) ASSERT_FALSE(m.empty());
  }
}

}  // namespace
