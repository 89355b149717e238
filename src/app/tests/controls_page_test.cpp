// The Controls page with the real host input on SDL's virtual devices:
// capturing a key, a pad button and a pad axis through the page, cancelling,
// and restoring the defaults through the confirmation.
#include <SDL3/SDL.h>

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
using Kind = input::HostInput::DeviceKind;
using V = std::vector<std::string>;

UiHarness::Options tall() {
  UiHarness::Options o;
  o.height = 3200;  // no row clipped away
  return o;
}

class ControlsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    host.set_control_set(input::HostInput::Players);
    // Loads from a path inside the fresh temp dir; the restore test saves back to this same path
    // and reads the file there.
    host.load(os::utf8(dir / "controls_gr4.toml"));
    std::string error;
    ASSERT_TRUE(host.init(&error)) << error;

    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    // A gamepad-typed joystick with exactly SDL's gamepad axis and button counts, so SDL treats it
    // as a gamepad; the assert after the pump checks that.
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Kickwell test pad";
    pad_id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(pad_id, 0u) << SDL_GetError();
    pad = SDL_OpenJoystick(pad_id);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // Delivers the attach events to host input before the pad is checked or used.
    pump();
    ASSERT_TRUE(SDL_IsGamepad(pad_id));

    model.settings = &settings;
    model.input = &host;
    // Each frame draws the page and then the confirmation, so a dialog opened by a page button can
    // be found and clicked in a later frame.
    ui.set_ui([this] {
      menu.draw_settings_page(Menu::Page::Controls, model);
      menu.draw_confirm(model);
    });
    // Two frames are drawn before any test looks up an item.
    ui.step(2);
  }
  // Null and zero guards cover a SetUp that stopped early; the pad is closed before it is
  // detached, and the removal is pumped before SDL_Quit.
  void TearDown() override {
    if (pad) SDL_CloseJoystick(pad);
    if (pad_id) SDL_DetachVirtualJoystick(pad_id);
    pump();
    SDL_Quit();
  }

  // Hands SDL's events to host input as the launcher does: the capture first.
  void pump() {
    // Virtual button and axis changes only become events after this update.
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // An event the capture takes never reaches handle_event.
      if (!host.capture_event(e)) host.handle_event(e);
    }
  }
  // A key event as SDL delivers it; true when the capture took it.
  bool key(SDL_Scancode code, bool down = true, bool repeat = false) {
    // The event goes straight to host input, not through SDL's queue; only the fields set here are
    // non-zero.
    SDL_Event e = {};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.scancode = code;
    e.key.down = down;
    e.key.repeat = repeat;
    bool taken = host.capture_event(e);
    if (!taken) host.handle_event(e);
    return taken;
  }
  // Looks an item up by its id path under "ui", clicks its centre, and draws one frame so the page
  // acts on the click.
  void click(std::initializer_list<menu_ui::Part> path) {
    const testing_support::UiItem* item = ui.item(menu_ui::item_id("ui", path));
    ASSERT_NE(item, nullptr);
    ui.click_at(item->centre());
    ui.step();
  }
  void tab(const char* name) {
    ASSERT_TRUE(ui.click(name)) << name;
    ui.step();
  }
  // The Cancel item under a control exists only while a capture waits for that control.
  bool waiting_chip_shown(int control) { return ui.item(menu_ui::item_id("ui", {control, "Cancel"})) != nullptr; }

  testing_support::TempDir dir{"kw-controls-page"};
  UiHarness ui{tall()};
  Menu menu;
  Settings settings;
  input::HostInput host;
  MenuModel model;
  SDL_JoystickID pad_id = 0;
  SDL_Joystick* pad = nullptr;
};

TEST_F(ControlsPage, CapturesAKeyThroughTheAddChip) {
  const int shoot = int(host.find_control("p1_shoot"));
  click({shoot, "##add"});
  ASSERT_TRUE(host.capturing());
  EXPECT_EQ(menu.capture_control, uint64_t(shoot));
  EXPECT_TRUE(waiting_chip_shown(shoot));
  // The capture takes the repeat but keeps waiting.
  EXPECT_TRUE(key(SDL_SCANCODE_G, true, true));  // a repeat never binds
  EXPECT_TRUE(host.capturing());
  EXPECT_TRUE(key(SDL_SCANCODE_G));
  EXPECT_FALSE(host.capturing());
  EXPECT_TRUE(key(SDL_SCANCODE_G, false) == false);  // nothing runs any more
  ui.step(2);
  // The captured key is appended after the existing Space.
  EXPECT_EQ(host.bindings(Kind::Keyboard, shoot), (V{"Space", "G"}));
  EXPECT_FALSE(waiting_chip_shown(shoot));
  // The new chip is on the page, under its key name.
  EXPECT_NE(ui.item(menu_ui::item_id("ui", {shoot, 1, "G"})), nullptr);
}

