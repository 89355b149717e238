// Capturing a new binding from keys, gamepads and other controllers, and
// which events the capture keeps from the menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "input/host_input.h"
#include "input/tests/virtual_devices.h"
#include "testing/testing.h"

namespace input {
namespace {

using input_testing::pump;
using input_testing::VirtualDevice;
using Texts = std::vector<std::string>;

::testing::Environment* const g_sdl = ::testing::AddGlobalTestEnvironment(new input_testing::SdlEnvironment);

// Indices in the players' list: p1_lever_x is control 0 and p1_shoot is control 9.
constexpr size_t kLeverX = 0, kShoot = 9;

// The down flag follows the type, so a key-up event is never down.
SDL_Event key(SDL_EventType type, SDL_Scancode sc, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.scancode = sc;
  e.key.down = type == SDL_EVENT_KEY_DOWN;
  e.key.repeat = repeat;
  return e;
}

// An event of the given type with every other field zero.
SDL_Event plain(SDL_EventType type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

// Each test starts with no events queued, on the players' set with its defaults; the file load
// wrote is deleted so that dirty() can tell a later save by the file coming back.
class Capture : public ::testing::Test {
 protected:
  testing_support::TempDir dir{"kw-capture"};
  std::string path = (dir.path() / "controls_gr4.toml").string();
  HostInput in;

  void SetUp() override {
    ASSERT_TRUE(in.init());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    in.set_control_set(HostInput::Players);
    ASSERT_TRUE(in.load(path));
    std::filesystem::remove(path);
  }
  // Whether anything marked the controls changed.
  bool dirty() {
    // save writes only after something changed, so the file's reappearance means a change was
    // marked; deleting it again lets the next call start clean.
    in.save();
    bool written = std::filesystem::exists(path);
    std::filesystem::remove(path);
    return written;
  }
  void settle() {
    // Hands queued device events to host input, then polls once, so new devices are open and read
    // before the test goes on.
    pump(in);
    in.poll();
  }
};

TEST_F(Capture, KeysIntoTheKeyboardSet) {
  struct Step {
    SDL_Event event;
    bool consumed;
    bool still_capturing;
  };
  // Each step gives an event, whether capture_event must consume it, and whether the capture still
  // runs after it.
  in.start_capture(HostInput::Keyboard, kShoot);
  const std::vector<Step> steps = {
      {key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_K, true), true, true},  // a repeat never binds
      {key(SDL_EVENT_KEY_UP, SDL_SCANCODE_RETURN), false, true},    // the menu sees every key-up
      {plain(SDL_EVENT_TEXT_INPUT), true, true},
      {key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_UNKNOWN), true, true},
      {key(SDL_EVENT_KEY_DOWN, SDL_Scancode(2)), true, true},  // SDL has no name for it
      {plain(SDL_EVENT_MOUSE_MOTION), false, true},
      {plain(SDL_EVENT_JOYSTICK_BUTTON_DOWN), false, true},
      {plain(SDL_EVENT_GAMEPAD_AXIS_MOTION), true, true},
      {key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_K), true, false},
      {key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_L), false, false},  // the first press ended it
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(in.capture_event(steps[i].event), steps[i].consumed);
    EXPECT_EQ(in.capturing(), steps[i].still_capturing);
  }
  // The captured key is added after the default Space, not in its place.
  EXPECT_EQ(in.bindings(HostInput::Keyboard, kShoot), (Texts{"Space", "K"}));
  // A capture that bound something marks the controls changed.
  EXPECT_TRUE(dirty());
}

TEST_F(Capture, EscapeDuplicatesAndAxisControls) {
  in.start_capture(HostInput::Keyboard, kShoot);
  // Escape ends the capture without binding anything.
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Keyboard, kShoot), (Texts{"Space"}));

  // A key already bound ends the capture without a duplicate or a change.
  in.start_capture(HostInput::Keyboard, kShoot);
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_SPACE)));
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Keyboard, kShoot), (Texts{"Space"}));
  // Neither the cancelled capture nor the duplicate left anything to save.
  EXPECT_FALSE(dirty());

  // Keys do not bind to whole-axis controls; Escape still cancels.
  in.start_capture(HostInput::Keyboard, kLeverX);
  // The key is consumed so the menu does not act on it, but the capture keeps waiting for an axis.
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_K)));
  EXPECT_TRUE(in.capturing());
  // Escape cancels captures for any set.
  in.start_capture(HostInput::Gamepad, kShoot);
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_K)));
  // A key-up is left to the menu during a gamepad capture too.
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_UP, SDL_SCANCODE_K)) == false);
  EXPECT_TRUE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(in.capturing());
  EXPECT_TRUE(in.bindings(HostInput::Keyboard, kLeverX).empty());

  // A control out of range starts nothing; a new start ends the old capture.
  in.start_capture(HostInput::Keyboard, 33);
  EXPECT_FALSE(in.capturing());
  // With no capture running, nothing is consumed.
  EXPECT_FALSE(in.capture_event(key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_K)));
  in.start_capture(HostInput::Keyboard, kShoot);
  in.cancel_capture();
  EXPECT_FALSE(in.capturing());
  EXPECT_FALSE(dirty());
}

