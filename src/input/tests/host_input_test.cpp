// Polling virtual controllers and the keyboard through the bindings:
// players, dead zones, steering, the Back+Start chord, latches, rumble.
#include "input/host_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "input/tests/virtual_devices.h"
#include "testing/testing.h"

// Counts every allocation while armed, so a test can see that polling makes none.
static std::atomic<bool> g_counting{false};
static std::atomic<long> g_allocations{0};

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace input {
namespace {

using input_testing::FakeWorld;
using input_testing::pump;
using input_testing::VirtualDevice;

::testing::Environment* const g_sdl = ::testing::AddGlobalTestEnvironment(new input_testing::SdlEnvironment);

class Polling : public ::testing::Test {
 protected:
  HostInput in;
  FakeWorld world;

  void SetUp() override {
    ASSERT_TRUE(in.init());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    world.attach_to(in);
    in.set_control_set(HostInput::Players);
  }
  triforce::Controls tick(double ms = 10) {
    world.advance_ms(ms);
    pump(in);
    return in.poll();
  }
  void key(SDL_Scancode sc, bool down) { world.keys[sc] = down; }
  static SDL_Event key_event(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
  }
};

TEST_F(Polling, KeyboardDrivesBothPlayersWithoutDevices) {
  key(SDL_SCANCODE_LEFT, true);
  key(SDL_SCANCODE_L, true);
  key(SDL_SCANCODE_RETURN, true);
  key(SDL_SCANCODE_2, true);
  key(SDL_SCANCODE_SPACE, true);
  key(SDL_SCANCODE_C, true);
  triforce::Controls c = tick();
  EXPECT_FLOAT_EQ(c.lever_x, -1);
  EXPECT_FLOAT_EQ(c.p2_lever_x, 1);
  EXPECT_TRUE(c.start);
  EXPECT_TRUE(c.p2_start);
  EXPECT_TRUE(c.shoot);
  EXPECT_FALSE(c.p2_shoot);
  EXPECT_TRUE(c.coin);
  key(SDL_SCANCODE_RIGHT, true);  // left and right cancel out
  EXPECT_FLOAT_EQ(tick().lever_x, 0);
}

TEST_F(Polling, TwoGamepadsAreTwoPlayersAndUnpluggingMovesThemUp) {
  auto a = VirtualDevice::gamepad();
  auto b = VirtualDevice::gamepad();
  tick();
  a->axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
  a->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  b->axis(SDL_GAMEPAD_AXIS_LEFTY, 32767);  // down on the stick
  b->button(SDL_GAMEPAD_BUTTON_EAST, true);
  triforce::Controls c = tick();
  EXPECT_FLOAT_EQ(c.lever_x, 1);
  EXPECT_FLOAT_EQ(c.lever_y, 0);
  EXPECT_TRUE(c.short_pass);
  EXPECT_FALSE(c.shoot);
  EXPECT_FLOAT_EQ(c.p2_lever_x, 0);
  EXPECT_FLOAT_EQ(c.p2_lever_y, -1);
  EXPECT_TRUE(c.p2_shoot);
  EXPECT_FALSE(c.p2_short_pass);

  a->detach();
  c = tick();
  EXPECT_FLOAT_EQ(c.lever_x, 0);
  EXPECT_FLOAT_EQ(c.lever_y, -1);
  EXPECT_TRUE(c.shoot);
  EXPECT_FALSE(c.p2_shoot);
}

TEST_F(Polling, FourDevicesConnectedAndRemoved) {
  auto pad1 = VirtualDevice::gamepad();
  auto stick1 = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 12, 1);
  auto pad2 = VirtualDevice::gamepad();
  auto stick2 = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 12, 1);
  in.set_bindings(HostInput::Joystick, 28, {"hat0up", "button11"});  // coin, from any device
  tick();
  stick1->button(0, true);       // player 2's short pass
  pad2->button(SDL_GAMEPAD_BUTTON_SOUTH, true);   // player 3: nothing
  stick2->axis(0, -32768);       // player 4: nothing
  triforce::Controls c = tick();
  EXPECT_TRUE(c.p2_short_pass);
  EXPECT_FALSE(c.short_pass);
  EXPECT_FLOAT_EQ(c.lever_x, 0);
  EXPECT_FLOAT_EQ(c.p2_lever_x, 0);
  EXPECT_FALSE(c.coin);
  stick2->hat(0, SDL_HAT_UP);
  EXPECT_TRUE(tick().coin);
  stick2->hat(0, SDL_HAT_LEFTUP);  // a diagonal holds up too
  EXPECT_TRUE(tick().coin);
  stick2->hat(0, SDL_HAT_LEFT);
  EXPECT_FALSE(tick().coin);
  pad2->button(SDL_GAMEPAD_BUTTON_MISC1, true);
  EXPECT_TRUE(tick().coin);

  // Removing the first two makes the others players 1 and 2.
  pad1->detach();
  stick1->detach();
  c = tick();
  EXPECT_TRUE(c.short_pass);
  EXPECT_FLOAT_EQ(c.p2_lever_x, -1);
  pad2->detach();
  stick2->detach();
  c = tick();
  EXPECT_FALSE(c.short_pass);
  EXPECT_FALSE(c.coin);
  EXPECT_FLOAT_EQ(c.p2_lever_x, 0);
  EXPECT_FALSE(in.playstation_pad());
}

