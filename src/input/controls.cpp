/*
 * Defines two control sets, the players' and the wheel's, each with its default TOML file text,
 * and converts between binding text and Source values in both directions. parse_config reads the
 * keyboard, gamepad and joystick sections into the three Bindings of a copy of the Config, and
 * replaces the caller's Config only once the TOML has parsed. Unknown inputs are dropped and
 * reported as warnings. default_config starts from empty lists and parses the set's default text
 * into them. file_text writes a Config back out: it reuses the default text's comment header, and
 * config_text and source_name produce names that parse_source reads back.
 */
#include "input/controls.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>
#include <SDL3/SDL_keyboard.h>

#include <cmath>
#include <cstdio>
#include <iterator>

#include "os/toml.h"

namespace input {

namespace {

// Order matters: Bindings::controls is indexed by position in this table, and parse_bindings and
// config_text map file names to slots through it.
constexpr Control kPlayersControls[] = {
    {"p1_lever_x", "P1 Lever L/R", 1, 0, 1},
    {"p1_lever_y", "P1 Lever U/D", 1, 0, 1},
    {"p1_left", "P1 Lever left", 0, 1, 1},
    {"p1_right", "P1 Lever right", 0, 1, 1},
    {"p1_up", "P1 Lever up", 0, 1, 1},
    {"p1_down", "P1 Lever down", 0, 1, 1},
    {"p1_start", "P1 Start", 0, 0, 1},
    {"p1_short_pass", "P1 Short pass", 0, 0, 1},
    {"p1_long_pass", "P1 Long pass", 0, 0, 1},
    {"p1_shoot", "P1 Shoot", 0, 0, 1},
    {"p1_dash", "P1 Dash", 0, 0, 1},
    {"p1_tactics_up", "P1 Tactics up", 0, 0, 1},
    {"p1_tactics_middle", "P1 Tactics middle", 0, 0, 1},
    {"p1_tactics_down", "P1 Tactics down", 0, 0, 1},
    {"p2_lever_x", "P2 Lever L/R", 1, 0, 2},
    {"p2_lever_y", "P2 Lever U/D", 1, 0, 2},
    {"p2_left", "P2 Lever left", 0, 1, 2},
    {"p2_right", "P2 Lever right", 0, 1, 2},
    {"p2_up", "P2 Lever up", 0, 1, 2},
    {"p2_down", "P2 Lever down", 0, 1, 2},
    {"p2_start", "P2 Start", 0, 0, 2},
    {"p2_short_pass", "P2 Short pass", 0, 0, 2},
    {"p2_long_pass", "P2 Long pass", 0, 0, 2},
    {"p2_shoot", "P2 Shoot", 0, 0, 2},
    {"p2_dash", "P2 Dash", 0, 0, 2},
    {"p2_tactics_up", "P2 Tactics up", 0, 0, 2},
    {"p2_tactics_middle", "P2 Tactics middle", 0, 0, 2},
    {"p2_tactics_down", "P2 Tactics down", 0, 0, 2},
    {"coin", "Coin", 0, 0, 0},
    {"test", "Test", 0, 0, 0},
    {"service", "Service", 0, 0, 0},
    {"pause", "Pause", 0, 0, 0},
    {"profile_overlay", "Performance overlay", 0, 0, 0},
};

// These are the wheel set's controls. Like the players' table, its positions are the indices into
// Bindings::controls.
constexpr Control kWheelControls[] = {
    {"steer", "Steering", 1, 0, 0},
    {"steer_left", "Steer left", 0, 0, 0},
    {"steer_right", "Steer right", 0, 0, 0},
    {"gas", "Gas", 0, 1, 0},
    {"brake", "Brake", 0, 1, 0},
    {"item", "Item button", 0, 0, 0},
    {"cancel", "Cancel button", 0, 0, 0},
    {"start", "Start", 0, 0, 0},
    {"coin", "Coin", 0, 0, 0},
    {"test", "Test", 0, 0, 0},
    {"service", "Service", 0, 0, 0},
    {"pause", "Pause", 0, 0, 0},
    {"profile_overlay", "Performance overlay", 0, 0, 0},
};

// default_config parses this text, and file_text copies everything before the first
// "\n[keyboard]\n" as the written file's header. The section line must therefore keep exactly that
// form, or written files lose the header.
constexpr const char kPlayersText[] =
    "# Kickwell controls for Goalrush 4. Delete this file to get the defaults back.\n"
    "#\n"
    "# Each control lists the inputs that drive it; every connected device works\n"
    "# at once. Controls starting with p1_ are player 1's, p2_ player 2's. The\n"
    "# keyboard can drive both players; of the gamepads and other controllers, the\n"
    "# first connected is player 1 and the second player 2.\n"
    "#\n"
    "#   [keyboard]  SDL key names: \"Left\", \"A\", \"Space\", \"Return\", \"Left Shift\", \"F1\"\n"
    "#   [gamepad]   controllers SDL knows (Xbox, PlayStation, Switch and so on).\n"
    "#               Buttons: a b x y back guide start leftstick rightstick\n"
    "#               leftshoulder rightshoulder dpup dpdown dpleft dpright misc1\n"
    "#               (a b x y are positions: bottom, right, left, top).\n"
    "#               Axes: leftx lefty rightx righty lefttrigger righttrigger\n"
    "#   [joystick]  other devices, such as arcade sticks: \"button0\", \"axis0\",\n"
    "#               \"hat0up\" (hat0down, hat0left, hat0right)\n"
    "#\n"
    "# Axes: \"axis2\" is the whole axis, \"axis2+\" and \"axis2-\" one half of it, and\n"
    "# a leading \"-\" turns it around.\n"
    "#\n"
    "# The lever: \"lever_x\" and \"lever_y\" take whole axes (right and up are\n"
    "# positive; a stick's \"lefty\" reads down as positive, hence \"-lefty\").\n"
    "# \"left\", \"right\", \"up\" and \"down\" take keys, buttons or half axes.\n"
    "#\n"
    "# \"pause\" is Kickwell's, not the cabinet's: it freezes the game until pressed\n"
    "# again.\n"
    "#\n"
    "# \"profile_overlay\" shows live performance information (F7 by default).\n"
    "\n"
    "[keyboard]\n"
    "p1_left = [\"Left\"]\n"
    "p1_right = [\"Right\"]\n"
    "p1_up = [\"Up\"]\n"
    "p1_down = [\"Down\"]\n"
    "p1_start = [\"Return\", \"1\"]\n"
    "p1_short_pass = [\"Z\"]\n"
    "p1_long_pass = [\"X\"]\n"
    "p1_shoot = [\"Space\"]\n"
    "p1_dash = [\"Left Shift\"]\n"
    "p1_tactics_up = [\"Q\"]\n"
    "p1_tactics_middle = [\"E\"]\n"
    "p1_tactics_down = [\"R\"]\n"
    "p2_left = [\"J\"]\n"
    "p2_right = [\"L\"]\n"
    "p2_up = [\"I\"]\n"
    "p2_down = [\"K\"]\n"
    "p2_start = [\"2\"]\n"
    "p2_short_pass = [\"B\"]\n"
    "p2_long_pass = [\"N\"]\n"
    "p2_shoot = [\"M\"]\n"
    "p2_dash = [\"Right Shift\"]\n"
    "p2_tactics_up = [\"7\"]\n"
    "p2_tactics_middle = [\"8\"]\n"
    "p2_tactics_down = [\"9\"]\n"
    "coin = [\"5\", \"C\"]\n"
    "service = [\"F1\"]\n"
    "test = [\"F2\"]\n"
    "pause = [\"P\", \"Pause\"]\n"
    "profile_overlay = [\"F7\"]\n"
    "\n"
    "[gamepad]\n"
    "p1_lever_x = [\"leftx\"]\n"
    "p1_lever_y = [\"-lefty\"]\n"
    "p1_start = [\"start\"]\n"
    "p1_short_pass = [\"a\"]\n"
    "p1_long_pass = [\"x\"]\n"
    "p1_shoot = [\"b\"]\n"
    "p1_dash = [\"y\", \"rightshoulder\"]\n"
    "p1_tactics_up = [\"dpleft\"]\n"
    "p1_tactics_middle = [\"dpup\"]\n"
    "p1_tactics_down = [\"dpright\"]\n"
    "p2_lever_x = [\"leftx\"]\n"
    "p2_lever_y = [\"-lefty\"]\n"
    "p2_start = [\"start\"]\n"
    "p2_short_pass = [\"a\"]\n"
    "p2_long_pass = [\"x\"]\n"
    "p2_shoot = [\"b\"]\n"
    "p2_dash = [\"y\", \"rightshoulder\"]\n"
    "p2_tactics_up = [\"dpleft\"]\n"
    "p2_tactics_middle = [\"dpup\"]\n"
    "p2_tactics_down = [\"dpright\"]\n"
    "# Back (Share, View) pauses: Start is the game's, for joining, the players'\n"
    "# change at half time and continuing. The coin is the touchpad's click\n"
    "# (PlayStation) or the misc button (Share on Xbox Series, Capture on Switch);\n"
    "# not the left stick's click, which the lever stick gives by accident in play.\n"
    "coin = [\"touchpad\", \"misc1\"]\n"
    "pause = [\"back\"]\n"
    "# Add a button here to show performance information from a controller.\n"
    "profile_overlay = []\n"
    "deadzone = 0.25\n"
    "\n"
    "[joystick]\n"
    "p1_lever_x = [\"axis0\"]\n"
    "p1_lever_y = [\"-axis1\"]\n"
    "p1_start = [\"button9\"]\n"
    "p1_short_pass = [\"button0\"]\n"
    "p1_long_pass = [\"button1\"]\n"
    "p1_shoot = [\"button2\"]\n"
    "p1_dash = [\"button3\"]\n"
    "p2_lever_x = [\"axis0\"]\n"
    "p2_lever_y = [\"-axis1\"]\n"
    "p2_start = [\"button9\"]\n"
    "p2_short_pass = [\"button0\"]\n"
    "p2_long_pass = [\"button1\"]\n"
    "p2_shoot = [\"button2\"]\n"
    "p2_dash = [\"button3\"]\n"
    "profile_overlay = []\n"
    "deadzone = 0.25\n";

// This is the only default text with steering and force_feedback sections; it matches kWheelList's
// steers flag, under which file_text writes those sections.
constexpr const char kWheelText[] =
    "# Kickwell controls. Delete this file to get the defaults back.\n"
    "#\n"
    "# Each control lists the inputs that drive it; every connected device works\n"
    "# at once.\n"
    "#\n"
    "#   [keyboard]  SDL key names: \"Left\", \"A\", \"Space\", \"Return\", \"Left Shift\", \"F1\"\n"
    "#   [gamepad]   controllers SDL knows (Xbox, PlayStation, Switch and so on).\n"
    "#               Buttons: a b x y back guide start leftstick rightstick\n"
    "#               leftshoulder rightshoulder dpup dpdown dpleft dpright misc1\n"
    "#               (a b x y are positions: bottom, right, left, top).\n"
    "#               Axes: leftx lefty rightx righty lefttrigger righttrigger\n"
    "#   [joystick]  other devices, such as most wheels and pedals: \"button0\",\n"
    "#               \"axis0\", \"hat0up\" (hat0down, hat0left, hat0right)\n"
    "#\n"
    "# Axes: \"axis2\" is the whole axis, \"axis2+\" and \"axis2-\" one half of it, and\n"
    "# a leading \"-\" turns it around. As a pedal, a whole axis goes from released\n"
    "# at its minimum to pressed at its maximum (\"-axis2\" for a pedal that reads\n"
    "# highest when released).\n"
    "#\n"
    "# Steering: \"steer\" takes whole axes (a wheel, a stick); \"steer_left\" and\n"
    "# \"steer_right\" take keys, buttons or half axes.\n"
    "#\n"
    "# \"pause\" is Kickwell's, not the cabinet's: it freezes the game until pressed\n"
    "# again.\n"
    "#\n"
    "# \"profile_overlay\" shows live performance information (F7 by default).\n"
    "\n"
    "[keyboard]\n"
    "steer_left = [\"Left\", \"A\"]\n"
    "steer_right = [\"Right\", \"D\"]\n"
    "gas = [\"Up\", \"W\"]\n"
    "brake = [\"Down\", \"S\"]\n"
    "item = [\"Space\", \"J\"]\n"
    "cancel = [\"Backspace\", \"K\"]\n"
    "start = [\"Return\", \"1\"]\n"
    "coin = [\"5\", \"C\"]\n"
    "service = [\"F1\"]\n"
    "test = [\"F2\"]\n"
    "pause = [\"P\", \"Pause\"]\n"
    "profile_overlay = [\"F7\"]\n"
    "\n"
    "[gamepad]\n"
    "steer = [\"leftx\"]\n"
    "steer_left = [\"dpleft\"]\n"
    "steer_right = [\"dpright\"]\n"
    "gas = [\"righttrigger\"]\n"
    "brake = [\"lefttrigger\"]\n"
    "item = [\"a\", \"rightshoulder\"]\n"
    "cancel = [\"b\", \"leftshoulder\"]\n"
    "start = [\"start\"]\n"
    "coin = [\"back\"]\n"
    "# Add a button here to show performance information from a controller.\n"
    "profile_overlay = []\n"
    "deadzone = 0.12\n"
    "\n"
    "[joystick]\n"
    "# Wheels differ: set these up for yours. Pedals are often \"-axis1\", \"-axis2\"\n"
    "# and so on.\n"
    "steer = [\"axis0\"]\n"
    "gas = []\n"
    "brake = []\n"
    "item = [\"button0\"]\n"
    "cancel = [\"button1\"]\n"
    "start = [\"button9\"]\n"
    "coin = []\n"
    "profile_overlay = []\n"
    "deadzone = 0.0\n"
    "\n"
    "[steering]\n"
    "# Keys and buttons turn the wheel gradually: full turns per second.\n"
    "speed = 4.0\n"
    "\n"
    "[force_feedback]\n"
    "# 0 turns it off, 1 is the game's full strength.\n"
    "strength = 1.0\n"
    "# Gamepads rumble on bumps and hits.\n"
    "rumble = true\n";

// Index i names hat bit 1 << i, so up is 1, right 2, down 4 and left 8. These match SDL's
// SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN and SDL_HAT_LEFT.
constexpr const char* kHatWords[] = {"up", "right", "down", "left"};

// "prefix" followed by one to three decimal digits, then rest (which may be
// empty); the number goes to *number.
bool parse_numbered(std::string_view text, std::string_view prefix, int32_t* number, std::string_view* rest) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  size_t i = prefix.size();
  int32_t n = 0;
  size_t digits = 0;
  // The loop can read a fourth digit, which the check below then rejects. For example, "button12"
  // gives 12 with an empty rest, while "button1234" fails. Leading zeros are accepted, so
  // "axis007" gives 7.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
    n = n * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || digits > 3) return false;
  *number = n;
  *rest = text.substr(i);
  return true;
}

