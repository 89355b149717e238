// SDL virtual controllers for the host input tests, a settable clock and
// keyboard, and the event pump that hands SDL's events to host input.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "input/host_input.h"

namespace input_testing {

// One attached virtual controller; our own handle sets its state.
class VirtualDevice {
 public:
  static std::unique_ptr<VirtualDevice> gamepad(uint16_t vendor = 0, uint16_t product = 0) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "Test gamepad";
    return attach(desc);
  }
  static std::unique_ptr<VirtualDevice> joystick(SDL_JoystickType type, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = uint16_t(type);
    desc.naxes = uint16_t(axes);
    desc.nbuttons = uint16_t(buttons);
    desc.nhats = uint16_t(hats);
    desc.name = type == SDL_JOYSTICK_TYPE_WHEEL ? "Test wheel" : "Test stick";
    return attach(desc);
  }

  ~VirtualDevice() { detach(); }

  void axis(int a, int16_t v) { SDL_SetJoystickVirtualAxis(joystick_, a, v); }
  void button(int b, bool down) { SDL_SetJoystickVirtualButton(joystick_, b, down); }
  void hat(int h, uint8_t v) { SDL_SetJoystickVirtualHat(joystick_, h, v); }
  // Gamepad triggers rest at the virtual axis's minimum.
  void trigger(SDL_GamepadAxis a, float pressed) { axis(a, int16_t(-32768 + pressed * 65535)); }
  void detach() {
    if (!joystick_) return;
    SDL_CloseJoystick(joystick_);
    SDL_DetachVirtualJoystick(id_);
    joystick_ = nullptr;
  }
  SDL_JoystickID id() const { return id_; }

  std::vector<std::pair<uint16_t, uint16_t>> rumbles;

 private:
  static std::unique_ptr<VirtualDevice> attach(SDL_VirtualJoystickDesc& desc) {
    auto d = std::unique_ptr<VirtualDevice>(new VirtualDevice);
    desc.userdata = d.get();
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualDevice*>(self)->rumbles.push_back({low, high});
      return true;
    };
    d->id_ = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(d->id_, 0u) << SDL_GetError();
    d->joystick_ = SDL_OpenJoystick(d->id_);
    EXPECT_NE(d->joystick_, nullptr) << SDL_GetError();
    if (desc.type == SDL_JOYSTICK_TYPE_GAMEPAD) {
      d->trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
      d->trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
    }
    return d;
  }
  VirtualDevice() = default;
  SDL_JoystickID id_ = 0;
  SDL_Joystick* joystick_ = nullptr;
};

// A clock and keyboard the test moves by hand.
struct FakeWorld {
  input::Clock::time_point now = input::Clock::time_point(std::chrono::hours(1));
  bool keys[SDL_SCANCODE_COUNT] = {};

  void advance_ms(double ms) {
    now += std::chrono::duration_cast<input::Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  }
  void attach_to(input::HostInput& in) {
    input::HostInput::Sources s;
    s.now = [](void* c) { return static_cast<FakeWorld*>(c)->now; };
    s.key_down = [](void* c, SDL_Scancode sc) { return static_cast<FakeWorld*>(c)->keys[sc]; };
    s.context = this;
    in.set_sources(s);
  }
};

// Lets SDL read the virtual devices and hands every event to host input the
// way the launcher does: the capture first, the rest to handle_event.
// Returns the events the capture consumed.
inline std::vector<SDL_EventType> pump(input::HostInput& in) {
  std::vector<SDL_EventType> consumed;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (in.capturing() && in.capture_event(e)) {
      consumed.push_back(SDL_EventType(e.type));
      continue;
    }
    in.handle_event(e);
  }
  return consumed;
}

// SDL with only its virtual controllers, once per test program.
class SdlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_DIRECTINPUT, "0");
    SDL_SetHint(SDL_HINT_XINPUT_ENABLED, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_WGI, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_LINUX_CLASSIC, "0");
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

}  // namespace input_testing
