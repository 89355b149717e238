// The settings pages driven like a user would: focus a row, press a key,
// activate an item; and drawn many times without input.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/tests/headless_ui.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/testing.h"

namespace app {
namespace {

using testing_ui::HeadlessUi;
using Page = Menu::Page;
using Kind = input::HostInput::DeviceKind;

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.title = "Kickwell";
    model.settings = &settings;
    model.input = &host;
    model.renderer = "Vulkan";
    model.row_edited_data = model.row_camera_distance = model.row_ball = model.row_time_limits = true;
    model.row_match_length = model.row_time_of_day = model.row_marker_size = model.row_goal_replay = true;
    model.row_ball_trail = model.row_button_hints = model.row_shirt_names = model.row_music_2005 = true;
    model.row_com_level = model.row_preset = true;
  }
  // Shows the page, moves the focus to the row and presses the key.
  void press(Page page, const char* row, ImGuiKey key) {
    ui.page_frames(menu, model, page, 2);
    HeadlessUi::focus("page", HeadlessUi::id("page", {row}));
    ui.tap(menu, model, page, key);
  }
  void activate(Page page, ImGuiID item) {
    HeadlessUi::activate(item);
    ui.page_frames(menu, model, page, 2);
  }
  static ImGuiID in_page(std::initializer_list<HeadlessUi::Part> path) { return HeadlessUi::id("page", path); }

  testing_support::TempDir dir{"kw-pages-ui"};
  HeadlessUi ui;
  Menu menu;
  Settings settings;
  input::HostInput host;
  MenuModel model;
};

TEST_F(Pages, DrawingWithoutInputNeverChangesOrWritesAnything) {
  const std::filesystem::path file = dir / "controls_gr4.toml";
  const std::string controls_before = testing_support::read_file(file);
  const auto time_before = std::filesystem::last_write_time(file);
  settings.com_level = 9;  // out of range values stay until a row changes
  settings.match_length = 120;
  settings.anisotropy = 3;
  settings.aspect_ratio = AspectRatio(7);
  settings.internal_resolution = 12;
  const Settings before = settings;
  std::vector<std::vector<std::string>> bindings_before;
  for (int d = 0; d < 3; ++d)
    for (size_t i = 0; i < host.control_count(); ++i) bindings_before.push_back(host.bindings(Kind(d), i));

  for (int round = 0; round < 2; ++round)
    for (Page page : {Page::Game, Page::Video, Page::Sound, Page::Controls})
      for (uint32_t d = 0; d < 3; ++d) {
        menu.device = Kind(d);
        ui.page_frames(menu, model, page, 40);
      }

  EXPECT_EQ(settings, before);
  size_t n = 0;
  for (int d = 0; d < 3; ++d)
    for (size_t i = 0; i < host.control_count(); ++i) EXPECT_EQ(host.bindings(Kind(d), i), bindings_before[n++]);
  // Nothing was marked changed: a save has nothing to write.
  ASSERT_TRUE(host.save());
  EXPECT_EQ(testing_support::read_file(file), controls_before);
  EXPECT_EQ(std::filesystem::last_write_time(file), time_before);
  size_t files = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(menu.confirm, 0);
}

TEST_F(Pages, PresetRowAppliesAndRecognisesPresets) {
  ASSERT_EQ(preset_of(settings), Preset::Custom);
  settings.volume = 40;
  press(Page::Game, "Preset", ImGuiKey_RightArrow);  // Custom -> Recommended
  EXPECT_EQ(preset_of(settings), Preset::Recommended);
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.camera_distance, 175);
  EXPECT_EQ(settings.volume, 40);  // outside the preset
  ui.tap(menu, model, Page::Game, ImGuiKey_RightArrow);  // -> Original
  EXPECT_EQ(preset_of(settings), Preset::Original);
  EXPECT_FALSE(settings.fullscreen);
  ui.tap(menu, model, Page::Game, ImGuiKey_RightArrow);  // -> Custom changes nothing
  EXPECT_EQ(preset_of(settings), Preset::Original);

  // A change elsewhere makes it Custom: the next step goes from Custom.
  press(Page::Game, "Camera distance", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.camera_distance, 105);
  EXPECT_EQ(preset_of(settings), Preset::Custom);
  press(Page::Game, "Preset", ImGuiKey_LeftArrow);  // Custom -> Original
  EXPECT_EQ(preset_of(settings), Preset::Original);
}

TEST_F(Pages, RowsStoreThroughTheirTables) {
  settings.anisotropy = 3;  // shows 2x
  press(Page::Video, "Anisotropic filtering", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.anisotropy, 4u);

  settings.time_limits = 1;
  press(Page::Game, "Time limits", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.time_limits, 0);

  settings.com_level = 7;  // shows 4
  press(Page::Game, "COM strength", ImGuiKey_RightArrow);  // wraps round to Auto
  EXPECT_EQ(settings.com_level, -1);

  settings.match_length = 120;  // shows Original
  press(Page::Game, "Match length", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.match_length, 150);

  settings.marker_size = 100;
  press(Page::Game, "Player markers size", ImGuiKey_LeftArrow);
  EXPECT_EQ(settings.marker_size, 25);

  settings.aspect_ratio = AspectRatio(9);  // shows Auto
  press(Page::Video, "Aspect ratio", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.aspect_ratio, AspectRatio::Ratio4x3);

  settings.internal_resolution = 8;
  press(Page::Video, "Resolution", ImGuiKey_RightArrow);
  EXPECT_EQ(settings.internal_resolution, 0u);

  settings.button_hints = 1;
  press(Page::Game, "Button hints", ImGuiKey_LeftArrow);
  EXPECT_EQ(settings.button_hints, 0);

  settings.volume = 100;
  press(Page::Sound, "Volume", ImGuiKey_LeftArrow);
  EXPECT_EQ(settings.volume, 99);
}