// A number of the file as a float: integers only when a double holds them
// exactly, and only values that stay finite as a float.
bool read_number(const toml::node* node, float* out) {
  if (!node) return false;
  double v;
  if (auto i = node->as_integer()) {
    int64_t n = i->get();
    // Beyond 2^53 a double no longer holds every integer, so larger magnitudes are refused rather
    // than rounded.
    if (n > (int64_t(1) << 53) || n < -(int64_t(1) << 53)) return false;
    v = double(n);
  } else if (auto f = node->as_floating_point()) {
    v = f->get();
  } else {
    return false;
  }
  // A value can be finite as a double yet overflow as a float: 1e300 becomes infinity and is
  // refused. A NaN from the file is refused too.
  float x = float(v);
  if (!std::isfinite(v) || !std::isfinite(x)) return false;
  *out = x;
  return true;
}

// Integers count as flags, with any nonzero value true. Other types, or a missing node, leave *out
// unchanged and return false.
bool read_flag(const toml::node* node, bool* out) {
  if (!node) return false;
  if (auto b = node->as_boolean()) {
    *out = b->get();
    return true;
  }
  if (auto i = node->as_integer()) {
    *out = i->get() != 0;
    return true;
  }
  return false;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A text for a message: embedded NULs shown as TOML writes them.
std::string shown(std::string_view text) {
  // Keeps the warning text readable, since a raw NUL would end it early wherever it is used as a C
  // string.
  std::string out;
  for (char c : text) {
    if (c == '\0') out += "\\u0000";
    else out += c;
  }
  return out;
}

// Only controls named in the section are replaced; controls it leaves out keep their earlier
// lists. A named control's list is rebuilt from nothing, so if every element is unknown it ends up
// empty. A bare string is taken as a one-element list.
void parse_bindings(const toml::table* section, const ControlList& list, uint8_t base, const char* name,
                    Bindings* set, std::string* warnings) {
  if (!section) return;
  auto warn = [&](const std::string& control, const std::string& text) {
    // Several warnings are joined with "; ". A non-string element is reported with "?" as its
    // text.
    if (!warnings->empty()) *warnings += "; ";
    *warnings += "[" + std::string(name) + "] " + control + ": unknown input \"" + text + "\" (left out)";
  };
  for (size_t c = 0; c < list.count; ++c) {
    const toml::node* value = section->get(list.controls[c].name);
    if (!value) continue;
    std::vector<Source> out;
    auto take = [&](const toml::node& element) {
      const auto* s = element.as_string();
      if (!s) {
        warn(list.controls[c].name, "?");
        return;
      }
      Source src;
      if (parse_source(s->get(), base, &src)) out.push_back(src);
      else warn(list.controls[c].name, shown(s->get()));
    };
    if (const auto* array = value->as_array()) {
      for (const toml::node& element : *array) take(element);
    } else {
      take(*value);
    }
    set->controls[c] = std::move(out);
  }
  float dz;
  // The deadzone is clamped to 0 through 0.9, so 1.5 becomes 0.9. Without a valid deadzone, the
  // earlier value stays.
  if (read_number(section->get("deadzone"), &dz)) set->deadzone = clampf(dz, 0.0f, 0.9f);
}

// Writes text as a TOML double-quoted string, with backslashes and double quotes escaped.
void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Values are rounded to two decimals for the file: 0.333 is written as 0.33, and 4 as 4.00.
std::string format2(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(v));
  return buf;
}

}  // namespace