TEST_F(Polling, DeadZonesAndAxisRanges) {
  auto pad = VirtualDevice::gamepad();
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 4, 4, 0);
  tick();
  struct Case {
    int16_t raw;
    float lever;
  };
  for (const Case& k : {Case{6553, 0.0f}, Case{32767, 1.0f}, Case{-20480, -0.5f}, Case{0, 0.0f},
                        Case{-32768, -1.0f}}) {
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, k.raw);
    EXPECT_NEAR(tick().lever_x, k.lever, 1e-4) << k.raw;
  }
  // Fully right and the right key too is still fully right.
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
  key(SDL_SCANCODE_RIGHT, true);
  EXPECT_FLOAT_EQ(tick().lever_x, 1);
  key(SDL_SCANCODE_RIGHT, false);
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 0);

  // A whole trigger on an analog control: released 0, pressed 1.
  in.set_bindings(HostInput::Gamepad, 3, {"righttrigger"});  // p1_right
  EXPECT_FLOAT_EQ(tick().lever_x, 0);
  pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1);
  EXPECT_FLOAT_EQ(tick().lever_x, 1);
  pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.625f);  // (0.625 - 0.25) / 0.75
  EXPECT_NEAR(tick().lever_x, 0.5, 1e-3);
  pad->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);

  // A whole joystick axis reads 0 at its minimum and 1 at its maximum;
  // inverted the other way round. The stick is player 2.
  in.set_deadzone(HostInput::Joystick, 0);
  in.set_bindings(HostInput::Joystick, 18, {"axis2"});   // p2_up
  in.set_bindings(HostInput::Joystick, 19, {"-axis3"});  // p2_down
  EXPECT_FLOAT_EQ(tick().p2_lever_y, 0);  // neither axis has reported yet: both count 0
  stick->axis(2, -32768);
  stick->axis(3, -32768);
  EXPECT_FLOAT_EQ(tick().p2_lever_y, -1);
  stick->axis(2, 32767);
  stick->axis(3, 32767);
  EXPECT_FLOAT_EQ(tick().p2_lever_y, 1);
  stick->axis(3, 0);
  EXPECT_NEAR(tick().p2_lever_y, 0.5, 1e-4);

  // Half axes: only their side counts.
  in.set_bindings(HostInput::Joystick, 20, {"axis1-"});  // p2_start
  stick->axis(1, 32767);
  EXPECT_FALSE(tick().p2_start);
  stick->axis(1, -32768);
  EXPECT_TRUE(tick().p2_start);

  // Bindings beyond the device's own counts are not read.
  in.set_bindings(HostInput::Joystick, 21, {"button7"});
  EXPECT_FALSE(tick().p2_short_pass);
}

