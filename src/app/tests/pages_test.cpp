/*
 * Checks the pure helpers behind the settings pages. Each choice row maps a stored setting to the
 * entry it shows, and maps a picked entry back to the value it stores. Sliders convert to stored
 * integers, and controls_folder turns a controls file path into its existing absolute folder. The
 * two directions of each row are tested separately, so each case can pair an odd stored value with
 * an unrelated pick.
 */
#include "app/pages.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "os/text.h"
#include "testing/testing.h"

namespace app::pages {
namespace {

// One row case: stored goes through the row's _index function and must give shown; chosen goes
// through its _value function and must give stored_after, independently of the first pair.
struct Mapping {
  const char* row;
  int stored;         // the setting as stored
  int shown;          // the entry the row shows for it
  int chosen;         // an entry the user picks
  int stored_after;   // what that stores
};

TEST(PageValues, ChoiceRowsShowTheNearestEntryAndStoreTheTableValue) {
  const Mapping cases[] = {
      {"time limits", 1, 0, 1, 0},  // original shows Original; Off stores 0
      {"time limits", 0, 1, 0, 1},
      {"time limits", 7, 1, 0, 1},  // anything but 1 counts as off
      {"com level", -1, 0, 0, -1},  // Auto stores -1
      {"com level", -5, 0, 3, 2},
      {"com level", 4, 5, 1, 0},
      {"com level", 7, 5, 5, 4},
      {"com level", 0, 1, 2, 1},
      {"anisotropy", 1, 0, 0, 1},
      {"anisotropy", 0, 0, 4, 16},
      {"anisotropy", 3, 1, 3, 8},  // 3 shows 2x; 8x stores 8
      {"anisotropy", 15, 3, 2, 4},
      {"anisotropy", 64, 4, 1, 2},
      {"match length", 120, 0, 1, 150},  // an odd value shows Original
      {"match length", 150, 1, 0, 100},
      {"match length", 200, 2, 3, 300},
      {"match length", 300, 3, 2, 200},
      {"marker size", 100, 0, 3, 25},
      {"marker size", 75, 1, 2, 50},
      {"marker size", 50, 2, 1, 75},
      {"marker size", 25, 3, 0, 100},
      {"marker size", 60, 0, 1, 75},
      {"aspect", 0, 0, 2, 2},
      {"aspect", 4, 4, 3, 3},
      {"aspect", 9, 0, 4, 4},
  };
  for (const Mapping& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " stored " + std::to_string(c.stored));
    std::string row = c.row;
    int shown = -1, stored = -1;
    // The row name selects which pair of functions to call; an unknown name leaves both results at
    // -1, and the case fails.
    if (row == "time limits") {
      shown = time_limits_index(uint8_t(c.stored));
      stored = time_limits_value(c.chosen);
    } else if (row == "com level") {
      shown = com_level_index(c.stored);
      stored = com_level_value(c.chosen);
    } else if (row == "anisotropy") {
      shown = anisotropy_index(unsigned(c.stored));
      stored = int(anisotropy_value(c.chosen));
    } else if (row == "match length") {
      shown = match_length_index(c.stored);
      stored = match_length_value(c.chosen);
    } else if (row == "marker size") {
      shown = marker_size_index(c.stored);
      stored = marker_size_value(c.chosen);
    } else if (row == "aspect") {
      shown = aspect_index(uint8_t(c.stored));
      stored = aspect_value(c.chosen);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(stored, c.stored_after);
  }
}

TEST(PageValues, CameraDistanceStoresFivesWithinRange) {
  const struct {
    float slider;
    int stored;
  } cases[] = {{1.0f, 100}, {1.52f, 150}, {1.53f, 155}, {1.75f, 175},
               {2.0f, 200}, {2.4f, 200},  {0.5f, 100},  {1.974f, 195}, {1.976f, 200}};
  for (const auto& c : cases) EXPECT_EQ(camera_distance_value(c.slider), c.stored) << c.slider;
  EXPECT_FLOAT_EQ(camera_distance_slider(175), 1.75f);
}

TEST(PageValues, VolumeAndResolution) {
  // Volume rounds half up: 49.5 gives 50, while 49.49 gives 49.
  EXPECT_EQ(volume_value(49.5f), 50);
  EXPECT_EQ(volume_value(49.49f), 49);
  EXPECT_EQ(volume_value(0.0f), 0);
  EXPECT_EQ(resolution_index(0), 0);
  EXPECT_EQ(resolution_index(8), 8);
  // Indexes above 8 clamp to 8.
  EXPECT_EQ(resolution_index(12), 8);
  EXPECT_EQ(auto_resolution_label(0), "Auto");
  // The multiplication sign is the two-byte UTF-8 sequence.
  EXPECT_EQ(auto_resolution_label(3), "Auto (up to 3\xC3\x97 here)");
  EXPECT_EQ(auto_resolution_label(8), "Auto (up to 8\xC3\x97 here)");
}

TEST(PageValues, ControlsFolderIsAbsoluteWithThePlatformsSeparators) {
  testing_support::TempDir dir("kw-pages");
  // The path has a "sub/.." step, so the folder must come back lexically normalised; the test also
  // expects controls_folder to create "user" when it is missing.
  std::string file = os::utf8(dir.path() / "user" / "sub" / ".." / "controls_gr4.toml");
  std::string folder;
  ASSERT_TRUE(controls_folder(file, &folder));
  EXPECT_TRUE(std::filesystem::is_directory(os::utf8_path(folder)));  // created when missing
  EXPECT_EQ(os::utf8_path(folder), (dir.path() / "user").lexically_normal());
#ifdef _WIN32
  EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
#else
  EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
  EXPECT_EQ(folder.front(), '/');
#endif
  // There is no trailing separator on either platform.
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.back(), '\\');
}

}  // namespace
}  // namespace app::pages