// The control counts come from the tables, so adding a row needs no other count changed here. Only
// the wheel list has steers set, which gates the steering, force_feedback and joystick-comment
// output.
const ControlList kPlayersList{kPlayersControls, std::size(kPlayersControls), 31, kPlayersText, false};
const ControlList kWheelList{kWheelControls, std::size(kWheelControls), 11, kWheelText, true};

// Kind 0 is the keyboard and 1 the gamepad; any other value selects the joystick.
Bindings& bindings_of(Config& config, int32_t kind) {
  return kind == 0 ? config.keyboard : kind == 1 ? config.gamepad : config.joystick;
}
const Bindings& bindings_of(const Config& config, int32_t kind) {
  return kind == 0 ? config.keyboard : kind == 1 ? config.gamepad : config.joystick;
}

// base picks the naming scheme. Key accepts exact key names only, with no sign or half. PadButton
// accepts gamepad button or axis names. Any other base accepts the button, axis and hat forms with
// numbers. On failure, *out is left untouched.
bool parse_source(std::string_view text, uint8_t base, Source* out) {
  // Every name ends up as a C string for SDL; a NUL inside would cut it short.
  if (text.find('\0') != std::string_view::npos) return false;
  Source s;
  if (base == Source::Key) {
    std::string name(text);
    if (name.empty()) return false;
    // SDL looks names up without case, so "left" finds the Left key. Its canonical name "Left"
    // then differs from "left", and the entry is rejected.
    SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    // SDL compares names without case; the file's names are exact.
    const char* canonical = sc == SDL_SCANCODE_UNKNOWN ? nullptr : SDL_GetScancodeName(sc);
    if (!canonical || name != canonical) return false;
    s.kind = Source::Key;
    s.code = int32_t(sc);
    *out = s;
    return true;
  }
  // The sign prefix and half suffix are peeled off before the name is looked up. For example,
  // "-axis1+" gives axis 1, inverted, half 1.
  if (!text.empty() && text.front() == '-') {
    s.inverted = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.back() == '+' || text.back() == '-')) {
    s.half = text.back() == '+' ? 1 : 2;
    text.remove_suffix(1);
  }
  if (text.empty()) return false;
  if (base == Source::PadButton) {
    std::string name(text);
    SDL_GamepadButton b = SDL_GetGamepadButtonFromString(name.c_str());
    const char* canonical = b == SDL_GAMEPAD_BUTTON_INVALID ? nullptr : SDL_GetGamepadStringForButton(b);
    if (canonical && name == canonical) {
      s.kind = Source::PadButton;
      s.code = int32_t(b);
      *out = s;
      return true;
    }
    SDL_GamepadAxis a = SDL_GetGamepadAxisFromString(name.c_str());
    canonical = a == SDL_GAMEPAD_AXIS_INVALID ? nullptr : SDL_GetGamepadStringForAxis(a);
    if (canonical && name == canonical) {
      s.kind = Source::PadAxis;
      s.code = int32_t(a);
      *out = s;
      return true;
    }
    return false;
  }
  int32_t n = 0;
  std::string_view rest;
  // Buttons and axes allow nothing after the number, while hats need one of kHatWords there.
  if (parse_numbered(text, "button", &n, &rest) && rest.empty()) {
    s.kind = Source::JoyButton;
  } else if (parse_numbered(text, "axis", &n, &rest) && rest.empty()) {
    s.kind = Source::JoyAxis;
  } else if (parse_numbered(text, "hat", &n, &rest)) {
    s.kind = Source::JoyHat;
    s.hat = 0;
    // Example: "hat0left" gives code 0 and hat 8. "hat0" alone, or an unknown word, leaves hat 0
    // and fails.
    for (int i = 0; i < 4; ++i)
      if (rest == kHatWords[i]) s.hat = uint8_t(1u << i);
    if (s.hat == 0) return false;
  } else {
    return false;
  }
  s.code = n;
  *out = s;
  return true;
}

