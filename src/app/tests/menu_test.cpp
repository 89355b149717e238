/*
 * Tests the menu's notices, its display scale, the confirmation popup and the block on gamepad
 * navigation around a key capture. The notice and scale rules are checked through Menu's static
 * functions, notify and set_open, with no frame at all. The UI tests run frames in one of two
 * ways. Confirmation lets UiHarness step its own frames, with draw_confirm as the body. PadBlock
 * and the frame tests call menu_frame on a harness that has no window, so begin_frame and
 * end_frame are the menu's own. Both fixtures load a control set from a temporary directory into
 * HostInput and point the model at it.
 */
#include "app/menu.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/settings.h"
#include "app/tests/menu_ui.h"
#include "app/theme.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using menu_ui::menu_frame;
using testing_support::UiHarness;

// The harness's context and fonts; the frames are the menu's own.
UiHarness::Options own_frames(float width = 1120, float height = 720) {
  // Only size and the window flag change; the rest keeps the harness's defaults.
  UiHarness::Options o;
  o.width = width;
  o.height = height;
  o.window = false;
  return o;
}

// The table pins 60 ms per byte, floored at 2.5 s and capped at 15 s. For example, 41 bytes give
// 2460 ms, raised to 2500; 42 give 2520; 249 give 14940; 250 reach exactly 15000, so 5000 stays
// there.
TEST(Notices, DurationFollowsTheLength) {
  const struct {
    size_t bytes;
    Menu::Clock::duration lasts;
  } cases[] = {{0, 2500ms}, {41, 2500ms}, {42, 2520ms}, {100, 6000ms}, {249, 14940ms}, {250, 15s}, {5000, 15s}};
  for (const auto& c : cases) EXPECT_EQ(Menu::notice_duration(std::string(c.bytes, 'x')), c.lasts) << c.bytes;
  // Counted in bytes: 21 two-byte characters are 42 bytes.
  std::string wide;
  for (int i = 0; i < 21; ++i) wide += "\xC3\x97";
  EXPECT_EQ(Menu::notice_duration(wide), 2520ms);

  // notify stamps shown from the clock, so the test can only bound it below by a time taken just
  // before the call. expires is shown plus notice_duration: 42 bytes give 2520 ms.
  Menu menu;
  auto before = Menu::Clock::now();
  menu.notify(std::string(42, 'n'), NoticeKind::Info);
  ASSERT_EQ(menu.notices.size(), 1u);
  EXPECT_GE(menu.notices[0].shown, before);
  EXPECT_EQ(menu.notices[0].expires - menu.notices[0].shown, 2520ms);
}

