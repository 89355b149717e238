// Host input: the keyboard, gamepads, joysticks and wheels read through the
// user's bindings into the cabinet's controls, force feedback back out to
// them, and capture of a new binding. Main thread only.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_haptic.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace triforce {

// The cabinet's inputs as the game reads them.
struct Controls {
  bool test = false, service = false, coin = false, start = false;  // start: player 1's
  bool item = false, cancel = false;
  float steer = 0;              // -1 left .. 1 right
  float gas = 0, brake = 0;     // 0 .. 1
  float lever_x = 0, lever_y = 0;  // player 1, right and up positive
  bool unused = false;
  bool short_pass = false, long_pass = false, shoot = false, dash = false;
  bool tactics_up = false, tactics_middle = false, tactics_down = false;
  float p2_lever_x = 0, p2_lever_y = 0;
  bool p2_start = false, p2_short_pass = false, p2_long_pass = false, p2_shoot = false;
  bool p2_dash = false, p2_tactics_up = false, p2_tactics_middle = false, p2_tactics_down = false;
};

// The cabinet's force-feedback outputs as the game writes them.
struct Outputs {
  uint16_t spring = 0;
  uint16_t friction = 0;
  uint16_t torque = 0;  // 0x8000 centred, 0 no torque at all
};

}  // namespace triforce

namespace input {

// True while background input is on: keys are then read from the system.
extern bool g_background_keys;

using Clock = std::chrono::steady_clock;

// Keeps the gamepad's Back+Start chord (the game's in-game menu) from also
// acting as coin, start or pause: a lone Back or Start is held back for up
// to 120 ms and replayed when released in time.
struct MenuChord {
  bool pending = false;
  bool chord = false;
  Clock::time_point since{};
  bool coin = false, start = false, pause = false;
  int32_t replay = 0;

  void filter(bool one, bool both, Clock::time_point now, triforce::Controls& controls, bool& pause);
};

// A haptic condition effect (spring or friction) with both coefficients x.
SDL_HapticEffect condition_effect(uint16_t type, float x);
// A haptic constant force of level x (-1 .. 1).
SDL_HapticEffect constant_effect(float x);

class HostInput {
 public:
  enum DeviceKind : int32_t { Keyboard = 0, Gamepad = 1, Joystick = 2 };
  enum ControlSet : int32_t { Wheel = 0, Players = 1 };

  // Where the clock and the keyboard state come from; null members keep
  // the steady clock and SDL's keyboard state.
  struct Sources {
    Clock::time_point (*now)(void* context) = nullptr;
    bool (*key_down)(void* context, SDL_Scancode scancode) = nullptr;
    void* context = nullptr;
  };

  HostInput();
  ~HostInput();
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  void set_sources(const Sources& sources);

  void set_control_set(ControlSet set);

  // The controls file. load is false only when the file is not TOML; error
  // then, and for bindings left out, names the path and the problems. A file
  // that cannot be opened leaves the defaults; so does one that opens but is
  // no regular file (a FIFO, a device, a folder), and save never writes over it.
  bool load(const std::string& path, std::string* error = nullptr);
  bool save(std::string* error = nullptr);
  const std::string& path() const;

  // Joystick and gamepad subsystems (and haptics when available).
  bool init(std::string* error = nullptr);
  void handle_event(const SDL_Event& event);
  triforce::Controls poll();

  uint32_t take_profiler_actions();
  bool take_pause_press();

  size_t control_count() const;
  size_t cabinet_control_count() const;
  std::string control_name(size_t control) const;
  std::string control_label(size_t control) const;
  bool control_is_axis(size_t control) const;
  bool steers() const;

  std::vector<std::string> bindings(DeviceKind kind, size_t control) const;
  std::vector<std::string> binding_labels(DeviceKind kind, size_t control) const;
  void remove_binding(DeviceKind kind, size_t control, size_t n);
  void set_bindings(DeviceKind kind, size_t control, const std::vector<std::string>& texts);
  size_t find_control(const std::string& name) const;

  bool playstation_pad() const;

  void start_capture(DeviceKind kind, size_t control);
  void cancel_capture();
  bool capturing() const;
  // True when the capture consumed the event: keep it from the user interface.
  bool capture_event(const SDL_Event& event);

  float force_feedback() const;
  void set_force_feedback(float strength);
  float steer_speed() const;
  void set_steer_speed(float speed);
  bool background_input() const;
  void set_background_input(bool on);
  // Whether this system can read the keyboard while another window has the focus.
  bool background_keyboard() const;
  float deadzone(DeviceKind kind) const;
  void set_deadzone(DeviceKind kind, float deadzone);
  void restore_defaults();

  void set_outputs(const triforce::Outputs& outputs);
  void stop_outputs();

  // The wheel's step of a poll: values by control of the wheel set, the
  // steering axis, the step time in seconds.
  void read_wheel(const float* values, float steer_axis, float dt, triforce::Controls& controls);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace input
