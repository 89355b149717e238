// The settings pages driven like a user would: focus a row, press a key,
// activate an item; and drawn many times without input.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/menu.h"
#include "app/settings.h"
#include "app/tests/menu_ui.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"

namespace app {
namespace {

using testing_support::UiHarness;
using Page = Menu::Page;
using Kind = input::HostInput::DeviceKind;

// Fixture: a Menu draws one settings page plus its confirm popup into a UI harness, over a real
// Settings and a HostInput loaded from a controls file in a temporary folder.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The players' control set is chosen before load. The drawing test reads this file and its
    // write time right after SetUp.
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.title = "Kickwell";
    model.settings = &settings;
    model.input = &host;
    model.renderer = "Vulkan";
    // Every optional row is switched on, so each page shows its full set unless a test turns a
    // flag off.
    model.row_edited_data = model.row_camera_distance = model.row_ball = model.row_time_limits = true;
    model.row_match_length = model.row_time_of_day = model.row_marker_size = model.row_goal_replay = true;
    model.row_ball_trail = model.row_button_hints = model.row_shirt_names = model.row_music_2005 = true;
    model.row_com_level = model.row_preset = true;
    // Each harness frame draws the current page and then the confirm popup, both against the same
    // model.
    ui.set_ui([this] {
      menu.draw_settings_page(page, model);
      menu.draw_confirm(model);
    });
  }
  // Tall enough that no row of the Controls page is clipped away.
  static UiHarness::Options tall() {
    UiHarness::Options o;
    o.height = 3200;
    return o;
  }
  // A page change only takes effect through drawing, so every helper below steps frames after
  // setting it, two by default.
  void show(Page p, int frames = 2) {
    page = p;
    ui.step(frames);
  }
  // Shows the page, moves the keyboard focus to the row and presses the key.
  void press(Page p, const char* row, ImGuiKey key) {
    show(p);
    ASSERT_TRUE(ui.nav_to(row)) << row;
    ui.tap(key);
  }
  void click(Page p, const char* label) {
    show(p);
    ASSERT_TRUE(ui.click(label)) << label;
  }
  // Finds an item by its id path instead of its label. This lets tests reach chips and buttons
  // whose labels repeat, such as each control's "##add".
  void click(Page p, std::initializer_list<menu_ui::Part> path) {
    show(p);
    const testing_support::UiItem* item = ui.item(menu_ui::item_id("ui", path));
    ASSERT_NE(item, nullptr);
    ui.click_at(item->centre());
  }
  // True when drawing the page produced an item with that id path.
  bool shown(Page p, std::initializer_list<menu_ui::Part> path) {
    show(p);
    return ui.item(menu_ui::item_id("ui", path)) != nullptr;
  }

  // Members are built in this order, so dir exists before SetUp loads from it, and the harness is
  // built tall.
  testing_support::TempDir dir{"kw-pages-ui"};
  Menu menu;
  Settings settings;
  input::HostInput host;
  MenuModel model;
  Page page = Page::Game;
  UiHarness ui{tall()};
};

