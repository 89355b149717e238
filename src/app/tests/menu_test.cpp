#include "app/menu.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/settings.h"
#include "app/tests/headless_ui.h"
#include "app/theme.h"
#include "input/host_input.h"
#include "os/text.h"
#include "testing/testing.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_ui::HeadlessUi;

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

  Menu menu;
  auto before = Menu::Clock::now();
  menu.notify(std::string(42, 'n'), NoticeKind::Info);
  ASSERT_EQ(menu.notices.size(), 1u);
  EXPECT_GE(menu.notices[0].shown, before);
  EXPECT_EQ(menu.notices[0].expires - menu.notices[0].shown, 2520ms);
}

TEST(Notices, FifthEvictsTheOldestAndARepeatOnlyRenews) {
  Menu menu;
  for (const char* t : {"one", "two", "three", "four"}) menu.notify(t, NoticeKind::Info);
  Menu::Notice two = menu.notices[1];
  menu.notify("two", NoticeKind::Error);  // renewed in place, as an error now
  ASSERT_EQ(menu.notices.size(), 4u);
  EXPECT_EQ(menu.notices[1].text, "two");
  EXPECT_EQ(menu.notices[1].kind, NoticeKind::Error);
  EXPECT_EQ(menu.notices[1].shown, two.shown);
  EXPECT_GE(menu.notices[1].expires, two.expires);

  menu.notify("five", NoticeKind::Info);
  ASSERT_EQ(menu.notices.size(), 4u);
  const char* expected[] = {"two", "three", "four", "five"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(menu.notices[i].text, expected[i]);
}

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

TEST(Notices, ExpiredOnesGoAtTheNextDrawing) {
  HeadlessUi ui;
  Menu menu;
  MenuModel model;
  menu.notify("gone", NoticeKind::Info);
  menu.notify("stays", NoticeKind::Error);
  menu.notices[0].expires = Menu::Clock::now() - 1ms;
  ui.frame(menu, model, [] {});
  ASSERT_EQ(menu.notices.size(), 1u);
  EXPECT_EQ(menu.notices[0].text, "stays");
  // Drawn above every window.
  EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
  menu.notices[0].expires = Menu::Clock::now();
  ui.frame(menu, model, [] {});
  EXPECT_TRUE(menu.notices.empty());
}

TEST(Scale, HeightOver720WithinLimits) {
  const struct {
    float height, scale;
  } cases[] = {{360, 0.75f}, {540, 0.75f}, {720, 1.0f}, {1080, 1.5f}, {2880, 4.0f}, {3200, 4.0f}, {0, 0.75f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Menu::scale_for_height(c.height), c.scale) << c.height;
}

TEST(Scale, FramesRestyleOnlyOnARealChange) {
  HeadlessUi ui(1120, 1080);
  Menu menu;
  MenuModel model;
  ui.frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 1.5f);
  EXPECT_FLOAT_EQ(theme::scale(), 1.5f);
  const float padding = ImGui::GetStyle().FramePadding.x;
  EXPECT_FLOAT_EQ(padding, 18.0f);  // 12 design pixels

  ui.set_display(1120, 1083.6f);  // 1.505: too small a move
  ui.frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 1.5f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, padding);

  ui.set_display(1120, 360);
  ui.frame(menu, model, [] {});
  EXPECT_FLOAT_EQ(menu.scale, 0.75f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 9.0f);
  EXPECT_FLOAT_EQ(theme::px(16), 12.0f);
}

class Confirmation : public ::testing::Test {
 protected:
  void SetUp() override {
    host.set_control_set(input::HostInput::Players);
    host.load(os::utf8(dir / "controls_gr4.toml"));
    model.input = &host;
    shoot = host.find_control("p1_shoot");
    host.set_bindings(input::HostInput::Keyboard, shoot, {"G"});
  }
  bool popup_open() const { return ImGui::IsPopupOpen("##confirm"); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ui.frame(menu, model, [] {});
  }
  static ImGuiID button(const char* label) { return HeadlessUi::id("##confirm", {label}); }

  testing_support::TempDir dir{"kw-confirm"};
  HeadlessUi ui;
  Menu menu;
  MenuModel model;
  input::HostInput host;
  size_t shoot = 0;
};

TEST_F(Confirmation, CancelOnlyCloses) {
  menu.confirm = 3;
  frames(2);
  EXPECT_TRUE(popup_open());
  HeadlessUi::activate(button("Cancel"));
  frames(2);
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(host.bindings(input::HostInput::Keyboard, shoot), std::vector<std::string>{"G"});
}