// This is the text parse_source reads back. It returns an empty string where SDL has no name, and
// config_text then leaves that source out.
std::string source_name(const Source& s) {
  std::string text;
  switch (s.kind) {
    case Source::Key:
      // SDL returns an empty string for a scancode without a name.
      return SDL_GetScancodeName(SDL_Scancode(s.code));
    case Source::PadButton: {
      const char* name = SDL_GetGamepadStringForButton(SDL_GamepadButton(s.code));
      return name ? name : "";
    }
    case Source::JoyButton:
      return "button" + std::to_string(s.code);
    case Source::JoyHat:
      // A hat value that is not a single direction, such as 3, is written as "hat0" with no word
      // after it.
      for (int i = 0; i < 4; ++i)
        if (s.hat == (1u << i)) return "hat" + std::to_string(s.code) + kHatWords[i];
      return "hat" + std::to_string(s.code);
    case Source::PadAxis: {
      const char* name = SDL_GetGamepadStringForAxis(SDL_GamepadAxis(s.code));
      if (!name) return "";
      text = name;
      break;
    }
    case Source::JoyAxis:
      text = "axis" + std::to_string(s.code);
      break;
    default:
      return "";
  }
  // The half goes after the name and the sign before it, so an inverted JoyAxis 2 with half 1
  // becomes "-axis2+".
  if (s.half == 1) text += '+';
  if (s.half == 2) text += '-';
  if (s.inverted) text.insert(text.begin(), '-');
  return text;
}

