// The private state of host input, shared by its source files.
#pragma once

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_haptic.h>
#include <SDL3/SDL_joystick.h>

#include <map>
#include <string>
#include <vector>

#include "input/controls.h"
#include "input/host_input.h"

namespace input {

// A capture baseline for an axis whose position was not known yet.
inline constexpr int32_t kUnknownAxis = 0x100000;

// The state behind HostInput: the active control list and its Config, the controls file's path
// with its dirty flag, the opened devices keyed by SDL joystick id, the capture in progress with
// its axis baselines, and the held and pressed flags for pause and the profiler actions.
struct HostInput::Impl {
  struct Device {
    SDL_Gamepad* gamepad = nullptr;
    SDL_Joystick* joystick = nullptr;
    SDL_Haptic* haptic = nullptr;
    // These ids stay -1 until an effect is made; SDL's haptic effect ids are never negative.
    int32_t spring_effect = -1, friction_effect = -1, torque_effect = -1;
    bool wheel = false;
    // -2 lies outside the -1 .. 1 range that constant_effect takes, so it equals no level a poll
    // could send.
    float sent_spring = -2, sent_friction = -2, sent_torque = -2;
    int32_t axes = 0, buttons = 0, hats = 0;
    // What this poll has already asked SDL: every question takes SDL's
    // locks, and full binding lists ask the same ones many times.
    struct Cache {
      // Each *_read mask is as wide as what it covers: 64 bits for the buttons, 32 for pad, 16 for
      // axis[16] and initial, 8 for pad_axis[8] and hat[8].
      uint64_t buttons_read = 0, buttons = 0;
      uint32_t pad_read = 0, pad = 0;
      uint16_t axes_read = 0, initial_read = 0, initial = 0;
      uint8_t pad_axes_read = 0, hats_read = 0;
      int16_t axis[16] = {};
      int16_t pad_axis[8] = {};
      uint8_t hat[8] = {};
    };
    // Mutable so that the static readers, which take a const Device, can still fill it during a
    // poll.
    mutable Cache cache;
  };

  // Starts on the wheel list; reset_config builds its defaults from whichever list this points at.
  const ControlList* list = &kWheelList;
  Config config;
  std::string path;
  MenuChord chord;
  bool dirty = false, keep_bad_file = false;
  std::map<SDL_JoystickID, Device> devices;
  bool capturing = false;
  DeviceKind capture_kind = Keyboard;
  uint64_t capture_control = 0;
  // Axis positions per joystick, taken when a capture starts; kUnknownAxis marks an axis whose
  // position was not known yet.
  std::map<SDL_JoystickID, std::vector<int32_t>> baselines;
  float steer_position = 0;
  bool pause_held = false, pause_pressed = false;
  uint32_t profiler_held = 0, profiler_pressed = 0;
  Clock::time_point last_poll{};
  triforce::Outputs outputs;
  Clock::time_point last_push{};
  Sources sources;

  // Sources.now, when set, replaces the steady clock, as tests do to control time.
  Clock::time_point now() const { return sources.now ? sources.now(sources.context) : Clock::now(); }
  bool key_down(SDL_Scancode scancode) const;
  void update_background() const;
  void reset_config() { config = default_config(*list); }

  void open(SDL_JoystickID id);
  void close(SDL_JoystickID id);
  void start_effects(Device& device);
  void play(Device& device);
  float raw(const Source& source, const Device* device) const;
  static bool pad_button(const Device& device, int button);
  static int16_t pad_axis(const Device& device, int axis);
  static bool joy_button(const Device& device, int button);
  static int16_t joy_axis(const Device& device, int axis);
  static bool joy_axis_known(const Device& device, int axis);
  static uint8_t joy_hat(const Device& device, int hat);
  void read_set(const Bindings& set, const Device* device, int player, bool any_wheel, float* value,
                float* axis) const;
  void finish_capture(const Source& source);
  bool is_gamepad(SDL_JoystickID id) const;
};

}  // namespace input
