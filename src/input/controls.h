// The cabinet's control sets, bindings and their text form, and the controls
// file's reading and writing. Inside host input only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace input {

struct Control {
  const char* name;
  const char* label;
  uint8_t axis;    // takes whole axes, gives -1 .. 1
  uint8_t analog;  // the device's dead zone applies to its axis bindings
  int32_t player;  // 0 every device, 1 or 2 only that controller
};

struct ControlList {
  const Control* controls;
  size_t count;
  size_t pause_index;
  const char* default_text;
  bool steers;
};

extern const ControlList kPlayersList;
extern const ControlList kWheelList;
inline constexpr size_t kMaxControls = 40;

struct Source {
  enum Kind : uint8_t { Key = 0, PadButton = 1, PadAxis = 2, JoyButton = 3, JoyAxis = 4, JoyHat = 5 };
  uint8_t kind = Key;
  int32_t code = 0;
  uint8_t hat = 0;   // 1 up, 2 right, 4 down, 8 left
  uint8_t half = 0;  // 0 whole, 1 '+', 2 '-'
  bool inverted = false;
  bool operator==(const Source&) const = default;
};

struct Bindings {
  std::vector<std::vector<Source>> controls;  // one list per control
  float deadzone = 0;
};

struct Config {
  Bindings keyboard, gamepad, joystick;
  float steer_speed = 4.0f;
  float force_feedback = 1.0f;
  bool rumble = true;
  bool background_input = false;
};

// kind: 0 keyboard, 1 gamepad, anything else the joystick set.
Bindings& bindings_of(Config& config, int32_t kind);
const Bindings& bindings_of(const Config& config, int32_t kind);

// Reads one binding text for the set whose base kind is Key, PadButton or JoyButton.
bool parse_source(std::string_view text, uint8_t base, Source* out);
std::string source_name(const Source& source);

Config default_config(const ControlList& list);
// False only for a TOML syntax error ("line N: ..." in warnings), which
// leaves config untouched; otherwise bindings left out are listed in warnings.
bool parse_config(std::string_view text, const ControlList& list, Config* config, std::string* warnings);
// One device section of a saved file.
std::string config_text(const ControlList& list, const char* section, const Bindings& bindings, bool keyboard);
// The whole file for a configuration.
std::string file_text(const ControlList& list, const Config& config);

}  // namespace input