TEST_F(Capture, GamepadIntoTheLever) {
  auto pad = VirtualDevice::gamepad();
  settle();
  // A gamepad capture into a whole-axis control: only a stick axis moved far enough may end it.
  in.start_capture(HostInput::Gamepad, kLeverX);
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1);
  pump(in);
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  pump(in);
  EXPECT_TRUE(in.capturing());  // neither a button nor a trigger drives a lever
  pad->axis(SDL_GAMEPAD_AXIS_LEFTY, 10000);
  pump(in);
  EXPECT_TRUE(in.capturing());  // not far enough
  pad->axis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
  pump(in);
  EXPECT_FALSE(in.capturing());
  // The stick is captured whole and unsigned, added after the default leftx.
  EXPECT_EQ(in.bindings(HostInput::Gamepad, kLeverX), (Texts{"leftx", "lefty"}));
}

TEST_F(Capture, GamepadIntoAButton) {
  struct Case {
    const char* what;
    void (*act)(VirtualDevice&);
    const char* bound;
  };
  // For a button control a stick binds only the half it moved towards, while a trigger binds
  // whole.
  const std::vector<Case> cases = {
      {"button", [](VirtualDevice& p) { p.button(SDL_GAMEPAD_BUTTON_WEST, true); }, "x"},
      {"stick left", [](VirtualDevice& p) { p.axis(SDL_GAMEPAD_AXIS_RIGHTX, -20000); }, "rightx-"},
      {"stick down", [](VirtualDevice& p) { p.axis(SDL_GAMEPAD_AXIS_RIGHTY, 20000); }, "righty+"},
      {"trigger", [](VirtualDevice& p) { p.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1); }, "lefttrigger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pad = VirtualDevice::gamepad();
    settle();
    // Emptied first, so the captured binding is the only one.
    in.set_bindings(HostInput::Gamepad, kShoot, {});
    in.start_capture(HostInput::Gamepad, kShoot);
    c.act(*pad);
    std::vector<SDL_EventType> consumed = pump(in);
    EXPECT_FALSE(in.capturing());
    EXPECT_EQ(in.bindings(HostInput::Gamepad, kShoot), (Texts{c.bound}));
    // The gamepad's own joystick events went on to host input, its gamepad events did not.
    EXPECT_FALSE(consumed.empty());
    // Detached and settled so the next case opens a fresh gamepad.
    pad->detach();
    settle();
  }
}

// The binding a move gives depends on where the axis rested when the capture started.
TEST_F(Capture, JoystickAxesByTheirRestingPlace) {
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_WHEEL, 5, 8, 1);
  stick->axis(0, 0);       // centred
  stick->axis(1, -32768);  // pedal resting at its minimum
  stick->axis(2, 32767);   // pedal resting at its maximum
  settle();
  struct Case {
    int axis;
    int16_t to;
    size_t control;
    const char* bound;
  };
  // A centred axis binds its moved half into a button control and the whole axis into the lever;
  // one resting at its minimum binds whole, and one resting at its maximum binds whole and turned
  // around, for either kind of control.
  const std::vector<Case> cases = {
      {0, 20000, kShoot, "axis0+"},  {0, -20000, kShoot, "axis0-"}, {1, 32767, kShoot, "axis1"},
      {2, -32768, kShoot, "-axis2"}, {0, -20000, kLeverX, "axis0"},  {2, -32768, kLeverX, "axis2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    in.set_bindings(HostInput::Joystick, c.control, {});
    // The rest is set and settled again before each start, since the case before left the axis
    // elsewhere.
    int16_t rest = c.axis == 0 ? 0 : c.axis == 1 ? -32768 : 32767;
    stick->axis(c.axis, rest);
    settle();
    in.start_capture(HostInput::Joystick, c.control);
    // A move of 15000 from rest is too short; every final position lies at least 20000 away from
    // its rest.
    stick->axis(c.axis, int16_t(rest + (c.to > rest ? 15000 : -15000)));  // not far enough yet
    pump(in);
    EXPECT_TRUE(in.capturing());
    stick->axis(c.axis, c.to);
    pump(in);
    EXPECT_FALSE(in.capturing());
    EXPECT_EQ(in.bindings(HostInput::Joystick, c.control), (Texts{c.bound}));
  }
}