TEST_F(Polling, DigitalSteering) {
  in.set_control_set(HostInput::Wheel);
  tick();
  key(SDL_SCANCODE_RIGHT, true);
  float last = 0;
  for (int i = 0; i < 24; ++i) last = tick().steer;
  EXPECT_NEAR(last, 0.96, 1e-4);
  EXPECT_NEAR(tick().steer, 1.0, 1e-4);  // 0.25 s at 4 turns a second
  EXPECT_FLOAT_EQ(tick().steer, 1.0f);
  key(SDL_SCANCODE_RIGHT, false);
  for (int i = 0; i < 12; ++i) last = tick().steer;  // back to the centre twice as fast
  EXPECT_NEAR(last, 0.04, 1e-4);
  EXPECT_NEAR(tick().steer, 0.0, 1e-4);
  EXPECT_FLOAT_EQ(tick().steer, 0.0f);

  // A long gap between polls moves it by at most a tenth of a second's worth.
  key(SDL_SCANCODE_LEFT, true);
  EXPECT_NEAR(tick(1000).steer, -0.4, 1e-4);
  // Reversing is doubled too.
  key(SDL_SCANCODE_LEFT, false);
  key(SDL_SCANCODE_RIGHT, true);
  EXPECT_NEAR(tick(50).steer, 0.0, 1e-4);

  in.set_steer_speed(1.0f);
  key(SDL_SCANCODE_RIGHT, true);
  EXPECT_NEAR(tick(100).steer, 0.1, 1e-4);
  triforce::Controls c{};
  float values[40] = {};
  values[2] = 1;                       // steer_right
  in.read_wheel(values, 0.5f, 1.0f, c);  // the step time is taken as it is
  EXPECT_FLOAT_EQ(c.steer, 1.0f);       // 0.5 + 1.0 (not past the target)
}

TEST_F(Polling, WheelsTakeOverSteeringFromOtherSticks) {
  in.set_control_set(HostInput::Wheel);
  in.set_bindings(HostInput::Joystick, 3, {"axis1"});  // gas
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 10, 0);
  tick();
  stick->axis(0, 32767);
  EXPECT_FLOAT_EQ(tick().steer, 1);
  auto wheel = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_WHEEL, 3, 10, 0);
  tick();
  EXPECT_FLOAT_EQ(tick().steer, 0);  // the stick no longer steers
  wheel->axis(0, -16384);
  EXPECT_NEAR(tick().steer, -0.5, 1e-4);
  auto pad = VirtualDevice::gamepad();
  tick();
  pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
  EXPECT_FLOAT_EQ(tick().steer, -1);  // gamepads still do
  // Pedals are not axis controls: the stick still drives them.
  stick->axis(1, 32767);
  EXPECT_FLOAT_EQ(tick().gas, 1);
  pad->trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1);
  EXPECT_FLOAT_EQ(tick().brake, 1);
}

TEST_F(Polling, BackAloneIsHeldBackAndReplayedOrPassedThrough) {
  auto pad = VirtualDevice::gamepad();
  tick();
  // Released within 120 ms: the pause arrives with the release and two more polls.
  pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
  tick();
  EXPECT_FALSE(in.take_pause_press());
  tick(50);
  EXPECT_FALSE(in.take_pause_press());
  pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
  tick(50);
  EXPECT_TRUE(in.take_pause_press());
  tick();
  tick();
  EXPECT_FALSE(in.take_pause_press());  // one press, though replayed three times

  // Back and Start together: neither pause nor start.
  pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
  pad->button(SDL_GAMEPAD_BUTTON_START, true);
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(tick().start);
  pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
  EXPECT_FALSE(tick().start);  // the chord stays until both are up
  pad->button(SDL_GAMEPAD_BUTTON_START, false);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(tick().start);
  EXPECT_FALSE(in.take_pause_press());

  // Held for 200 ms: the pause passes through from 120 ms on.
  pad->button(SDL_GAMEPAD_BUTTON_BACK, true);
  tick();
  for (int i = 0; i < 11; ++i) tick(10);  // 110 ms since the press was seen
  EXPECT_FALSE(in.take_pause_press());
  tick(10);  // 120 ms
  EXPECT_TRUE(in.take_pause_press());
  for (int i = 0; i < 8; ++i) tick(10);
  EXPECT_FALSE(in.take_pause_press());
  pad->button(SDL_GAMEPAD_BUTTON_BACK, false);
  tick();
  tick();
  EXPECT_FALSE(in.take_pause_press());

  // Start alone, released in time, reaches the game late but whole.
  pad->button(SDL_GAMEPAD_BUTTON_START, true);
  EXPECT_FALSE(tick().start);
  pad->button(SDL_GAMEPAD_BUTTON_START, false);
  EXPECT_TRUE(tick().start);
  EXPECT_TRUE(tick().start);
  EXPECT_TRUE(tick().start);
  EXPECT_FALSE(tick().start);
}

struct ChordStep {
  bool one, both;
  double at_ms;
  bool coin_in, start_in, pause_in;
  bool coin_out, start_out, pause_out;
};