TEST_F(Pages, DrawingWithoutInputNeverChangesOrWritesAnything) {
  const std::filesystem::path file = dir / "controls_gr4.toml";
  const std::string controls_before = testing_support::read_file(file);
  const auto time_before = std::filesystem::last_write_time(file);
  // These are out-of-range values that the rows can only show as some entry; drawing alone must
  // leave them as stored.
  settings.com_level = 9;  // out of range values stay until a row changes
  settings.match_length = 120;
  settings.anisotropy = 3;
  settings.aspect_ratio = AspectRatio(7);
  settings.internal_resolution = 12;
  settings.ball = 11;
  settings.even_pacing = 5;
  const Settings before = settings;
  // Snapshot of every control's bindings for each of the three device kinds, in the same order the
  // check below reads them.
  std::vector<std::vector<std::string>> bindings_before;
  for (int d = 0; d < 3; ++d)
    for (size_t i = 0; i < host.control_count(); ++i) bindings_before.push_back(host.bindings(Kind(d), i));

  // Two passes over every page on each device tab, 40 frames each, with no input at all.
  for (int round = 0; round < 2; ++round)
    for (Page p : {Page::Game, Page::Video, Page::Sound, Page::Controls})
      for (int d = 0; d < 3; ++d) {
        menu.device = Kind(d);
        show(p, 40);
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
  // Only the controls file may exist: drawing and saving must create no other files.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // A confirm value of 0 means no confirmation was asked for.
  EXPECT_EQ(menu.confirm, 0);
}

TEST_F(Pages, PresetRowAppliesAndRecognisesPresets) {
  // Default settings match no preset.
  ASSERT_EQ(preset_of(settings), Preset::Custom);
  settings.volume = 40;
  press(Page::Game, "Preset", ImGuiKey_RightArrow);  // Custom -> Recommended
  EXPECT_EQ(preset_of(settings), Preset::Recommended);
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.camera_distance, 175);
  EXPECT_EQ(settings.volume, 40);  // outside the preset
  ui.tap(ImGuiKey_RightArrow);     // -> Original
  EXPECT_EQ(preset_of(settings), Preset::Original);
  EXPECT_FALSE(settings.fullscreen);
  const Settings original = settings;
  // The Custom entry applies nothing, so settings stay as Original left them.
  ui.tap(ImGuiKey_RightArrow);  // -> Custom changes nothing
  EXPECT_EQ(settings, original);

  // A change elsewhere makes it Custom: the next step goes on from Custom.
  press(Page::Game, "Camera distance", ImGuiKey_RightArrow);
  // Original left camera distance at 100, and one step right adds 5, which no preset uses, so the
  // row reads Custom again.
  EXPECT_EQ(settings.camera_distance, 105);
  EXPECT_EQ(preset_of(settings), Preset::Custom);
  press(Page::Game, "Preset", ImGuiKey_RightArrow);  // Custom -> Recommended
  EXPECT_EQ(preset_of(settings), Preset::Recommended);
}

// Each case stores a value, presses one arrow on its row and checks what is stored, so an odd
// value first shows its nearest entry. Anisotropy 3 shows 2x and right stores 4. COM level 7 shows
// 4 and right wraps to Auto (-1). Match length 120 shows Original and right stores 150. Marker
// size 100 is the first entry and left wraps to 25. Resolution 8 wraps right to 0, and volume 100
// steps left to 99.
TEST_F(Pages, RowsStoreThroughTheirTables) {
  const struct {
    Page page;
    const char* row;
    ImGuiKey key;
    std::function<void()> set;
    std::function<int()> get;
    int expected;
  } cases[] = {
      {Page::Video, "Anisotropic filtering", ImGuiKey_RightArrow, [&] { settings.anisotropy = 3; },
       [&] { return int(settings.anisotropy); }, 4},
      {Page::Game, "Time limits", ImGuiKey_RightArrow, [&] { settings.time_limits = 1; },
       [&] { return int(settings.time_limits); }, 0},
      {Page::Game, "COM strength", ImGuiKey_RightArrow, [&] { settings.com_level = 7; },  // 4, wraps to Auto
       [&] { return settings.com_level; }, -1},
      {Page::Game, "Match length", ImGuiKey_RightArrow, [&] { settings.match_length = 120; },
       [&] { return settings.match_length; }, 150},
      {Page::Game, "Player markers size", ImGuiKey_LeftArrow, [&] { settings.marker_size = 100; },
       [&] { return settings.marker_size; }, 25},
      {Page::Game, "Ball", ImGuiKey_LeftArrow, [&] { settings.ball = 12; },  // shows Roteiro
       [&] { return settings.ball; }, 6},
      {Page::Game, "Button hints", ImGuiKey_LeftArrow, [&] { settings.button_hints = 1; },
       [&] { return int(settings.button_hints); }, 0},
      {Page::Game, "Players' names", ImGuiKey_RightArrow, [&] { settings.edited_data = false; },
       [&] { return int(settings.edited_data); }, 1},
      {Page::Video, "Aspect ratio", ImGuiKey_RightArrow, [&] { settings.aspect_ratio = AspectRatio(9); },
       [&] { return int(settings.aspect_ratio); }, 1},
      {Page::Video, "Resolution", ImGuiKey_RightArrow, [&] { settings.internal_resolution = 8; },
       [&] { return int(settings.internal_resolution); }, 0},
      {Page::Video, "Frame pacing", ImGuiKey_LeftArrow, [&] { settings.even_pacing = 2; },
       [&] { return int(settings.even_pacing); }, 1},
      {Page::Video, "Anti-aliasing", ImGuiKey_RightArrow, [&] { settings.antialiasing = 0; },
       [&] { return int(settings.antialiasing); }, 1},
      {Page::Sound, "Volume", ImGuiKey_LeftArrow, [&] { settings.volume = 100; },
       [&] { return settings.volume; }, 99},
  };
  // The cases share one Settings, and each one sets only its own field first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    c.set();
    press(c.page, c.row, c.key);
    EXPECT_EQ(c.get(), c.expected);
  }
}