TEST_F(Capture, AxisWithoutAKnownStartBindsAfterMovingFromItsFirstReport) {
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 4, 4, 0);
  settle();
  in.set_bindings(HostInput::Joystick, kShoot, {});
  in.start_capture(HostInput::Joystick, kShoot);
  // With no position known at the start, this first report becomes the rest.
  stick->axis(3, 30000);  // the first report only says where it rests
  pump(in);
  EXPECT_TRUE(in.capturing());
  // 14000 below the rest of 30000: still too short.
  stick->axis(3, 16000);
  pump(in);
  EXPECT_TRUE(in.capturing());
  // 30000 down from a rest near the top binds the whole axis turned around, as for a pedal resting
  // at its maximum.
  stick->axis(3, 0);
  pump(in);
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Joystick, kShoot), (Texts{"-axis3"}));
}

TEST_F(Capture, HatsButtonsAndGamepadsOwnJoystickEvents) {
  auto pad = VirtualDevice::gamepad();
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 8, 2);
  settle();
  in.set_bindings(HostInput::Joystick, kShoot, {});
  // The capture is for the joystick set, so only the plain joystick may end it.
  in.start_capture(HostInput::Joystick, kShoot);
  // A gamepad's buttons, hats and sticks never bind into the joystick set.
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
  pump(in);
  EXPECT_TRUE(in.capturing());
  stick->hat(1, SDL_HAT_RIGHTUP);  // diagonal: nothing
  pump(in);
  EXPECT_TRUE(in.capturing());
  stick->hat(1, SDL_HAT_CENTERED);
  pump(in);
  // A single direction after the centred hat binds that hat direction.
  stick->hat(1, SDL_HAT_UP);
  pump(in);
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Joystick, kShoot), (Texts{"hat1up"}));

  // A second capture adds to the binding already made.
  in.start_capture(HostInput::Joystick, kShoot);
  stick->button(5, true);
  pump(in);
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Joystick, kShoot), (Texts{"hat1up", "button5"}));

  // Hats and buttons do not drive a whole-axis control.
  in.start_capture(HostInput::Joystick, kLeverX);
  stick->hat(0, SDL_HAT_DOWN);
  stick->button(6, true);
  std::vector<SDL_EventType> consumed = pump(in);
  EXPECT_TRUE(in.capturing());
  // Their events are consumed even though nothing binds.
  EXPECT_FALSE(consumed.empty());

  // A keyboard capture leaves joystick events to host input.
  in.start_capture(HostInput::Keyboard, kShoot);
  stick->hat(0, SDL_HAT_LEFT);
  stick->button(7, true);
  stick->axis(0, 32767);
  consumed = pump(in);
  // A keyboard capture keeps running and takes none of the joystick's events.
  EXPECT_TRUE(in.capturing());
  for (SDL_EventType t : consumed)
    EXPECT_TRUE(t != SDL_EVENT_JOYSTICK_HAT_MOTION && t != SDL_EVENT_JOYSTICK_BUTTON_DOWN &&
                t != SDL_EVENT_JOYSTICK_AXIS_MOTION)
        << t;
}

TEST_F(Capture, DevicesComeAndGoDuringACapture) {
  // The capture starts before the joystick exists, and its list is emptied while the capture runs.
  in.start_capture(HostInput::Joystick, kShoot);
  in.set_bindings(HostInput::Joystick, kShoot, {});
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 0);
  std::vector<SDL_EventType> consumed = pump(in);
  // The device-added event must reach host input so the new stick is opened.
  for (SDL_EventType t : consumed) EXPECT_NE(t, SDL_EVENT_JOYSTICK_ADDED);
  EXPECT_TRUE(in.capturing());
  // No baseline for it: its axes count as resting at 0.
  stick->axis(1, -20000);
  // 20000 below an assumed rest of 0 binds the lower half.
  pump(in);
  EXPECT_FALSE(in.capturing());
  EXPECT_EQ(in.bindings(HostInput::Joystick, kShoot), (Texts{"axis1-"}));
}

}  // namespace
}  // namespace input
