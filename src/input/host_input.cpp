// Host input: the controls file, the bindings and the options.
#include "input/host_input.h"

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "input/background_keys.h"
#include "input/host_input_impl.h"
#include "os/atomic_write.h"
#include "os/text.h"

namespace input {

// Mirrors config.background_input for key_down(), and is set by update_background().
bool g_background_keys = false;

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Order of preference: the background keyboard when enabled and supported, then the injected key
// source, then SDL's state array with its index bounds checked.
bool HostInput::Impl::key_down(SDL_Scancode scancode) const {
  if (g_background_keys && background_keyboard_supported()) return background_key_down(scancode);
  if (sources.key_down) return sources.key_down(sources.context, scancode);
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  return state && int(scancode) >= 0 && int(scancode) < count && state[scancode];
}

// The SDL hint lets joystick events arrive while the window is unfocused, matching the keyboard
// setting.
void HostInput::Impl::update_background() const {
  g_background_keys = config.background_input;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, config.background_input ? "1" : "0");
}

// last_poll starts at construction so the first poll's dt is small.
HostInput::HostInput() : impl_(std::make_unique<Impl>()) {
  impl_->reset_config();
  impl_->last_poll = impl_->now();
}

// close() erases the entry, so taking begin() each time empties the map.
HostInput::~HostInput() {
  while (!impl_->devices.empty()) impl_->close(impl_->devices.begin()->first);
}

// The next poll's dt is measured from this point.
void HostInput::set_sources(const Sources& sources) {
  impl_->sources = sources;
  impl_->last_poll = impl_->now();
}

// The configuration is reset to the new list's defaults and marked clean, so nothing is saved
// until a change is made.
void HostInput::set_control_set(ControlSet set) {
  impl_->list = set == Players ? &kPlayersList : &kWheelList;
  impl_->reset_config();
  impl_->dirty = false;
  impl_->update_background();
}