TEST_F(Confirmation, RestoreBringsBackTheDefaultsAndCloses) {
  menu.confirm = 3;
  frames(2);
  HeadlessUi::activate(button("Restore"));
  frames(2);
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(host.bindings(input::HostInput::Keyboard, shoot), std::vector<std::string>{"Space"});
}

TEST_F(Confirmation, WithoutHostInputTheActionOnlyCloses) {
  model.input = nullptr;
  menu.confirm = 3;
  frames(2);
  HeadlessUi::activate(button("Restore"));
  frames(2);
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_FALSE(popup_open());
  EXPECT_EQ(host.bindings(input::HostInput::Keyboard, shoot), std::vector<std::string>{"G"});
}

TEST_F(Confirmation, ACallbackMayAskAgainAndClearingElsewhereCloses) {
  int quits = 0;
  model.title = "Goalrush";
  model.on_quit = [&] {
    ++quits;
    menu.confirm = 2;  // a new question keeps the popup
  };
  menu.confirm = 1;
  frames(2);
  HeadlessUi::activate(button("Quit"));
  frames(2);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(menu.confirm, 2);
  EXPECT_TRUE(popup_open());

  menu.confirm = 0;  // dropped by Back or a closing menu
  frames(1);
  EXPECT_FALSE(popup_open());
}

TEST_F(Confirmation, TheTestMenuRunsItsCallback) {
  int runs = 0;
  model.on_test_menu = [&] { ++runs; };
  menu.confirm = 2;
  frames(2);
  HeadlessUi::activate(button("Test menu"));
  frames(2);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(popup_open());
}

class PadBlock : public Confirmation {};

TEST_F(PadBlock, StaysOffAfterACaptureUntilEveryPadKeyIsUp) {
  auto pad_nav = [] { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0; };
  ui.page_frames(menu, model, Menu::Page::Sound);
  EXPECT_TRUE(pad_nav());

  host.start_capture(input::HostInput::Gamepad, shoot);
  ui.page_frames(menu, model, Menu::Page::Sound, 2);
  EXPECT_TRUE(menu.pad_blocked);
  EXPECT_FALSE(pad_nav());

  // The capture ends while the pad's button is still held.
  HeadlessUi::key(ImGuiKey_GamepadFaceDown, true);
  ui.page_frames(menu, model, Menu::Page::Sound);
  host.cancel_capture();
  for (int i = 0; i < 5; ++i) {
    ui.page_frames(menu, model, Menu::Page::Sound);
    EXPECT_FALSE(pad_nav()) << i;
  }
  HeadlessUi::key(ImGuiKey_GamepadFaceDown, false);
  ui.page_frames(menu, model, Menu::Page::Sound, 2);
  EXPECT_FALSE(menu.pad_blocked);
  EXPECT_TRUE(pad_nav());
}

TEST_F(PadBlock, LeavingTheSettingsPagesDoesNotLeaveThePadOff) {
  host.start_capture(input::HostInput::Keyboard, shoot);
  ui.page_frames(menu, model, Menu::Page::Controls, 2);
  EXPECT_TRUE(menu.pad_blocked);
  // The caller shows a page of its own and cancels the capture there: no
  // settings page is drawn any more.
  host.cancel_capture();
  for (int i = 0; i < 3; ++i) ui.frame(menu, model, [] {});
  EXPECT_FALSE(menu.pad_blocked);
  EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
}

TEST_F(PadBlock, ChangingPagesCancelsACaptureOnlyWhenLeavingControls) {
  ui.page_frames(menu, model, Menu::Page::Controls);
  host.start_capture(input::HostInput::Keyboard, shoot);
  ui.page_frames(menu, model, Menu::Page::Controls);
  EXPECT_TRUE(host.capturing());
  ui.page_frames(menu, model, Menu::Page::Game);
  EXPECT_FALSE(host.capturing());
  EXPECT_TRUE(menu.scroll_reset);

  host.start_capture(input::HostInput::Keyboard, shoot);
  ui.page_frames(menu, model, Menu::Page::Video);
  EXPECT_TRUE(host.capturing());
  menu.set_open(true);
  menu.set_open(false);  // closing the menu cancels it
  EXPECT_FALSE(host.capturing());
}

}  // namespace
}  // namespace app