TEST_F(ControlsPage, CapturesAPadButtonAndAStickAxis) {
  // The add chip clicked below belongs to the Gamepad tab, so the capture binds a pad input.
  tab("Gamepad");
  const int dash = int(host.find_control("p1_dash"));
  click({dash, "##add"});
  ASSERT_TRUE(host.capturing());
  // Press and release are pumped separately; the capture ends on them and appends leftshoulder
  // after y and rightshoulder.
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, true);
  pump();
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, false);
  pump();
  EXPECT_FALSE(host.capturing());
  EXPECT_EQ(host.bindings(Kind::Gamepad, dash), (V{"y", "rightshoulder", "leftshoulder"}));

  const int lever_x = int(host.find_control("p1_lever_x"));
  click({lever_x, "##add"});
  ASSERT_TRUE(host.capturing());
  // A button or a trigger does not bind to a whole axis; the stick does.
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_SOUTH, true);
  pump();
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_SOUTH, false);
  // A full trigger pull while still capturing, as checked just after.
  SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
  pump();
  EXPECT_TRUE(host.capturing());
  // A large right-stick deflection ends the capture and binds rightx after leftx.
  SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX, 30000);
  pump();
  EXPECT_FALSE(host.capturing());
  EXPECT_EQ(host.bindings(Kind::Gamepad, lever_x), (V{"leftx", "rightx"}));
  ui.step(2);
  EXPECT_NE(ui.item(menu_ui::item_id("ui", {lever_x, 1, "rightx"})), nullptr);
}

TEST_F(ControlsPage, CancelEndsTheCaptureWithoutABinding) {
  const int start = int(host.find_control("p1_start"));
  const V before = host.bindings(Kind::Keyboard, start);
  click({start, "##add"});
  ASSERT_TRUE(host.capturing());
  click({start, "Cancel"});
  EXPECT_FALSE(host.capturing());
  // After the cancel, a key press is no longer taken by the capture.
  EXPECT_FALSE(key(SDL_SCANCODE_H));
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), before);

  // Escape cancels too, and is not bound.
  click({start, "##add"});
  // The capture takes Escape and ends without binding it.
  EXPECT_TRUE(key(SDL_SCANCODE_ESCAPE));
  EXPECT_FALSE(host.capturing());
  EXPECT_EQ(host.bindings(Kind::Keyboard, start), before);
}

TEST_F(ControlsPage, RestoringTheDefaultsAsksFirst) {
  const int shoot = int(host.find_control("p1_shoot"));
  // Keyboard, gamepad, deadzone and background settings are all changed, so the restore must undo
  // each of them.
  host.set_bindings(Kind::Keyboard, shoot, {"H"});
  host.set_bindings(Kind::Gamepad, shoot, {});
  host.set_deadzone(Kind::Gamepad, 0.5f);
  host.set_background_input(true);

  // The button only opens confirmation 3; the H binding stays until Restore is clicked.
  ASSERT_TRUE(ui.click("Bindings"));
  ui.step();
  EXPECT_EQ(menu.confirm, 3);
  EXPECT_NE(ui.item("Restore"), nullptr);
  EXPECT_EQ(host.bindings(Kind::Keyboard, shoot), V{"H"});
  ASSERT_TRUE(ui.click("Restore"));
  ui.step();
  EXPECT_EQ(menu.confirm, 0);
  EXPECT_EQ(host.bindings(Kind::Keyboard, shoot), V{"Space"});
  EXPECT_EQ(host.bindings(Kind::Gamepad, shoot), V{"b"});
  EXPECT_FLOAT_EQ(host.deadzone(Kind::Gamepad), 0.25f);
  EXPECT_FALSE(host.background_input());
  // The restored controls are marked changed: the next save writes them.
  ASSERT_TRUE(host.save());
  // The saved controls file contains a [background] section after the restore.
  EXPECT_NE(testing_support::read_file(dir / "controls_gr4.toml").find("[background]"), std::string::npos);
}

}  // namespace
}  // namespace app