// With four notices held, a repeated text is renewed where it stands, and a fifth distinct text
// pushes out the oldest.
TEST(Notices, FifthEvictsTheOldestAndARepeatOnlyRenews) {
  Menu menu;
  for (const char* t : {"one", "two", "three", "four"}) menu.notify(t, NoticeKind::Info);
  Menu::Notice two = menu.notices[1];
  menu.notify("two", NoticeKind::Error);  // renewed in place, as an error now
  ASSERT_EQ(menu.notices.size(), 4u);
  EXPECT_EQ(menu.notices[1].text, "two");
  EXPECT_EQ(menu.notices[1].kind, NoticeKind::Error);
  // The renewal keeps the first shown time; only the kind and the expiry move, and the expiry
  // never moves earlier.
  EXPECT_EQ(menu.notices[1].shown, two.shown);
  EXPECT_GE(menu.notices[1].expires, two.expires);

  // "one" is the oldest after the renewal, since "two" kept its place, so "one" is the notice
  // evicted.
  menu.notify("five", NoticeKind::Info);
  ASSERT_EQ(menu.notices.size(), 4u);
  const char* expected[] = {"two", "three", "four", "five"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(menu.notices[i].text, expected[i]);
}

// set_open(true) drops every Info notice and keeps the errors in their order. It also asks for
// focus.
TEST(Notices, OpeningTheMenuKeepsOnlyErrors) {
  Menu menu;
  menu.notify("saved", NoticeKind::Info);
  menu.notify("Settings not saved: disk full", NoticeKind::Error);
  menu.notify("hello", NoticeKind::Info);
  menu.notify("Controls not saved: read-only", NoticeKind::Error);
  menu.set_open(true);
  ASSERT_EQ(menu.notices.size(), 2u);
  EXPECT_EQ(menu.notices[0].text, "Settings not saved: disk full");
  EXPECT_EQ(menu.notices[1].text, "Controls not saved: read-only");
  EXPECT_TRUE(menu.focus_pending);
  EXPECT_TRUE(menu.visible());
}

// Expiry is checked when the menu draws a frame, not by notify or by the clock alone.
TEST(Notices, ExpiredOnesGoAtTheNextDrawing) {
  UiHarness ui(own_frames());
  Menu menu;
  MenuModel model;
  menu.notify("gone", NoticeKind::Info);
  menu.notify("stays", NoticeKind::Error);
  menu.notices[0].expires = Menu::Clock::now() - 1ms;
  menu.notices[1].shown -= 1s;  // faded in
  menu_frame(menu, model, [] {});
  ASSERT_EQ(menu.notices.size(), 1u);
  EXPECT_EQ(menu.notices[0].text, "stays");
  // Drawn above every window.
  EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
  // An expiry equal to the current time is already past by the time the frame draws, so this
  // notice goes too.
  menu.notices[0].expires = Menu::Clock::now();
  menu_frame(menu, model, [] {});
  EXPECT_TRUE(menu.notices.empty());
}

// The scale is height / 720, clamped to [0.75, 4]. So 1080 gives 1.5, 2880 gives 4, and 3200 is
// clamped to 4. 540 gives 0.75 exactly; 360 would be 0.5 and 0 would be 0, and both are raised to
// 0.75.
TEST(Scale, HeightOver720WithinLimits) {
  const struct {
    float height, scale;
  } cases[] = {{360, 0.75f}, {540, 0.75f}, {720, 1.0f}, {1080, 1.5f}, {2880, 4.0f}, {3200, 4.0f}, {0, 0.75f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Menu::scale_for_height(c.height), c.scale) << c.height;
}

// The style is rebuilt only when the computed scale moves by more than a small step; both the menu
// and theme::scale() follow it.
TEST(Scale, FramesRestyleOnlyOnARealChange) {
  UiHarness ui(own_frames(1120, 1080));
  Menu menu;
  MenuModel model;
  menu_frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 1.5f);
  EXPECT_FLOAT_EQ(theme::scale(), 1.5f);
  const float padding = ImGui::GetStyle().FramePadding.x;
  EXPECT_FLOAT_EQ(padding, 18.0f);  // 12 design pixels

  ui.io().DisplaySize = {1120, 1083.6f};  // 1.505: too small a move
  menu_frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 1.5f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, padding);

  ui.io().DisplaySize = {1120, 360};
  menu_frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 0.75f);
  // 12 design pixels times 0.75 make 9, and px(16) becomes 12.
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 9.0f);
  EXPECT_FLOAT_EQ(theme::px(16), 12.0f);
}

// The confirmation as the harness draws it each frame.
class Confirmation : public ::testing::Test {
 protected:
  // G is bound to p1_shoot so that a restore can be seen: the defaults put Space there. Each
  // ui.step draws draw_confirm.
  void SetUp() override {
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.input = &host;
    shoot = host.find_control("p1_shoot");
    host.set_bindings(input::HostInput::Keyboard, shoot, {"G"});
    ui.set_ui([this] { menu.draw_confirm(model); });
  }
  bool popup_open() const { return ui.popup_open(); }
  std::vector<std::string> shoot_keys() const { return host.bindings(input::HostInput::Keyboard, shoot); }

  testing_support::TempDir dir{"kw-confirm"};
  UiHarness ui;
  Menu menu;
  MenuModel model;
  input::HostInput host;
  size_t shoot = 0;
};