TEST_F(Pages, PauseRowsAreDisabledWhileLinked) {
  // While linked, clicks on both pause rows change nothing: pause_in_menu stays on and
  // pause_in_background stays off.
  model.linked = true;
  settings.pause_in_menu = true;
  click(Page::Game, "Pause while the menu is open");
  click(Page::Game, "Pause when unfocused");
  EXPECT_TRUE(settings.pause_in_menu);
  EXPECT_FALSE(settings.pause_in_background);

  // Unlinked, the same two clicks toggle both settings.
  model.linked = false;
  click(Page::Game, "Pause while the menu is open");
  click(Page::Game, "Pause when unfocused");
  EXPECT_FALSE(settings.pause_in_menu);
  EXPECT_TRUE(settings.pause_in_background);
}

TEST_F(Pages, OptionalRowsFollowTheModel) {
  model.row_music_2005 = false;
  EXPECT_FALSE(shown(Page::Sound, {"Music of 2005"}));
  model.row_music_2005 = true;
  click(Page::Sound, "Music of 2005");
  EXPECT_TRUE(settings.music_2005);

  EXPECT_TRUE(shown(Page::Game, {"Preset"}));
  model.row_preset = model.row_ball = false;
  EXPECT_FALSE(shown(Page::Game, {"Preset"}));
  EXPECT_FALSE(shown(Page::Game, {"Ball"}));
  EXPECT_TRUE(shown(Page::Game, {"Free play"}));

  // Without host input, the Controls page shows no device tabs.
  model.input = nullptr;  // no host input: no Controls page
  EXPECT_FALSE(shown(Page::Controls, {"Keyboard"}));
}

// Each page, once shown, moves keyboard navigation to its first row. Game comes last, so the test
// also covers coming back from Controls to the page the fixture started on.
TEST_F(Pages, EnteringAPageFocusesItsFirstRow) {
  const struct {
    Page page;
    const char* row;
  } cases[] = {{Page::Video, "Window mode"}, {Page::Sound, "Volume"}, {Page::Controls, "Keyboard"},
               {Page::Game, "Preset"}};
  for (const auto& c : cases) {
    show(c.page, 3);
    EXPECT_EQ(ui.nav_id(), menu_ui::item_id("ui", {c.row})) << c.row;
  }
}

// The keyboard tab lists no add button for the stick's x axis but does list one for shoot. It
// shows no dead zone, and with the players' set no steering speed either.
TEST_F(Pages, KeyboardTabHasNoAxisRowsAndNoDeadZone) {
  const int lever_x = int(host.find_control("p1_lever_x"));
  const int shoot = int(host.find_control("p1_shoot"));
  menu.device = Kind::Keyboard;
  EXPECT_FALSE(shown(Page::Controls, {lever_x, "##add"}));
  EXPECT_TRUE(shown(Page::Controls, {shoot, "##add"}));
  EXPECT_FALSE(shown(Page::Controls, {"Dead zone"}));
  EXPECT_FALSE(shown(Page::Controls, {"Steering speed"}));  // the players' set does not steer

  click(Page::Controls, "Gamepad");
  EXPECT_EQ(menu.device, Kind::Gamepad);
  EXPECT_TRUE(shown(Page::Controls, {"Dead zone"}));
  EXPECT_FALSE(shown(Page::Controls, {"Force feedback"}));
  // Clicking a control's add button on the gamepad tab starts capturing input for that control.
  click(Page::Controls, {lever_x, "##add"});
  EXPECT_TRUE(host.capturing());
  EXPECT_EQ(menu.capture_control, uint64_t(lever_x));
  // Switching tabs cancels the capture.
  click(Page::Controls, "Keyboard");
  EXPECT_FALSE(host.capturing());

  click(Page::Controls, "Gamepad");
  // One step right takes the gamepad dead zone to 0.26.
  press(Page::Controls, "Dead zone", ImGuiKey_RightArrow);
  EXPECT_NEAR(host.deadzone(Kind::Gamepad), 0.26f, 1e-5);
}

