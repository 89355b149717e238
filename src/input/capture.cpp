// Host input: capturing a new binding from the next suitable event.
#include <SDL3/SDL_keyboard.h>

#include <cstdlib>

#include "input/host_input.h"
#include "input/host_input_impl.h"

namespace input {

namespace {

// An axis must move at least this far from its baseline before it becomes a binding, which is
// about half of SDL's range of plus or minus 32767. Smaller drift and noise are swallowed.
constexpr int32_t kMoved = 16000;
// A joystick baseline above this counts as a pedal resting high and is bound inverted. One below
// minus this counts as a pedal resting low and is bound whole. Anything in between counts as a
// centred stick and is bound by the half it moved toward.
constexpr int32_t kPedalRest = 24000;

// Unknown devices and out-of-range axes give 0, so such axes are treated as centred.
int32_t baseline_of(const std::map<SDL_JoystickID, std::vector<int32_t>>& baselines, SDL_JoystickID id,
                    int axis) {
  auto it = baselines.find(id);
  if (it == baselines.end() || axis < 0 || size_t(axis) >= it->second.size()) return 0;
  return it->second[size_t(axis)];
}

}  // namespace

// Any earlier capture is dropped first, and a control index past the list leaves capture off.
// Every device's axes are sampled now, so capture_event can tell a deliberate movement from where
// an axis already rests, such as a pressed pedal.
void HostInput::start_capture(DeviceKind kind, size_t control) {
  Impl& s = *impl_;
  s.capturing = false;
  s.baselines.clear();
  if (control >= s.list->count) return;
  s.capturing = true;
  s.capture_kind = kind;
  s.capture_control = control;
  for (const auto& [id, d] : s.devices) {
    std::vector<int32_t>& axes = s.baselines[id];
    if (d.gamepad) {
      for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a)
        axes.push_back(SDL_GetGamepadAxis(d.gamepad, SDL_GamepadAxis(a)));
    } else {
      for (int a = 0; a < d.axes; ++a) {
        // When SDL has no initial state for the axis, kUnknownAxis is stored instead. The first
        // motion event for that axis then fills in the baseline.
        Sint16 initial;
        axes.push_back(SDL_GetJoystickAxisInitialState(d.joystick, a, &initial) ? SDL_GetJoystickAxis(d.joystick, a)
                                                                                : kUnknownAxis);
      }
    }
  }
}

void HostInput::cancel_capture() { impl_->capturing = false; }

bool HostInput::capturing() const { return impl_->capturing; }

// A duplicate source is not added again, and dirty is set only when the list really grew. Capture
// ends either way.
void HostInput::Impl::finish_capture(const Source& source) {
  std::vector<Source>& list = bindings_of(config, capture_kind).controls[capture_control];
  bool present = false;
  for (const Source& b : list) present = present || b == source;
  if (!present) {
    list.push_back(source);
    dirty = true;
  }
  capturing = false;
}

// Returns true when capture swallowed the event, false when other handlers should still see it.
// Escape cancels capture without binding anything.
bool HostInput::capture_event(const SDL_Event& event) {
  Impl& s = *impl_;
  if (!s.capturing) return false;
  const bool axis = s.capture_control < s.list->count && s.list->controls[s.capture_control].axis;
  // Any capture_kind other than Keyboard or Gamepad is handled as Joystick.
  const DeviceKind kind = s.capture_kind == Keyboard ? Keyboard : s.capture_kind == Gamepad ? Gamepad : Joystick;
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      SDL_Scancode sc = event.key.scancode;
      if (sc == SDL_SCANCODE_ESCAPE) {
        s.capturing = false;
      } else if (kind == Keyboard && !axis && !event.key.repeat && sc != SDL_SCANCODE_UNKNOWN) {
        const char* name = SDL_GetScancodeName(sc);
        if (name && *name) {
          Source b;
          b.kind = Source::Key;
          b.code = int32_t(sc);
          s.finish_capture(b);
        }
      }
      return true;
    }
    case SDL_EVENT_KEY_UP:
      // The menu must see every key-up, or it takes the key as still held.
      return false;
    case SDL_EVENT_TEXT_INPUT:
      return true;
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
      if (kind != Joystick) return false;
      SDL_JoystickID id = event.jaxis.which;
      // A device that is also a gamepad is bound only through its gamepad events, so its raw
      // joystick events are swallowed here.
      if (s.is_gamepad(id)) return true;
      int a = event.jaxis.axis;
      int32_t v = event.jaxis.value;
      auto it = s.baselines.find(id);
      // This is the deferred baseline from start_capture: the first report only records the rest
      // position and never binds.
      if (it != s.baselines.end() && size_t(a) < it->second.size() && it->second[size_t(a)] == kUnknownAxis) {
        it->second[size_t(a)] = v;  // the first report is where the axis rests
        return true;
      }
      int32_t b = baseline_of(s.baselines, id, a);
      // Example: with a baseline of 0, a value of 15000 is under kMoved and is swallowed, while
      // 20000 binds.
      if (std::abs(v - b) < kMoved) return true;
      Source src;
      src.kind = Source::JoyAxis;
      src.code = a;
      // Example: a pedal resting at 32767 that is pressed toward -32768 binds inverted as a whole
      // axis. A stick centred at 0 and pushed to -20000 binds half 2, the negative half. An axis
      // control always takes the whole axis, not inverted.
      if (!axis) {
        if (b > kPedalRest) src.inverted = true;
        else if (b >= -kPedalRest) src.half = v - b > 0 ? 1 : 2;
      }
      s.finish_capture(src);
      return true;
    }
    case SDL_EVENT_JOYSTICK_HAT_MOTION: {
      if (kind != Joystick) return false;
      if (axis || s.is_gamepad(event.jhat.which)) return true;
      uint8_t v = event.jhat.value;
      // Only the four single directions bind. A diagonal, such as up and right together, is
      // swallowed without ending capture.
      if (v == SDL_HAT_UP || v == SDL_HAT_RIGHT || v == SDL_HAT_DOWN || v == SDL_HAT_LEFT) {
        Source src;
        src.kind = Source::JoyHat;
        src.code = event.jhat.hat;
        src.hat = v;
        s.finish_capture(src);
      }
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN: {
      if (kind != Joystick) return false;
      if (!axis && !s.is_gamepad(event.jbutton.which)) {
        Source src;
        src.kind = Source::JoyButton;
        src.code = event.jbutton.button;
        s.finish_capture(src);
      }
      return true;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      // While capturing, gamepad axis motion is swallowed whatever kind is being captured.
      if (kind != Gamepad) return true;
      int a = event.gaxis.axis;
      int32_t v = event.gaxis.value;
      int32_t b = baseline_of(s.baselines, event.gaxis.which, a);
      // An unknown baseline counts as 0 here, so the first large movement binds at once.
      if (b == kUnknownAxis) b = 0;
      if (std::abs(v - b) < kMoved) return true;
      bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
      // Triggers cannot drive an axis control. For a button control, a trigger binds whole, while
      // a stick binds the half it moved toward (1 for positive, 2 for negative).
      if (axis && trigger) return true;
      Source src;
      src.kind = Source::PadAxis;
      src.code = a;
      if (!axis && !trigger) src.half = v - b > 0 ? 1 : 2;
      s.finish_capture(src);
      return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
      if (kind == Gamepad && !axis) {
        Source src;
        src.kind = Source::PadButton;
        src.code = event.gbutton.button;
        s.finish_capture(src);
      }
      return true;
    }
    // Gamepad button-ups are swallowed, unlike key-ups, which the menu must still receive.
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      return true;
    default:
      return false;
  }
}

}  // namespace input