TEST_F(Pages, PauseRowsAreDisabledWhileLinked) {
  model.linked = true;
  settings.pause_in_menu = true;
  press(Page::Game, "Pause while the menu is open", ImGuiKey_LeftArrow);
  activate(Page::Game, in_page({"Pause when unfocused"}));
  EXPECT_TRUE(settings.pause_in_menu);
  EXPECT_FALSE(settings.pause_in_background);

  model.linked = false;
  press(Page::Game, "Pause while the menu is open", ImGuiKey_LeftArrow);
  activate(Page::Game, in_page({"Pause when unfocused"}));
  EXPECT_FALSE(settings.pause_in_menu);
  EXPECT_TRUE(settings.pause_in_background);
}

TEST_F(Pages, OptionalRowsFollowTheModel) {
  model.row_music_2005 = false;
  activate(Page::Sound, in_page({"Music of 2005"}));
  EXPECT_FALSE(settings.music_2005);
  model.row_music_2005 = true;
  activate(Page::Sound, in_page({"Music of 2005"}));
  EXPECT_TRUE(settings.music_2005);

  model.row_preset = false;
  press(Page::Game, "Preset", ImGuiKey_RightArrow);
  EXPECT_EQ(preset_of(settings), Preset::Custom);
}

TEST_F(Pages, KeyboardTabHasNoAxisRowsAndNoDeadZone) {
  const size_t lever_x = host.find_control("p1_lever_x");
  menu.device = Kind::Keyboard;
  activate(Page::Controls, in_page({int(lever_x), "##add"}));
  EXPECT_FALSE(host.capturing());
  const float dz = host.deadzone(Kind::Keyboard);
  press(Page::Controls, "Dead zone", ImGuiKey_RightArrow);
  EXPECT_FLOAT_EQ(host.deadzone(Kind::Keyboard), dz);

  activate(Page::Controls, in_page({"Gamepad"}));
  EXPECT_EQ(menu.device, Kind::Gamepad);
  activate(Page::Controls, in_page({int(lever_x), "##add"}));
  EXPECT_TRUE(host.capturing());
  EXPECT_EQ(menu.capture_control, lever_x);
  // Switching tabs cancels the capture.
  activate(Page::Controls, in_page({"Keyboard"}));
  EXPECT_FALSE(host.capturing());

  activate(Page::Controls, in_page({"Gamepad"}));
  press(Page::Controls, "Dead zone", ImGuiKey_RightArrow);
  EXPECT_NEAR(host.deadzone(Kind::Gamepad), 0.26f, 1e-5);
}

TEST_F(Pages, ButtonLayoutsReplaceTheThreeGamepadBindings) {
  const size_t pass = host.find_control("p1_short_pass"), lng = host.find_control("p1_long_pass"),
               shoot = host.find_control("p1_shoot"), dash = host.find_control("p1_dash");
  const auto dash_before = host.bindings(Kind::Gamepad, dash);
  menu.device = Kind::Gamepad;
  press(Page::Controls, "P1 button layout", ImGuiKey_RightArrow);  // FIFA -> PES
  using V = std::vector<std::string>;
  EXPECT_EQ(host.bindings(Kind::Gamepad, pass), V{"a"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, lng), V{"b"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"x"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, dash), dash_before);
  // The row reads PES now: one step back is FIFA again.
  ui.tap(menu, model, Page::Controls, ImGuiKey_LeftArrow);
  EXPECT_EQ(host.bindings(Kind::Gamepad, lng), V{"x"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"b"});

  // Two bindings on one control: Custom, and choosing Custom changes nothing.
  host.set_bindings(Kind::Gamepad, shoot, {"b", "y"});
  press(Page::Controls, "P1 button layout", ImGuiKey_LeftArrow);  // Custom -> PES
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"x"});
  host.set_bindings(Kind::Gamepad, shoot, {"b", "y"});
  press(Page::Controls, "P1 button layout", ImGuiKey_RightArrow);  // Custom -> FIFA
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"b"});
}

TEST_F(Pages, RemovingAChipAndRestoringTheDefaults) {
  const size_t start = host.find_control("p1_start");
  menu.device = Kind::Keyboard;
  using V = std::vector<std::string>;
  ASSERT_EQ(host.bindings(Kind::Keyboard, start), (V{"Return", "1"}));
  activate(Page::Controls, in_page({int(start), 0, "Enter"}));  // the chip shows Return as Enter
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), V{"1"});

  activate(Page::Controls, in_page({"Bindings"}));
  EXPECT_EQ(menu.confirm, 3);
  EXPECT_TRUE(ImGui::IsPopupOpen("##confirm"));
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), V{"1"});  // nothing until Restore
  activate(Page::Controls, HeadlessUi::id("##confirm", {"Restore"}));
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), (V{"Return", "1"}));
}

}  // namespace
}  // namespace app
