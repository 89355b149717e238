/*
 * Turns launcher state into the texts its pages show, apart from any drawing. Every function reads
 * only its arguments and returns either a new value or a string literal, so a page can call it on
 * every frame.
 */
#include "launcher/page_texts.h"

#include <algorithm>

namespace kickwell {

int step_page(int page, int step, bool game_ok) {
  // Adding 7 keeps the sum non-negative for step -1, so % yields 0 to 6: page 0 with step -1 gives
  // 6, and page 6 with step +1 gives 0.
  page = (page + step + 7) % 7;
  if (!game_ok)
    while (page != 0 && page != 6) page = (page + step + 7) % 7;
  return page;
}

NamesSummary names_summary(const app::EditedNamesCheck& check) {
  const std::string n = std::to_string(check.names.names.size());
  // Checked first, so a file with problems or repeated keys shows as an error even when it also
  // has missing players or no usable names, in which case the text reads "0 names read".
  if (!check.names.problems.empty() || !check.twice.empty())
    return {n + " names read. Some are left out, see below: fix them in the file.", true};
  // An empty file without problems is not an error: the game simply keeps its own names.
  if (check.names.names.empty()) return {"No names in the file yet: the game keeps all its own names.", false};
  if (!check.missing.empty())
    return {n + " names read, all usable. Some players have no name in the file: the game keeps its own for them.",
            false};
  return {n + " names read: everything is fine.", false};
}

std::vector<std::string> list_lines(const std::vector<std::string>& items) {
  // Copies at most the first 12 items. 15 items give 12 lines plus "... and 3 more"; exactly 12
  // give 12 lines and no tail.
  std::vector<std::string> out(items.begin(), items.begin() + std::ptrdiff_t(std::min<size_t>(items.size(), 12)));
  if (items.size() >= 13) out.push_back("... and " + std::to_string(items.size() - 12) + " more");
  return out;
}

std::string update_status(UpdateCheck::State state, const std::string& latest, const std::string& problem) {
  switch (state) {
    case UpdateCheck::checking: return "checking...";
    case UpdateCheck::up_to_date: return "this is the newest (" + latest + ")";
    case UpdateCheck::update_available: return latest + " is available";
    case UpdateCheck::failed: return "could not check: " + problem;
    // Any other state, such as one before a check has started, falls back to this text.
    default: return "not checked";
  }
}

// The four texts cover the four combinations of the two companion discs. rev_a is tested first, so
// each later branch holds only when the earlier ones did not match.
const char* build_gives(bool rev_a, bool gr2002) {
  if (!rev_a && gr2002)
    return "The announcer calls all 15 new countries by name (10 from Goalrush 2002, Austria and Egypt from this "
           "game's disc, Hungary, Wales and Kuwait made of its words), and the league gets Goalrush 2002's "
           "background. Missing: Rev A's own calls, its original panels, flags and kit icons, and Music of 2005.";
  if (!rev_a)
    return "The game with all 15 new countries. The announcer calls 5 of them by name (Austria and Egypt from this "
           "game's disc, Hungary, Wales and Kuwait made of its words), the other 10 without their name. Missing: the "
           "optional discs' calls, Rev A's original panels, flags and kit icons, Music of 2005 and the league "
           "background. Everything plays the same.";
  if (gr2002)
    return "Everything: the announcer calls all 15 new countries by name (9 with Rev A's own calls, Bolivia, Liberia, "
           "Tahiti and Thailand from Goalrush 2002, Austria and Egypt from this game's disc), the original panels, "
           "flags and kit icons of 11 countries, Music of 2005 and Goalrush 2002's league background.";
  return "The announcer calls 11 of the 15 new countries by name (9 with Rev A's own calls, Austria and Egypt from "
         "this game's disc), the original panels, flags and kit icons of 11 countries, and Music of 2005. Missing: the "
         "calls of Bolivia, Liberia, Tahiti and Thailand and the league background (Goalrush 2002).";
}

std::vector<std::string> last_lines(const std::vector<std::string>& lines) {
  const size_t from = lines.size() > 6 ? lines.size() - 6 : 0;
  return std::vector<std::string>(lines.begin() + std::ptrdiff_t(from), lines.end());
}

}  // namespace kickwell
