// Host input: devices, polling and force feedback.
#include <SDL3/SDL_keyboard.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/effects.h"
#include "input/host_input.h"
#include "input/host_input_impl.h"

namespace input {

namespace {

using namespace std::chrono_literals;

// How long after the first of Back or Start the other can still arrive to form the Back+Start
// chord; coin, start and pause seen in that window are held back rather than passed on.
constexpr auto kChordHold = std::chrono::duration<double, std::milli>(119.999999);
// Unchanged outputs are pushed again only after this long. It is shorter than the 250 ms a rumble
// lasts, so rumbling gamepads are refreshed before their rumble runs out.
constexpr auto kRefresh = 150ms;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A zeroed direction whose only setting is the steering-axis type, shared by every effect made
// here.
SDL_HapticDirection steering_direction() {
  SDL_HapticDirection d{};
  d.type = SDL_HAPTIC_STEERING_AXIS;
  return d;
}

bool is_trigger(int32_t axis) {
  return axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
}

}  // namespace

SDL_HapticEffect condition_effect(uint16_t type, float x) {
  SDL_HapticEffect e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.condition.type = type;
  e.condition.direction = steering_direction();
  e.condition.length = SDL_HAPTIC_INFINITY;
  for (int i = 0; i < 3; ++i) {
    e.condition.right_sat[i] = 0xFFFF;
    e.condition.left_sat[i] = 0xFFFF;
    e.condition.right_coeff[i] = int16_t(x * 32767);
    e.condition.left_coeff[i] = int16_t(x * 32767);
  }
  return e;
}

// x in -1 .. 1 becomes the level, so -1 gives -32767; the length is infinite like the condition
// effects.
SDL_HapticEffect constant_effect(float x) {
  SDL_HapticEffect e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_HAPTIC_CONSTANT;
  e.constant.type = SDL_HAPTIC_CONSTANT;
  e.constant.direction = steering_direction();
  e.constant.length = SDL_HAPTIC_INFINITY;
  e.constant.level = int16_t(x * 32767);
  return e;
}

// s is the user's strength, 0 .. 2, so results are clamped after scaling. Torque is centred on
// 32768: 49151 at s = 1 gives (49151 - 32768) / 32767 = 0.5. A raw torque of 0 is taken as no
// torque rather than full torque one way.
EffectValues effect_values(const triforce::Outputs& o, float s) {
  EffectValues v;
  v.spring = clampf(s * o.spring / 32767.0f, 0, 1);
  v.friction = clampf(s * o.friction / 32767.0f, 0, 1);
  v.torque = o.torque == 0 ? 0 : clampf(s * (float(o.torque) - 32768.0f) / 32767.0f, -1, 1);
  return v;
}

// kNothingSent lies outside every value range, so the first value after creation or a stop always
// differs and gets UpdateAndRun.
EffectStep effect_step(float sent, float value) {
  if (sent == value) return EffectStep::Keep;
  return sent == kNothingSent ? EffectStep::UpdateAndRun : EffectStep::Update;
}

// Torque magnitude is doubled and capped at 1, so 0.25 gives strength 0.5, low 32767, high 16383
// for 250 ms. Zero torque gives a duration of 0.
Rumble rumble_for(float torque) {
  float strength = std::fmin(1.0f, 2.0f * std::fabs(torque));
  Rumble r;
  r.low = uint16_t(uint32_t(strength * 65535.0f));
  r.high = uint16_t(r.low >> 1);
  r.ms = r.low ? 250 : 0;
  return r;
}

// A gamepad rumbles only with rumble turned on, and only if it has no haptic device or that device
// made none of the three effects.
bool rumbles(bool gamepad, bool haptic, bool any_effect, bool rumble_on) {
  return gamepad && rumble_on && (!haptic || !any_effect);
}

// Filters coin, start and pause around the Back+Start chord. While the chord is held, and until
// both buttons are released, all three are cleared. After a single button goes down, presses
// within kChordHold are swallowed and remembered. If the button is released inside the window, the
// remembered presses are replayed for three calls; otherwise they are dropped.
void MenuChord::filter(bool one, bool both, Clock::time_point now, triforce::Controls& c, bool& pause_on) {
  if (both || chord) {
    // Stays true while either button is still down, so releasing one button of the chord does not
    // start a single-button window.
    chord = one || both;
    pending = false;
    replay = 0;
    pause_on = false;
    c.coin = false;
    c.start = false;
    return;
  }
  if (one) {
    if (!pending) {
      pending = true;
      since = now;
      coin = start = pause = false;
    }
    // Past the window the held button is taken as alone, and live presses pass through unchanged.
    if (now - since > kChordHold) return;
    coin = coin || c.coin;
    start = start || c.start;
    pause = pause || pause_on;
    c.coin = c.start = pause_on = false;
    return;
  }
  // Replaying over three calls keeps the press visible for several polls instead of one.
  if (pending && now - since <= kChordHold && (coin || start || pause)) replay = 3;
  pending = false;
  if (replay > 0) {
    --replay;
    c.coin = c.coin || coin;
    c.start = c.start || start;
    pause_on = pause_on || pause;
  }
}

// Open devices answer from their own handle, and unknown ids are asked of SDL.
bool HostInput::Impl::is_gamepad(SDL_JoystickID id) const {
  auto it = devices.find(id);
  return it != devices.end() ? it->second.gamepad != nullptr : SDL_IsGamepad(id);
}

// The gamepad path takes its joystick from the gamepad handle, which is why close() only closes
// the joystick for non-gamepads. Effects start on the local copy before it is stored, and play()
// runs on the stored entry so its sent values are kept in the map.
void HostInput::Impl::open(SDL_JoystickID id) {
  if (devices.count(id)) return;
  Device d;
  if (SDL_IsGamepad(id)) {
    d.gamepad = SDL_OpenGamepad(id);
    if (!d.gamepad) return;
    d.joystick = SDL_GetGamepadJoystick(d.gamepad);
  } else {
    d.joystick = SDL_OpenJoystick(id);
  }
  if (!d.joystick) {
    if (d.gamepad) SDL_CloseGamepad(d.gamepad);
    return;
  }
  // These counts let read_set skip bindings to buttons, axes or hats this device lacks.
  d.wheel = SDL_GetJoystickType(d.joystick) == SDL_JOYSTICK_TYPE_WHEEL;
  d.axes = SDL_GetNumJoystickAxes(d.joystick);
  d.buttons = SDL_GetNumJoystickButtons(d.joystick);
  d.hats = SDL_GetNumJoystickHats(d.joystick);
  const char* name = SDL_GetJoystickName(d.joystick);
  std::fprintf(stderr, "[input] %s connected: %s\n", d.gamepad ? "gamepad" : "joystick", name ? name : "?");
  d.haptic = SDL_OpenHapticFromJoystick(d.joystick);
  if (d.haptic) start_effects(d);
  Device& stored = devices.emplace(id, d).first->second;
  play(stored);
}

void HostInput::Impl::close(SDL_JoystickID id) {
  auto it = devices.find(id);
  if (it == devices.end()) return;
  Device& d = it->second;
  if (d.haptic) SDL_CloseHaptic(d.haptic);
  if (d.gamepad) SDL_CloseGamepad(d.gamepad);
  else SDL_CloseJoystick(d.joystick);
  devices.erase(it);
}

// Autocentre is turned off so the only centring comes from the spring effect. Each effect the
// device supports is created at zero strength and run once; its infinite length keeps it active.
// An id of -1 marks an effect the device lacks or failed to create.
void HostInput::Impl::start_effects(Device& d) {
  uint32_t features = SDL_GetHapticFeatures(d.haptic);
  if (features & SDL_HAPTIC_AUTOCENTER) SDL_SetHapticAutocenter(d.haptic, 0);
  if (features & SDL_HAPTIC_GAIN) SDL_SetHapticGain(d.haptic, 100);
  auto make = [&](uint32_t feature, SDL_HapticEffect effect) {
    if (!(features & feature)) return -1;
    int id = SDL_CreateHapticEffect(d.haptic, &effect);
    if (id >= 0) SDL_RunHapticEffect(d.haptic, id, 1);
    return id < 0 ? -1 : id;
  };
  d.spring_effect = make(SDL_HAPTIC_SPRING, condition_effect(SDL_HAPTIC_SPRING, 0));
  d.friction_effect = make(SDL_HAPTIC_FRICTION, condition_effect(SDL_HAPTIC_FRICTION, 0));
  d.torque_effect = make(SDL_HAPTIC_CONSTANT, constant_effect(0));
  if (d.spring_effect >= 0 || d.friction_effect >= 0 || d.torque_effect >= 0)
    std::fprintf(stderr, "[input] force feedback:%s%s%s\n", d.spring_effect >= 0 ? " spring" : "",
                 d.friction_effect >= 0 ? " friction" : "", d.torque_effect >= 0 ? " torque" : "");
}

// Each effect is sent only when its value changed from the last one sent, and it is run again when
// that last value is kNothingSent. Rumble is used instead when the gamepad has no working effect.
void HostInput::Impl::play(Device& d) {
  EffectValues v = effect_values(outputs, config.force_feedback);
  bool any_effect = d.spring_effect >= 0 || d.friction_effect >= 0 || d.torque_effect >= 0;
  if (d.haptic) {
    auto apply = [&](int32_t id, float& sent, float value, const SDL_HapticEffect& effect) {
      if (id < 0) return;
      EffectStep step = effect_step(sent, value);
      if (step == EffectStep::Keep) return;
      SDL_HapticEffect e = effect;
      SDL_UpdateHapticEffect(d.haptic, id, &e);
      if (step == EffectStep::UpdateAndRun) SDL_RunHapticEffect(d.haptic, id, 1);
      sent = value;
    };
    apply(d.spring_effect, d.sent_spring, v.spring, condition_effect(SDL_HAPTIC_SPRING, v.spring));
    apply(d.friction_effect, d.sent_friction, v.friction, condition_effect(SDL_HAPTIC_FRICTION, v.friction));
    apply(d.torque_effect, d.sent_torque, v.torque, constant_effect(v.torque));
  }
  if (rumbles(d.gamepad != nullptr, d.haptic != nullptr, any_effect, config.rumble)) {
    Rumble r = rumble_for(v.torque);
    SDL_RumbleGamepad(d.gamepad, r.low, r.high, r.ms);
  }
}

// Unchanged outputs are pushed again only after kRefresh, and then only to rumbling gamepads. For
// example, with the same outputs, a call 100 ms after the last push returns; one at 160 ms
// refreshes rumble but skips haptic devices. Changed outputs reach every device at once.
void HostInput::set_outputs(const triforce::Outputs& o) {
  Impl& s = *impl_;
  bool same = o.spring == s.outputs.spring && o.friction == s.outputs.friction && o.torque == s.outputs.torque;
  s.outputs = o;
  Clock::time_point now = s.now();
  if (same && now - s.last_push <= kRefresh) return;
  s.last_push = now;
  for (auto& [id, d] : s.devices) {
    bool any_effect = d.spring_effect >= 0 || d.friction_effect >= 0 || d.torque_effect >= 0;
    // Unchanged values only keep the rumble going: it runs out after 250 ms.
    if (same && !rumbles(d.gamepad != nullptr, d.haptic != nullptr, any_effect, s.config.rumble)) continue;
    s.play(d);
  }
}

// Resetting the sent values to kNothingSent makes the next play() update and re-run each stopped
// effect.
void HostInput::stop_outputs() {
  for (auto& [id, d] : impl_->devices) {
    if (d.haptic) {
      for (int32_t e : {d.spring_effect, d.friction_effect, d.torque_effect})
        if (e >= 0) SDL_StopHapticEffect(d.haptic, e);
    }
    d.sent_spring = d.sent_friction = d.sent_torque = kNothingSent;
    if (d.gamepad) SDL_RumbleGamepad(d.gamepad, 0, 0, 0);
  }
}

// Button and key presses are latched here as well as in poll(), so a press that comes and goes
// between two polls still counts. Profiler bit numbers start just after the pause control: with
// pause at index 11, control 12 is bit 0.
void HostInput::handle_event(const SDL_Event& event) {
  Impl& s = *impl_;
  const ControlList& list = *s.list;
  switch (event.type) {
    case SDL_EVENT_JOYSTICK_REMOVED:
      s.close(event.jdevice.which);
      break;
    case SDL_EVENT_JOYSTICK_ADDED:
      s.open(event.jdevice.which);
      break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN: {
      // A capture owns the buttons. A gamepad's press also comes as its own
      // joystick's button, which latches through the joystick set; both come
      // in one pump, so a press bound in both sets sets its bit once.
      if (s.capturing) break;
      bool pad = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
      const Bindings& set = pad ? s.config.gamepad : s.config.joystick;
      Source want;
      want.kind = pad ? Source::PadButton : Source::JoyButton;
      want.code = pad ? event.gbutton.button : event.jbutton.button;
      for (size_t c = list.pause_index + 1; c < list.count && c < set.controls.size(); ++c)
        for (const Source& b : set.controls[c])
          if (b.kind == want.kind && b.code == want.code) s.profiler_pressed |= 1u << (c - list.pause_index - 1);
      break;
    }
    case SDL_EVENT_KEY_DOWN: {
      // Auto-repeat is ignored, so holding a key latches once.
      if (event.key.repeat) break;
      const Bindings& set = s.config.keyboard;
      int32_t code = int32_t(event.key.scancode);
      // Pause is checked before the capture test, so a keyboard pause still latches during a
      // capture.
      if (list.pause_index < set.controls.size())
        for (const Source& b : set.controls[list.pause_index])
          if (b.kind == Source::Key && b.code == code) s.pause_pressed = true;
      if (s.capturing) break;
      for (size_t c = list.pause_index + 1; c < list.count && c < set.controls.size(); ++c)
        for (const Source& b : set.controls[c])
          if (b.kind == Source::Key && b.code == code) s.profiler_pressed |= 1u << (c - list.pause_index - 1);
      break;
    }
    default:
      break;
  }
}

// Each button is read from SDL at most once per poll. pad_read marks which bits were read and pad
// holds their values; both are cleared by poll(). Buttons outside 0 .. 31 bypass the cache.
bool HostInput::Impl::pad_button(const Device& d, int b) {
  if (b < 0 || b >= 32) return SDL_GetGamepadButton(d.gamepad, SDL_GamepadButton(b));
  const uint32_t bit = 1u << b;
  if (!(d.cache.pad_read & bit)) {
    d.cache.pad_read |= bit;
    if (SDL_GetGamepadButton(d.gamepad, SDL_GamepadButton(b))) d.cache.pad |= bit;
  }
  return d.cache.pad & bit;
}

int16_t HostInput::Impl::pad_axis(const Device& d, int a) {
  // Same per-poll caching for gamepad axes 0 .. 7.
  if (a < 0 || a >= 8) return SDL_GetGamepadAxis(d.gamepad, SDL_GamepadAxis(a));
  if (!(d.cache.pad_axes_read & (1u << a))) {
    d.cache.pad_axes_read |= uint8_t(1u << a);
    d.cache.pad_axis[a] = SDL_GetGamepadAxis(d.gamepad, SDL_GamepadAxis(a));
  }
  return d.cache.pad_axis[a];
}

// Same per-poll caching for joystick buttons 0 .. 63.
bool HostInput::Impl::joy_button(const Device& d, int b) {
  if (b < 0 || b >= 64) return SDL_GetJoystickButton(d.joystick, b);
  const uint64_t bit = uint64_t(1) << b;
  if (!(d.cache.buttons_read & bit)) {
    d.cache.buttons_read |= bit;
    if (SDL_GetJoystickButton(d.joystick, b)) d.cache.buttons |= bit;
  }
  return d.cache.buttons & bit;
}

// Same per-poll caching for joystick axes 0 .. 15.
int16_t HostInput::Impl::joy_axis(const Device& d, int a) {
  if (a < 0 || a >= 16) return SDL_GetJoystickAxis(d.joystick, a);
  if (!(d.cache.axes_read & (1u << a))) {
    d.cache.axes_read |= uint16_t(1u << a);
    d.cache.axis[a] = SDL_GetJoystickAxis(d.joystick, a);
  }
  return d.cache.axis[a];
}

// Caches whether SDL reports an initial state for the axis; read_set skips joystick axes bound to
// non-axis controls until this is true.
bool HostInput::Impl::joy_axis_known(const Device& d, int a) {
  Sint16 initial;
  if (a < 0 || a >= 16) return SDL_GetJoystickAxisInitialState(d.joystick, a, &initial);
  if (!(d.cache.initial_read & (1u << a))) {
    d.cache.initial_read |= uint16_t(1u << a);
    if (SDL_GetJoystickAxisInitialState(d.joystick, a, &initial)) d.cache.initial |= uint16_t(1u << a);
  }
  return d.cache.initial & (1u << a);
}

// Same per-poll caching for hats 0 .. 7.
uint8_t HostInput::Impl::joy_hat(const Device& d, int h) {
  if (h < 0 || h >= 8) return SDL_GetJoystickHat(d.joystick, h);
  if (!(d.cache.hats_read & (1u << h))) {
    d.cache.hats_read |= uint8_t(1u << h);
    d.cache.hat[h] = SDL_GetJoystickHat(d.joystick, h);
  }
  return d.cache.hat[h];
}

// Buttons, keys and hat directions give 0 or 1, and axes give -1 .. 1. The clamp maps -32768 to
// exactly -1. A missing device, or a pad binding on a non-gamepad, gives 0.
float HostInput::Impl::raw(const Source& b, const Device* d) const {
  switch (b.kind) {
    case Source::Key:
      return key_down(SDL_Scancode(b.code)) ? 1.0f : 0.0f;
    case Source::PadButton:
      return d && d->gamepad && pad_button(*d, b.code) ? 1.0f : 0.0f;
    case Source::PadAxis:
      if (!d || !d->gamepad) return 0;
      return clampf(pad_axis(*d, b.code) / 32767.0f, -1, 1);
    case Source::JoyButton:
      return d && joy_button(*d, b.code) ? 1.0f : 0.0f;
    case Source::JoyAxis:
      if (!d) return 0;
      return clampf(joy_axis(*d, b.code) / 32767.0f, -1, 1);
    case Source::JoyHat:
      return d && (joy_hat(*d, b.code) & b.hat) ? 1.0f : 0.0f;
    default:
      return 0;
  }
}

// Merges one set into value and axis, keeping the largest value and the axis reading of largest
// magnitude across the keyboard and all devices. Axis readings are rescaled past the dead zone: dz
// 0.2 and v 0.6 give (0.6 - 0.2) / 0.8 = 0.5.
void HostInput::Impl::read_set(const Bindings& set, const Device* d, int player, bool any_wheel, float* value,
                               float* axis) const {
  const float dz = set.deadzone;
  for (size_t c = 0; c < list->count && c < set.controls.size() && c < kMaxControls; ++c) {
    const Control& control = list->controls[c];
    if (!d && c == list->pause_index) continue;  // the keyboard's pause is the latch's
    // Controls tied to a player only read the device with that position in poll()'s order.
    if (d && control.player != 0 && control.player != player) continue;
    for (const Source& b : set.controls[c]) {
      if (d) {
        if (b.kind == Source::JoyButton && b.code >= d->buttons) continue;
        if (b.kind == Source::JoyAxis && b.code >= d->axes) continue;
        if (b.kind == Source::JoyHat && b.code >= d->hats) continue;
      }
      bool is_axis = b.kind == Source::PadAxis || b.kind == Source::JoyAxis;
      if (control.axis) {
        if (!is_axis) continue;
        // With a wheel connected, only wheels steer among the plain joysticks.
        if (b.kind == Source::JoyAxis && any_wheel && d && !d->gamepad && !d->wheel) continue;
        float v = raw(b, d);
        float a = std::fabs(v) <= dz ? 0.0f : (std::fabs(v) - dz) / (1 - dz);
        if (v < 0) a = -a;
        if (b.inverted) a = -a;
        if (std::fabs(a) > std::fabs(axis[c])) axis[c] = a;
        continue;
      }
      float v;
      if (is_axis) {
        if (b.kind == Source::JoyAxis) {
          if (!joy_axis_known(*d, b.code)) continue;
        }
        // Whole non-trigger axes are mapped from -1 .. 1 to 0 .. 1, and triggers are already 0 ..
        // 1. Only analog controls subtract the dead zone: a '+' half at 0.6 with dz 0.2 gives 0.5.
        const float d0 = control.analog ? dz : 0.0f;
        v = raw(b, d);
        if (b.inverted) v = -v;
        if (b.half == 1) v = std::fmax(0.0f, v);
        else if (b.half == 2) v = std::fmax(0.0f, -v);
        else if (!(b.kind == Source::PadAxis && is_trigger(b.code))) v = (v + 1) / 2;
        v = clampf((v - d0) / (1 - d0), 0, 1);
      } else {
        v = raw(b, d);
      }
      if (v > value[c]) value[c] = v;
    }
  }
}

// Digital steering moves steer_position toward its target by steer_speed per second, doubled when
// centring or reversing. For example, speed 4 and dt 0.016 give a step of 0.064; reversing from
// -0.5 toward 1 uses 0.128, giving -0.372. The analog axis is added on top, and buttons count
// above 0.5.
void HostInput::read_wheel(const float* value, float steer_axis, float dt, triforce::Controls& c) {
  Impl& s = *impl_;
  float target = value[2] - value[1];  // steer_right - steer_left
  float step = dt * s.config.steer_speed;
  if (target == 0 || target * s.steer_position < 0) step *= 2;
  float& pos = s.steer_position;
  if (pos < target) pos = std::fmin(pos + step, target);
  else if (pos > target) pos = std::fmax(pos - step, target);
  c.steer = clampf(steer_axis + pos, -1, 1);
  c.gas = value[3];
  c.brake = value[4];
  c.item = value[5] > 0.5f;
  c.cancel = value[6] > 0.5f;
  c.start = value[7] > 0.5f;
  c.coin = value[8] > 0.5f;
  c.test = value[9] > 0.5f;
  c.service = value[10] > 0.5f;
}

namespace {

// Each lever adds its analog axis to its digital directions and is clamped, so a stick and a key
// together cannot exceed full travel.
void read_players(const float* v, const float* a, triforce::Controls& c) {
  auto on = [&](int i) { return v[i] > 0.5f; };
  c.lever_x = clampf(a[0] + v[3] - v[2], -1, 1);
  c.lever_y = clampf(a[1] + v[4] - v[5], -1, 1);
  c.start = on(6);
  c.short_pass = on(7);
  c.long_pass = on(8);
  c.shoot = on(9);
  c.dash = on(10);
  c.tactics_up = on(11);
  c.tactics_middle = on(12);
  c.tactics_down = on(13);
  c.p2_lever_x = clampf(a[14] + v[17] - v[16], -1, 1);
  c.p2_lever_y = clampf(a[15] + v[18] - v[19], -1, 1);
  c.p2_start = on(20);
  c.p2_short_pass = on(21);
  c.p2_long_pass = on(22);
  c.p2_shoot = on(23);
  c.p2_dash = on(24);
  c.p2_tactics_up = on(25);
  c.p2_tactics_middle = on(26);
  c.p2_tactics_down = on(27);
  c.coin = on(28);
  c.test = on(29);
  c.service = on(30);
}

}  // namespace

// Clears every device's read cache, then merges the keyboard and each device in turn. Devices are
// numbered 1, 2, ... in iteration order to match players. It then applies the menu chord and turns
// held pause and profiler controls into pressed edges.
triforce::Controls HostInput::poll() {
  Impl& s = *impl_;
  const ControlList& list = *s.list;
  Clock::time_point now = s.now();
  float dt = std::chrono::duration<float>(now - s.last_poll).count();
  s.last_poll = now;

  bool any_wheel = false;
  for (const auto& [id, d] : s.devices) {
    d.cache = Impl::Device::Cache{};
    if (!d.gamepad && d.wheel) any_wheel = true;
  }

  float value[kMaxControls] = {};
  float axis[kMaxControls] = {};
  s.read_set(s.config.keyboard, nullptr, 0, any_wheel, value, axis);
  int player = 0;
  for (const auto& [id, d] : s.devices) {
    ++player;
    s.read_set(d.gamepad ? s.config.gamepad : s.config.joystick, &d, player, any_wheel, value, axis);
  }

  triforce::Controls c;
  // dt is capped at 0.1 s so a stall cannot jump digital steering far in one poll.
  if (list.steers) read_wheel(value, axis[0], std::fmin(dt, 0.1f), c);
  else read_players(value, axis, c);

  bool one = false, both = false;
  // "both" is set if any one gamepad holds Back and Start together; "one" is set if a gamepad
  // holds just one of them.
  for (const auto& [id, d] : s.devices) {
    if (!d.gamepad) continue;
    bool back = Impl::pad_button(d, SDL_GAMEPAD_BUTTON_BACK);
    bool start = Impl::pad_button(d, SDL_GAMEPAD_BUTTON_START);
    if (back && start) both = true;
    else if (back || start) one = true;
  }
  bool pause = value[list.pause_index] > 0.5f;
  s.chord.filter(one, both, now, c, pause);
  // Only the rising edge latches a pause press.
  if (pause && !s.pause_held) s.pause_pressed = true;
  s.pause_held = pause;

  uint32_t held = 0;
  for (size_t i = list.pause_index + 1; i < list.count && i < kMaxControls; ++i)
    if (value[i] > 0.5f) held |= 1u << (i - list.pause_index - 1);
  // Only bits newly held since the last poll are latched, and none during a capture; profiler_held
  // still updates, so a control held through a capture does not fire when it ends.
  if (!s.capturing) s.profiler_pressed |= held & ~s.profiler_held;
  s.profiler_held = held;
  return c;
}

}  // namespace input