// Each section starts with one empty list per control and deadzone 0. Controls the default text
// leaves out therefore stay unbound, and a section without a deadzone gets 0. Any warnings from
// the default text are discarded.
Config default_config(const ControlList& list) {
  Config config;
  for (Bindings* b : {&config.keyboard, &config.gamepad, &config.joystick}) {
    b->controls.assign(list.count, {});
    b->deadzone = 0;
  }
  std::string ignored;
  parse_config(list.default_text, list, &config, &ignored);
  return config;
}

// On a TOML syntax error, warnings hold the line and description, *config is not touched, and
// false is returned. Otherwise the result is true even when entries were dropped; the warnings say
// which.
bool parse_config(std::string_view text, const ControlList& list, Config* config, std::string* warnings) {
  warnings->clear();
  toml::parse_result parsed = os::parse_toml(text);
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    *warnings = "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return false;
  }
  const toml::table& root = parsed.table();
  // Every change goes to the copy first. resize keeps existing lists, pads new slots with empty
  // ones, and cuts lists past the control count.
  Config copy = *config;
  for (Bindings* b : {&copy.keyboard, &copy.gamepad, &copy.joystick}) b->controls.resize(list.count);
  parse_bindings(root["keyboard"].as_table(), list, Source::Key, "keyboard", &copy.keyboard, warnings);
  parse_bindings(root["gamepad"].as_table(), list, Source::PadButton, "gamepad", &copy.gamepad, warnings);
  parse_bindings(root["joystick"].as_table(), list, Source::JoyButton, "joystick", &copy.joystick, warnings);
  float v;
  // Steering speed has a floor of 0.1, so 0 becomes 0.1. Strength is clamped to 0 through 2.
  if (read_number(root["steering"]["speed"].node(), &v)) copy.steer_speed = v < 0.1f ? 0.1f : v;
  if (read_number(root["force_feedback"]["strength"].node(), &v)) copy.force_feedback = clampf(v, 0.0f, 2.0f);
  // A missing or mistyped flag keeps the value *config already had.
  read_flag(root["force_feedback"]["rumble"].node(), &copy.rumble);
  read_flag(root["background"]["input"].node(), &copy.background_input);
  *config = std::move(copy);
  return true;
}

