// The launcher pages' texts that depend on state, apart from the drawing.
#pragma once

#include <string>
#include <vector>

#include "app/names.h"
#include "launcher/update_check.h"

namespace kickwell {

// The page that a page key leads to from page (0 to 6) with step +1 or -1.
// Without an opened package only Play (0) and Info (6) can be reached.
int step_page(int page, int step, bool game_ok);

// The Names page's summary of a check and whether it shows as an error.
struct NamesSummary {
  std::string text;
  bool error = false;
};
NamesSummary names_summary(const app::EditedNamesCheck& check);

// What a list shows: at most 12 items, then "... and N more".
std::vector<std::string> list_lines(const std::vector<std::string>& items);

// The Info page's "Newest version" value.
std::string update_status(UpdateCheck::State state, const std::string& latest, const std::string& problem);

// What a build gives with the companion discs found beside the image.
const char* build_gives(bool rev_a, bool gr2002);

// The last six lines (all of them when fewer).
std::vector<std::string> last_lines(const std::vector<std::string>& lines);

}  // namespace kickwell