TEST(MenuChordFilter, Table) {
  const std::vector<std::vector<ChordStep>> runs = {
      // A lone press is held back, then replayed in three polls from the release.
      {{true, false, 0, false, false, true, false, false, false},
       {true, false, 119, false, false, true, false, false, false},
       {false, false, 119.9, false, false, false, false, false, true},
       {false, false, 130, false, false, false, false, false, true},
       {false, false, 140, false, false, false, false, false, true},
       {false, false, 150, false, false, false, false, false, false}},
      // Released after 120 ms: nothing is replayed.
      {{true, false, 0, true, false, false, false, false, false},
       {true, false, 120, true, false, false, true, false, false},
       {false, false, 130, false, false, false, false, false, false}},
      // The chord clears coin, start and pause while either is held.
      {{false, true, 0, true, true, true, false, false, false},
       {true, false, 10, true, true, true, false, false, false},
       {false, false, 20, false, true, false, false, false, false},  // the release still counts
       {false, false, 30, false, true, false, false, true, false}},
      // Nothing held back: nothing to replay.
      {{true, false, 0, false, false, false, false, false, false},
       {false, false, 10, false, false, false, false, false, false}},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    MenuChord chord;
    Clock::time_point t0(std::chrono::hours(2));
    for (size_t i = 0; i < runs[r].size(); ++i) {
      const ChordStep& s = runs[r][i];
      SCOPED_TRACE("run " + std::to_string(r) + " step " + std::to_string(i));
      triforce::Controls c;
      c.coin = s.coin_in;
      c.start = s.start_in;
      bool pause = s.pause_in;
      chord.filter(s.one, s.both,
                   t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(s.at_ms)),
                   c, pause);
      EXPECT_EQ(c.coin, s.coin_out);
      EXPECT_EQ(c.start, s.start_out);
      EXPECT_EQ(pause, s.pause_out);
    }
  }
}

TEST_F(Polling, PauseAndProfilerLatches) {
  // The keyboard's pause works through the key event alone.
  key(SDL_SCANCODE_P, true);
  tick();
  EXPECT_FALSE(in.take_pause_press());
  in.handle_event(key_event(SDL_SCANCODE_P));
  in.handle_event(key_event(SDL_SCANCODE_P, true));
  EXPECT_TRUE(in.take_pause_press());
  in.handle_event(key_event(SDL_SCANCODE_P, true));  // a repeat does not latch again
  EXPECT_FALSE(in.take_pause_press());

  in.handle_event(key_event(SDL_SCANCODE_F7));
  EXPECT_EQ(in.take_profiler_actions(), 1u);
  EXPECT_EQ(in.take_profiler_actions(), 0u);
  key(SDL_SCANCODE_F7, true);
  tick();
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 1u);  // held over two polls: one press
  key(SDL_SCANCODE_F7, false);
  tick();

  // A gamepad's button is also its own joystick's button: SDL sends both
  // events, and the joystick set's binding latches too.
  in.set_bindings(HostInput::Joystick, 32, {"button0"});
  auto pad = VirtualDevice::gamepad();
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 0);
  tick();
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  tick();
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 1u);
  // Bound in both sets, one press is still one press, while held and after.
  in.set_bindings(HostInput::Gamepad, 32, {"a"});
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 1u);
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 0u);
  pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  tick();
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 0u);
  in.set_bindings(HostInput::Gamepad, 32, {});
  stick->button(0, true);
  tick();
  stick->button(0, false);
  tick();
  EXPECT_EQ(in.take_profiler_actions(), 1u);

  // Nothing latches while a capture runs.
  in.start_capture(HostInput::Keyboard, 7);
  stick->button(0, true);
  key(SDL_SCANCODE_F7, true);
  tick();
  stick->button(0, false);
  key(SDL_SCANCODE_F7, false);
  tick();
  EXPECT_TRUE(in.capturing());
  EXPECT_EQ(in.take_profiler_actions(), 0u);
}

TEST_F(Polling, BackgroundInputAndTheKeyboard) {
  in.set_background_input(true);
  EXPECT_TRUE(g_background_keys);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
#ifndef _WIN32
  // No background keyboard here: keys come from the window as before.
  EXPECT_FALSE(in.background_keyboard());
  key(SDL_SCANCODE_SPACE, true);
  EXPECT_TRUE(tick().shoot);
#else
  EXPECT_TRUE(in.background_keyboard());
#endif
  in.set_background_input(false);
  EXPECT_FALSE(g_background_keys);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "0");
}