// A missing file is first created with the default text. A read failure falls back to that text,
// and failures other than "cannot open " mark the file as kept. A syntax error moves the file to
// ".bad" and marks the defaults dirty so the next save writes them; if the move fails, saving
// stays off.
bool HostInput::load(const std::string& path, std::string* error) {
  Impl& s = *impl_;
  s.path = path;
  s.dirty = false;
  std::filesystem::path native = os::utf8_path(path);
  std::error_code ec;
  auto status = std::filesystem::status(native, ec);
  if (ec || !std::filesystem::exists(status)) {
    if (native.has_parent_path()) std::filesystem::create_directories(native.parent_path(), ec);
    if (FILE* f = os::fopen_utf8(path, "wb")) {
      std::string_view text = s.list->default_text;
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  std::string text, why;
  if (!os::read_file(path, &text, &why)) {
    text = s.list->default_text;
    // Something that opens but is no regular file (a FIFO, a device, a
    // folder) or cannot be read whole is never replaced by a save.
    if (why.rfind("cannot open ", 0) != 0) s.keep_bad_file = true;
  }
  // Parsing overlays the defaults, so settings left out keep their default values.
  s.reset_config();
  std::string warnings;
  bool ok = parse_config(text, *s.list, &s.config, &warnings);
  if (ok) {
    if (!warnings.empty() && error) *error = path + ": " + warnings;
  } else {
    std::filesystem::path bad = native;
    bad += ".bad";
    std::error_code rm, mv;
    // Any older ".bad" file is removed so this one can take its name.
    std::filesystem::remove(bad, rm);
    std::filesystem::rename(native, bad, mv);
    if (!mv) {
      s.dirty = true;
      if (error)
        *error = path + ": " + warnings + ". It was kept as " + os::utf8(native.filename()) +
                 ".bad; the default controls are used.";
    } else {
      s.keep_bad_file = true;
      if (error)
        *error = path + ": " + warnings + ". The default controls are used, and changes are not saved until it is fixed.";
    }
  }
  s.update_background();
  return ok;
}

// Returns true without writing when nothing changed, no path was loaded, or a bad file must be
// kept. dirty is cleared only after a successful write.
bool HostInput::save(std::string* error) {
  Impl& s = *impl_;
  if (!s.dirty || s.path.empty() || s.keep_bad_file) return true;
  std::string text = file_text(*s.list, s.config);
  if (!os::write_file_atomically(s.path, text, error)) return false;
  s.dirty = false;
  return true;
}

const std::string& HostInput::path() const { return impl_->path; }

// A failure of the haptic subsystem is ignored; only joystick and gamepad are required.
bool HostInput::init(std::string* error) {
  bool ok = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
  if (ok) {
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
  } else if (error) {
    *error = SDL_GetError();
  }
  return ok;
}

// Returns and clears the latched profiler bits, so each press is reported once.
uint32_t HostInput::take_profiler_actions() {
  uint32_t bits = impl_->profiler_pressed;
  impl_->profiler_pressed = 0;
  return bits;
}

bool HostInput::take_pause_press() {
  bool pressed = impl_->pause_pressed;
  impl_->pause_pressed = false;
  return pressed;
}

size_t HostInput::control_count() const { return impl_->list->count; }
// Counts the cabinet controls up to and including pause; the controls after it are profiler
// actions.
size_t HostInput::cabinet_control_count() const { return impl_->list->pause_index + 1; }

std::string HostInput::control_name(size_t control) const {
  return control < impl_->list->count ? impl_->list->controls[control].name : "";
}
std::string HostInput::control_label(size_t control) const {
  return control < impl_->list->count ? impl_->list->controls[control].label : "";
}
bool HostInput::control_is_axis(size_t control) const {
  return control < impl_->list->count && impl_->list->controls[control].axis;
}
bool HostInput::steers() const { return impl_->list->steers; }

std::vector<std::string> HostInput::bindings(DeviceKind kind, size_t control) const {
  std::vector<std::string> out;
  const Bindings& set = bindings_of(impl_->config, kind);
  if (control >= impl_->list->count || control >= set.controls.size()) return out;
  for (const Source& s : set.controls[control]) out.push_back(source_name(s));
  return out;
}

// Keys show their layout name, with Return shown as "Enter"; anything without a name falls back to
// its binding text.
std::vector<std::string> HostInput::binding_labels(DeviceKind kind, size_t control) const {
  std::vector<std::string> out;
  const Bindings& set = bindings_of(impl_->config, kind);
  if (control >= impl_->list->count || control >= set.controls.size()) return out;
  for (const Source& s : set.controls[control]) {
    std::string label;
    if (s.kind == Source::Key) {
      if (s.code == SDL_SCANCODE_RETURN) {
        label = "Enter";
      } else {
        const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(SDL_Scancode(s.code), SDL_KMOD_NONE, true));
        if (name) label = name;
      }
    }
    if (label.empty()) label = source_name(s);
    out.push_back(label);
  }
  return out;
}

void HostInput::remove_binding(DeviceKind kind, size_t control, size_t n) {
  Bindings& set = bindings_of(impl_->config, kind);
  if (control >= impl_->list->count || control >= set.controls.size()) return;
  auto& list = set.controls[control];
  if (n >= list.size()) return;
  list.erase(list.begin() + std::ptrdiff_t(n));
  impl_->dirty = true;
}

// The control's list is replaced whole, and texts that fail to parse are dropped without notice.
void HostInput::set_bindings(DeviceKind kind, size_t control, const std::vector<std::string>& texts) {
  Bindings& set = bindings_of(impl_->config, kind);
  if (control >= impl_->list->count || control >= set.controls.size()) return;
  uint8_t base = kind == Keyboard ? Source::Key : kind == Gamepad ? Source::PadButton : Source::JoyButton;
  std::vector<Source> out;
  for (const std::string& t : texts) {
    Source s;
    if (parse_source(t, base, &s)) out.push_back(s);
  }
  set.controls[control] = std::move(out);
  impl_->dirty = true;
}

size_t HostInput::find_control(const std::string& name) const {
  for (size_t i = 0; i < impl_->list->count; ++i)
    if (name == impl_->list->controls[i].name) return i;
  // A name that is not found returns count.
  return impl_->list->count;
}

// Only the first gamepad in iteration order decides the result.
bool HostInput::playstation_pad() const {
  for (const auto& [id, d] : impl_->devices) {
    if (!d.gamepad) continue;
    SDL_GamepadType t = SDL_GetGamepadType(d.gamepad);
    return t == SDL_GAMEPAD_TYPE_PS3 || t == SDL_GAMEPAD_TYPE_PS4 || t == SDL_GAMEPAD_TYPE_PS5;
  }
  return false;
}

float HostInput::force_feedback() const { return impl_->config.force_feedback; }

// Strength is clamped to 0 .. 2, and the change is applied to devices at once.
void HostInput::set_force_feedback(float strength) {
  if (!std::isfinite(strength)) return;
  strength = clampf(strength, 0.0f, 2.0f);
  if (strength == impl_->config.force_feedback) return;
  impl_->config.force_feedback = strength;
  impl_->dirty = true;
  for (auto& [id, d] : impl_->devices) impl_->play(d);
}

float HostInput::steer_speed() const { return impl_->config.steer_speed; }

void HostInput::set_steer_speed(float speed) {
  if (!std::isfinite(speed)) return;
  // There is a lower bound only; a speed of 0 would never move digital steering.
  if (speed < 0.1f) speed = 0.1f;
  if (speed == impl_->config.steer_speed) return;
  impl_->config.steer_speed = speed;
  impl_->dirty = true;
}

bool HostInput::background_input() const { return impl_->config.background_input; }

void HostInput::set_background_input(bool on) {
  if (on == impl_->config.background_input) return;
  impl_->config.background_input = on;
  impl_->update_background();
  impl_->dirty = true;
}

bool HostInput::background_keyboard() const { return background_keyboard_supported(); }

float HostInput::deadzone(DeviceKind kind) const { return bindings_of(impl_->config, kind).deadzone; }

void HostInput::set_deadzone(DeviceKind kind, float deadzone) {
  if (!std::isfinite(deadzone)) return;
  // The cap of 0.9 keeps read_set's divisor 1 - dz at 0.1 or more.
  deadzone = clampf(deadzone, 0.0f, 0.9f);
  Bindings& set = bindings_of(impl_->config, kind);
  if (deadzone == set.deadzone) return;
  set.deadzone = deadzone;
  impl_->dirty = true;
}

void HostInput::restore_defaults() {
  // Marked dirty so the restored defaults are written on the next save.
  impl_->reset_config();
  impl_->update_background();
  impl_->dirty = true;
}

}  // namespace input