// confirm 3 is the question whose action restores the control defaults, as the next test shows.
// Two steps pass before any check, so the popup is open and focused.
TEST_F(Confirmation, CancelOnlyCloses) {
  menu.confirm = 3;
  ui.step(2);
  EXPECT_TRUE(popup_open());
  // Cancel is the popup's default focus.
  ASSERT_NE(ui.item("Cancel"), nullptr);
  EXPECT_EQ(ui.nav_id(), ui.item("Cancel")->id);
  ASSERT_TRUE(ui.click("Cancel"));
  ui.step();
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(shoot_keys(), std::vector<std::string>{"G"});
}

TEST_F(Confirmation, RestoreBringsBackTheDefaultsAndCloses) {
  menu.confirm = 3;
  ui.step(2);
  ASSERT_TRUE(ui.click("Restore"));
  ui.step();
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(shoot_keys(), std::vector<std::string>{"Space"});
}

// With no HostInput in the model, Restore has nothing to reset, yet confirm is still cleared.
TEST_F(Confirmation, WithoutHostInputTheActionOnlyCloses) {
  model.input = nullptr;
  menu.confirm = 3;
  ui.step(2);
  ASSERT_TRUE(ui.click("Restore"));
  ui.step();
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(shoot_keys(), std::vector<std::string>{"G"});
}

// on_quit runs inside the click itself: quits and confirm have changed before the next step.
TEST_F(Confirmation, ACallbackMayAskAgainAndClearingElsewhereCloses) {
  int quits = 0;
  model.title = "Goalrush";
  model.on_quit = [&] {
    ++quits;
    menu.confirm = 2;  // a new question keeps the popup
  };
  menu.confirm = 1;
  ui.step(2);
  ASSERT_TRUE(ui.click("Quit"));
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(menu.confirm, 2);
  // confirm 2 is the question with the Test menu button. After one step, the open popup shows it
  // instead of closing.
  ui.step();
  EXPECT_TRUE(popup_open());
  EXPECT_NE(ui.item("Test menu"), nullptr);

  // Clearing confirm from outside closes the popup within two frames.
  menu.confirm = 0;  // dropped by Back or a closing menu
  ui.step(2);
  EXPECT_FALSE(popup_open());
}

TEST_F(Confirmation, TheTestMenuRunsItsCallback) {
  int runs = 0;
  model.on_test_menu = [&] { ++runs; };
  menu.confirm = 2;
  ui.step(2);
  ASSERT_TRUE(ui.click("Test menu"));
  ui.step();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(popup_open());
}

// Gamepad navigation around a capture, over the menu's own frames.
class PadBlock : public ::testing::Test {
 protected:
  // The same control set as Confirmation, with Settings added, since the settings pages read it.
  void SetUp() override {
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.input = &host;
    model.settings = &settings;
    shoot = host.find_control("p1_shoot");
  }
  // The page is drawn inside the window "page", between the menu's own begin_frame and end_frame.
  void page(Menu::Page p, int frames = 1) {
    for (int i = 0; i < frames; ++i)
      menu_frame(menu, model, [&] {
        ImGui::Begin("page");
        menu.draw_settings_page(p, model);
        ImGui::End();
      });
  }
  // Menu frames in which no settings page is drawn at all.
  void other_page(int frames) {
    for (int i = 0; i < frames; ++i) menu_frame(menu, model, [] {});
  }
  // Frames of the menu over the running game. update wants an initialized
  // menu; the harness's context has no backends for it to run.
  void in_game(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      menu.initialized = true;
      menu.update(model);
      menu.initialized = false;
      // update leaves a frame ready to render; it is cleared here, since nothing renders.
      menu.frame_ready = false;
    }
  }
  static bool pad_nav() { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0; }

  testing_support::TempDir dir{"kw-padblock"};
  UiHarness ui{own_frames()};
  Menu menu;
  Settings settings;
  MenuModel model;
  input::HostInput host;
  size_t shoot = 0;
};

