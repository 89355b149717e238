// The launcher pages' state-dependent texts and the page keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/file_url.h"
#include "launcher/page_texts.h"

namespace {

using kickwell::step_page;

// step_page wraps around the seven pages 0 to 6. Without a package only Play (0) and Info (6)
// remain, so a step either way from one lands on the other: 0 + 1 gives 6 and 6 + 1 gives 0.
TEST(PageKeys, WrapAndSkipPagesOfAMissingPackage) {
  struct Case {
    int page, step;
    bool game_ok;
    int want;
  };
  const Case cases[] = {
      {6, +1, true, 0}, {0, -1, true, 6}, {2, +1, true, 3}, {3, -1, true, 2},
      // Without a package only Play and Info exist.
      {0, +1, false, 6}, {6, +1, false, 0}, {0, -1, false, 6}, {6, -1, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(step_page(c.page, c.step, c.game_ok), c.want) << c.page << " " << c.step << " " << c.game_ok;
}

// Builds a names check with the given counts of read names, problems, keys given twice and players
// with no name. The entries are placeholders, so only the counts drive the summary.
app::EditedNamesCheck check_with(int names, int problems, int twice, int missing) {
  app::EditedNamesCheck c;
  for (int i = 0; i < names; ++i) c.names.names.push_back({0, i, "N", ""});
  for (int i = 0; i < problems; ++i) c.names.problems.push_back("p");
  for (int i = 0; i < twice; ++i) c.twice.push_back("t");
  for (int i = 0; i < missing; ++i) c.missing.push_back("m");
  return c;
}

// The cases fix the order of the tests. Problems or repeated keys come first and are an error even
// when names are also missing, as in (3, 1, 0, 1). Zero names comes next, then missing names, then
// all fine.
TEST(NamesSummary, OrderOfTheConditions) {
  struct Case {
    app::EditedNamesCheck check;
    std::string text;
    bool error;
  };
  const Case cases[] = {
      {check_with(3, 1, 0, 1), "3 names read. Some are left out, see below: fix them in the file.", true},
      // Keys given twice alone still count as left out.
      {check_with(2, 0, 1, 0), "2 names read. Some are left out, see below: fix them in the file.", true},
      {check_with(0, 0, 0, 5), "No names in the file yet: the game keeps all its own names.", false},
      {check_with(4, 0, 0, 2),
       "4 names read, all usable. Some players have no name in the file: the game keeps its own for them.", false},
      {check_with(12, 0, 0, 0), "12 names read: everything is fine.", false},
  };
  for (const Case& c : cases) {
    const kickwell::NamesSummary s = kickwell::names_summary(c.check);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.error, c.error) << c.text;
  }
}

// list_lines shows at most twelve items. Thirteen items give the first twelve and one counting
// line, "... and 1 more", 13 lines in all.
TEST(NamesList, TwelveItemsThenTheRestCounted) {
  std::vector<std::string> items;
  for (int i = 0; i < 12; ++i) items.push_back("item " + std::to_string(i));
  EXPECT_EQ(kickwell::list_lines(items), items);
  items.push_back("item 12");
  const std::vector<std::string> shown = kickwell::list_lines(items);
  ASSERT_EQ(shown.size(), 13u);
  EXPECT_EQ(shown[11], "item 11");
  EXPECT_EQ(shown[12], "... and 1 more");
  EXPECT_TRUE(kickwell::list_lines({}).empty());
}

// last_lines keeps at most the final six lines. With eight lines, "1" and "2" are dropped.
TEST(BuildLines, OnlyTheLastSix) {
  EXPECT_TRUE(kickwell::last_lines({}).empty());
  EXPECT_EQ(kickwell::last_lines({"a", "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(kickwell::last_lines({"1", "2", "3", "4", "5", "6", "7", "8"}),
            (std::vector<std::string>{"3", "4", "5", "6", "7", "8"}));
}

// The version text shows only in the up-to-date and update-available states, and the reason only
// in the failed state.
TEST(UpdateStatus, EveryState) {
  using U = kickwell::UpdateCheck;
  EXPECT_EQ(kickwell::update_status(U::not_checked, "", ""), "not checked");
  EXPECT_EQ(kickwell::update_status(U::checking, "", ""), "checking...");
  EXPECT_EQ(kickwell::update_status(U::up_to_date, "1.1", ""), "this is the newest (1.1)");
  EXPECT_EQ(kickwell::update_status(U::update_available, "1.2", ""), "1.2 is available");
  EXPECT_EQ(kickwell::update_status(U::failed, "", "no answer"), "could not check: no answer");
}

// build_gives takes two flags, one for each companion disc, and each of the four combinations
// opens with its own sentence.
TEST(BuildGives, OneSentencePerCompanionDiscs) {
  const std::string none = kickwell::build_gives(false, false), both = kickwell::build_gives(true, true);
  EXPECT_EQ(none.rfind("The game with all 15 new countries.", 0), 0u);
  EXPECT_EQ(both.rfind("Everything: ", 0), 0u);
  EXPECT_EQ(std::string(kickwell::build_gives(false, true)).rfind("The announcer calls all 15", 0), 0u);
  EXPECT_EQ(std::string(kickwell::build_gives(true, false)).rfind("The announcer calls 11 of the 15", 0), 0u);
}

// Unreserved characters and slashes stay as they are. Every other byte is percent-encoded, so ü,
// which is two bytes in UTF-8, becomes %C3%BC.
TEST(FileUrl, PercentEncodedAbsolutePath) {
  EXPECT_EQ(kickwell::percent_encode_path("/home/a b/ü#%?.txt"), "/home/a%20b/%C3%BC%23%25%3F.txt");
  EXPECT_EQ(kickwell::percent_encode_path("AZaz09-._~/"), "AZaz09-._~/");
#ifndef _WIN32
  EXPECT_EQ(kickwell::file_url("/tmp/kick well/user"), "file:///tmp/kick%20well/user");
  // A relative path is made absolute: a file URL has no relative form.
  const std::string rel = kickwell::file_url("user");
  EXPECT_EQ(rel.rfind("file:///", 0), 0u);
  EXPECT_EQ(rel.substr(rel.size() - 5), "/user");
#else
  EXPECT_EQ(kickwell::file_url("C:\\Games\\Kickwell\\user"), "file:///C:\\Games\\Kickwell\\user");
#endif
}

}  // namespace