TEST_F(Polling, RumbleFollowsTheOutputs) {
  in.set_control_set(HostInput::Wheel);
  auto pad = VirtualDevice::gamepad();
  tick();
  pad->rumbles.clear();
  triforce::Outputs o;
  o.torque = 0xC000;  // half of full torque: full rumble
  in.set_outputs(o);
  ASSERT_EQ(pad->rumbles.size(), 1u);
  EXPECT_EQ(pad->rumbles[0], (std::pair<uint16_t, uint16_t>{65535, 32767}));
  o.torque = 0x9000;
  in.set_outputs(o);
  ASSERT_EQ(pad->rumbles.size(), 2u);
  EXPECT_EQ(pad->rumbles[1].first, uint16_t(uint32_t(std::fmin(1.0f, 2.0f * 4096 / 32767.0f) * 65535.0f)));
  // The same strength again changes nothing; another one re-sends.
  in.set_force_feedback(1.0f);
  EXPECT_EQ(pad->rumbles.size(), 2u);
  in.set_force_feedback(0.0f);
  ASSERT_EQ(pad->rumbles.size(), 3u);
  EXPECT_EQ(pad->rumbles[2], (std::pair<uint16_t, uint16_t>{0, 0}));
  in.set_force_feedback(1.0f);
  ASSERT_EQ(pad->rumbles.size(), 4u);
  in.stop_outputs();
  ASSERT_EQ(pad->rumbles.size(), 5u);
  EXPECT_EQ(pad->rumbles[4], (std::pair<uint16_t, uint16_t>{0, 0}));
  // New outputs after a stop rumble again.
  o.torque = 0x4000;
  in.set_outputs(o);
  ASSERT_EQ(pad->rumbles.size(), 6u);
  EXPECT_EQ(pad->rumbles[5], (std::pair<uint16_t, uint16_t>{65535, 32767}));
  // With rumble off nothing is sent.
  testing_support::TempDir dir("kw-rumble");
  std::string path = (dir.path() / "controls_gr4.toml").string();
  ASSERT_TRUE(testing_support::write_file(path, "[force_feedback]\nrumble = false\n"));
  ASSERT_TRUE(in.load(path));
  o.torque = 0x9000;
  in.set_outputs(o);
  EXPECT_EQ(pad->rumbles.size(), 6u);
}

TEST_F(Polling, PlaystationPadIsTheFirstGamepadOnly) {
  EXPECT_FALSE(in.playstation_pad());
  auto ps4 = VirtualDevice::gamepad(0x054C, 0x09CC);
  tick();
  EXPECT_TRUE(in.playstation_pad());
  auto other = VirtualDevice::gamepad(0x045E, 0x028E);
  tick();
  EXPECT_TRUE(in.playstation_pad());
  ps4->detach();
  tick();
  EXPECT_FALSE(in.playstation_pad());
}

TEST_F(Polling, PollingAllocatesNothingOnceRunning) {
  auto pad1 = VirtualDevice::gamepad();
  auto pad2 = VirtualDevice::gamepad(0x054C, 0x09CC);
  auto stick = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_ARCADE_STICK, 4, 12, 1);
  auto wheel = VirtualDevice::joystick(SDL_JOYSTICK_TYPE_WHEEL, 4, 12, 1);
  for (size_t c = 0; c < in.control_count(); ++c) {
    in.set_bindings(HostInput::Gamepad, c, {"a", "b", "leftx", "-lefty", "righttrigger", "dpup"});
    in.set_bindings(HostInput::Joystick, c, {"button0", "axis1+", "-axis2", "hat0up", "button11"});
  }
  tick();
  pad1->axis(SDL_GAMEPAD_AXIS_LEFTX, 20000);
  stick->axis(1, 30000);
  tick();
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 1000; ++i) {
    world.advance_ms(16);
    in.poll();
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(Polling, IdleTicksWriteNoFile) {
  testing_support::TempDir dir("kw-idle");
  std::string path = (dir.path() / "controls_gr4.toml").string();
  ASSERT_TRUE(in.load(path));
  std::filesystem::remove(path);
  auto pad = VirtualDevice::gamepad();
  for (int i = 0; i < 100; ++i) {
    tick(16);
    std::string error;
    ASSERT_TRUE(in.save(&error)) << error;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace input