// Keyboard sections leave out axis controls, and only non-keyboard sections get a deadzone line.
std::string config_text(const ControlList& list, const char* section, const Bindings& bindings, bool keyboard) {
  std::string out = "[" + std::string(section) + "]\n";
  if (list.steers && std::string_view(section) == "joystick") {
    out += "# Wheels differ: set these up for yours. Pedals are often \"-axis1\", \"-axis2\"\n";
    out += "# and so on.\n";
  }
  for (size_t c = 0; c < list.count; ++c) {
    if (keyboard && list.controls[c].axis) continue;
    out += list.controls[c].name;
    out += " = [";
    bool first = true;
    // When bindings holds fewer lists than the control set has controls, the missing controls are
    // written as empty lists.
    if (c < bindings.controls.size()) {
      for (const Source& s : bindings.controls[c]) {
        std::string name = source_name(s);
        if (name.empty()) continue;
        if (!first) out += ", ";
        append_quoted(out, name);
        first = false;
      }
    }
    out += "]\n";
  }
  if (!keyboard) out += "deadzone = " + format2(bindings.deadzone) + "\n";
  out += "\n";
  return out;
}

// The output is built in a fixed order: the reused header, the three device sections, the steering
// sections when the set steers, and then the background section.
std::string file_text(const ControlList& list, const Config& config) {
  // The header is everything before the section line itself; the header's
  // comments mention "[keyboard]" too.
  std::string_view text = list.default_text;
  std::string out;
  size_t at = text.find("\n[keyboard]\n");
  // When the marker is missing, no header is written, and the file starts at [keyboard].
  if (at != std::string_view::npos) out = std::string(text.substr(0, at + 1));
  out += config_text(list, "keyboard", config.keyboard, true);
  out += config_text(list, "gamepad", config.gamepad, false);
  out += config_text(list, "joystick", config.joystick, false);
  // Steering speed and force feedback are written only for a set that steers. The background
  // section is written for every set.
  if (list.steers) {
    out += "[steering]\n# Keys and buttons turn the wheel gradually: full turns per second.\nspeed = " +
           format2(config.steer_speed) + "\n\n[force_feedback]\n# 0 turns it off, 1 is the game's full strength.\nstrength = " +
           format2(config.force_feedback) + "\n# Gamepads rumble on bumps and hits.\nrumble = " +
           (config.rumble ? "true" : "false") + "\n\n";
  }
  out += "[background]\n# Read the controls while the window is in the background too (to drive several\n"
         "# copies of Kickwell at once): gamepads, and the keyboard on Windows.\ninput = ";
  out += config.background_input ? "true" : "false";
  out += "\n";
  return out;
}

}  // namespace input