TEST_F(Pages, TheWheelSetOffersSteeringAndForceFeedback) {
  // With the wheel set, the keyboard tab shows steering speed and the joystick tab shows force
  // feedback, but the joystick tab has no button layout row.
  host.set_control_set(input::HostInput::Wheel);
  menu.device = Kind::Keyboard;
  EXPECT_TRUE(shown(Page::Controls, {"Wheel and other controllers"}));
  press(Page::Controls, "Steering speed", ImGuiKey_RightArrow);
  EXPECT_FLOAT_EQ(host.steer_speed(), 4.5f);
  menu.device = Kind::Joystick;
  press(Page::Controls, "Force feedback", ImGuiKey_LeftArrow);
  EXPECT_FLOAT_EQ(host.force_feedback(), 0.95f);
  EXPECT_FALSE(shown(Page::Controls, {"P1 button layout"}));
}

// Layouts rewrite only the short pass, long pass and shoot gamepad bindings, leaving dash alone.
// One step right from the starting layout binds them to a, b and x; one step back puts long pass
// on x and shoot on b again.
TEST_F(Pages, ButtonLayoutsReplaceTheThreeGamepadBindings) {
  const size_t pass = host.find_control("p1_short_pass"), lng = host.find_control("p1_long_pass"),
               shoot = host.find_control("p1_shoot"), dash = host.find_control("p1_dash");
  const auto dash_before = host.bindings(Kind::Gamepad, dash);
  using V = std::vector<std::string>;
  menu.device = Kind::Gamepad;
  EXPECT_TRUE(shown(Page::Controls, {"P2 button layout"}));
  press(Page::Controls, "P1 button layout", ImGuiKey_RightArrow);  // FIFA -> PES
  EXPECT_EQ(host.bindings(Kind::Gamepad, pass), V{"a"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, lng), V{"b"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"x"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, dash), dash_before);
  // The row reads PES now: one step back is FIFA again.
  ui.tap(ImGuiKey_LeftArrow);
  EXPECT_EQ(host.bindings(Kind::Gamepad, lng), V{"x"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"b"});

  // Two bindings on one control read as Custom; stepping from there.
  host.set_bindings(Kind::Gamepad, shoot, {"b", "y"});
  press(Page::Controls, "P1 button layout", ImGuiKey_RightArrow);  // Custom -> FIFA
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"b"});
}

TEST_F(Pages, RemovingAChipAndRestoringTheDefaults) {
  const int start = int(host.find_control("p1_start"));
  menu.device = Kind::Keyboard;
  using V = std::vector<std::string>;
  ASSERT_EQ(host.bindings(Kind::Keyboard, start), (V{"Return", "1"}));
  // The path parts are the control, chip index 0 and the chip's label; clicking the chip removes
  // that binding, leaving only "1".
  click(Page::Controls, {start, 0, "Enter"});  // the chip shows Return as Enter
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), V{"1"});

  // Opens confirmation 3. Bindings stay as they are until Restore is clicked; then they return to
  // the defaults and the popup closes.
  click(Page::Controls, "Bindings");  // its button "Restore the defaults"
  ui.step();
  EXPECT_EQ(menu.confirm, 3);
  EXPECT_TRUE(ui.popup_open());
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), V{"1"});  // nothing until Restore
  ASSERT_TRUE(ui.click("Restore"));
  ui.step();
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(ui.popup_open());
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), (V{"Return", "1"}));
}

}  // namespace
}  // namespace app