// A gamepad capture clears NavEnableGamepad within two frames. A button still held when the
// capture ends keeps it off for as long as it is held: five frames are checked. After the release,
// two frames bring it back.
TEST_F(PadBlock, StaysOffAfterACaptureUntilEveryPadKeyIsUp) {
  page(Menu::Page::Sound);
  EXPECT_TRUE(pad_nav());

  host.start_capture(input::HostInput::Gamepad, shoot);
  page(Menu::Page::Sound, 2);
  EXPECT_TRUE(menu.pad_blocked);
  EXPECT_FALSE(pad_nav());

  // The capture ends while the pad's button is still held.
  ui.key(ImGuiKey_GamepadFaceDown, true);
  page(Menu::Page::Sound);
  host.cancel_capture();
  for (int i = 0; i < 5; ++i) {
    page(Menu::Page::Sound);
    EXPECT_FALSE(pad_nav()) << i;
  }
  ui.key(ImGuiKey_GamepadFaceDown, false);
  page(Menu::Page::Sound, 2);
  EXPECT_FALSE(menu.pad_blocked);
  EXPECT_TRUE(pad_nav());
}

// A keyboard capture with nothing held still keeps pad navigation off for one frame after it ends.
// It returns on the frame after that.
TEST_F(PadBlock, OneFrameMoreEvenWithNothingHeld) {
  page(Menu::Page::Controls);
  host.start_capture(input::HostInput::Keyboard, shoot);
  page(Menu::Page::Controls);
  host.cancel_capture();
  page(Menu::Page::Controls);
  EXPECT_FALSE(pad_nav());
  page(Menu::Page::Controls);
  EXPECT_TRUE(pad_nav());
}

// The block lifts in the menu's own frames, so it does not wait for a settings page to be drawn
// again.
TEST_F(PadBlock, LeavingTheSettingsPagesDoesNotLeaveThePadOff) {
  host.start_capture(input::HostInput::Keyboard, shoot);
  page(Menu::Page::Controls, 2);
  EXPECT_TRUE(menu.pad_blocked);
  // The caller shows a page of its own and cancels the capture there: no
  // settings page is drawn any more.
  host.cancel_capture();
  other_page(3);
  EXPECT_FALSE(menu.pad_blocked);
  EXPECT_TRUE(pad_nav());
}

// Binding the pad's B on the Controls page of the in-game settings view: the
// press that ends the capture must not also be the menu's Back.
TEST_F(PadBlock, InGameTheButtonJustBoundDoesNotGoBack) {
  menu.set_open(true);
  menu.view = 1;
  menu.page = Menu::Page::Controls;
  menu.device = input::HostInput::Gamepad;
  in_game(3);
  host.start_capture(input::HostInput::Gamepad, shoot);
  in_game(2);
  EXPECT_FALSE(pad_nav());

  host.cancel_capture();
  ui.key(ImGuiKey_GamepadFaceRight, true);
  in_game();
  EXPECT_EQ(menu.view, 1u);
  in_game(3);
  EXPECT_EQ(menu.view, 1u);
  EXPECT_FALSE(pad_nav());
  ui.key(ImGuiKey_GamepadFaceRight, false);
  in_game(2);
  EXPECT_TRUE(pad_nav());
  EXPECT_EQ(menu.view, 1u);

  // A press of its own is Back again.
  ui.key(ImGuiKey_GamepadFaceRight, true);
  in_game();
  EXPECT_EQ(menu.view, 0u);
  EXPECT_TRUE(menu.open);
}

// Going from Controls to Game cancels the capture and asks for a scroll reset. Going from Game to
// Video leaves a capture running. Closing the menu cancels it.
TEST_F(PadBlock, ChangingPagesCancelsACaptureOnlyWhenLeavingControls) {
  page(Menu::Page::Controls);
  host.start_capture(input::HostInput::Keyboard, shoot);
  page(Menu::Page::Controls);
  EXPECT_TRUE(host.capturing());
  page(Menu::Page::Game);
  EXPECT_FALSE(host.capturing());
  EXPECT_TRUE(menu.scroll_reset);

  host.start_capture(input::HostInput::Keyboard, shoot);
  page(Menu::Page::Video);
  EXPECT_TRUE(host.capturing());
  menu.set_open(true);
  menu.set_open(false);  // closing the menu cancels it
  EXPECT_FALSE(host.capturing());
}

}  // namespace
}  // namespace app
