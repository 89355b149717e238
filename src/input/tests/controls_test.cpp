// The binding grammar, the default controls files and the controls file's
// reading and writing.
#include "input/controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "input/host_input.h"
#include "os/text.h"
#include "testing/not_a_file.h"
#include "testing/testing.h"

namespace input {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// One binding text read with a base kind that picks the grammar: keyboard names, gamepad names, or
// the joystick's button, axis and hat forms.
struct GrammarCase {
  uint8_t base;
  std::string text;
  bool accepted;
  std::string written;  // the text form written back
};

TEST(BindingText, AcceptRejectAndRoundTrip) {
  // The base picks the device family, not the parsed kind: axis and hat texts parse under the
  // joystick-button base.
  const uint8_t K = Source::Key, G = Source::PadButton, J = Source::JoyButton;
  const std::vector<GrammarCase> cases = {
      {K, "Left", true, "Left"},
      {K, "Left Shift", true, "Left Shift"},
      {K, "Return", true, "Return"},
      {K, "-", true, "-"},  // the minus key's own name
      {K, "\\", true, "\\"},
      {K, "-Left", false, ""},
      {K, "left", false, ""},  // SDL would take it; the file's names are exact
      {K, "LEFT SHIFT", false, ""},
      {K, "", false, ""},
      {K, "Nope", false, ""},
      {K, std::string("Left\0X", 6), false, ""},
      {G, "a", true, "a"},
      {G, "-a", true, "a"},
      {G, "touchpad", true, "touchpad"},
      {G, "misc1", true, "misc1"},
      {G, "leftx", true, "leftx"},
      {G, "-lefty", true, "-lefty"},
      {G, "righttrigger+", true, "righttrigger+"},
      {G, "-leftx-", true, "-leftx-"},
      {G, "A", false, ""},
      {G, "LeftX", false, ""},
      {G, "+leftx", false, ""},
      {G, "-", false, ""},
      {G, "button0", false, ""},
      {G, std::string("b\0junk", 6), false, ""},
      {J, "button0", true, "button0"},
      {J, "button999", true, "button999"},
      {J, "button007", true, "button7"},
      {J, "axis12+", true, "axis12+"},
      {J, "-axis1", true, "-axis1"},
      {J, "-axis3-", true, "-axis3-"},
      {J, "hat0up", true, "hat0up"},
      {J, "hat12left", true, "hat12left"},
      {J, "hat3down", true, "hat3down"},
      {J, "-button2", true, "button2"},
      {J, "button1000", false, ""},
      {J, "axis", false, ""},
      {J, "hat0", false, ""},
      {J, "hat0Up", false, ""},
      {J, "hat1234up", false, ""},
      {J, "Button0", false, ""},
      {J, "button0x", false, ""},
      {J, "a", false, ""},
      {J, "", false, ""},
  };
  // Every accepted text must be written back as expected, and what is written must parse again.
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE("base " + std::to_string(c.base) + " text \"" + c.text + "\"");
    Source s;
    // ASSERT stops the test at the first case that parses the wrong way, and SCOPED_TRACE names
    // that case.
    ASSERT_EQ(parse_source(c.text, c.base, &s), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(source_name(s), c.written);
    Source again;
    ASSERT_TRUE(parse_source(source_name(s), c.base, &again));
    // For pad buttons, joystick buttons and hats only the written form is compared; the cases show
    // a leading minus on a button is accepted but not written back.
    if (s.kind != Source::PadButton && s.kind != Source::JoyButton && s.kind != Source::JoyHat) {
      EXPECT_EQ(again, s);
    }
  }
}

TEST(BindingText, FieldsOfParsedBindings) {
  Source s;
  // The braces give the kind, the axis or hat number, the hat direction, the half (1 for a
  // trailing '+') and whether a leading '-' turned it around.
  ASSERT_TRUE(parse_source("-axis12+", Source::JoyButton, &s));
  EXPECT_EQ(s, (Source{Source::JoyAxis, 12, 0, 1, true}));
  ASSERT_TRUE(parse_source("hat2right", Source::JoyButton, &s));
  EXPECT_EQ(s, (Source{Source::JoyHat, 2, 2, 0, false}));
  ASSERT_TRUE(parse_source("hat0left", Source::JoyButton, &s));
  // Hat directions are SDL's hat bits: SDL_HAT_RIGHT is 2 and SDL_HAT_LEFT is 8.
  EXPECT_EQ(s.hat, 8);
  // A trigger name under the gamepad base comes back as an axis, numbered by SDL's gamepad axis
  // enum.
  ASSERT_TRUE(parse_source("lefttrigger", Source::PadButton, &s));
  EXPECT_EQ(s.kind, Source::PadAxis);
  EXPECT_EQ(s.code, int32_t(SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
}

// The default files as the user sees them, written out independently of the
// program's constants.
std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  // Each line ends with a newline, the last one included.
  for (const std::string& l : ls) out += l + "\n";
  return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;  // key (or "#..." comment), value

std::string section(const std::string& name, const Entries& entries) {
  std::string out = "[" + name + "]\n";
  // A key starting with '#' is written as a comment line on its own, and its value is dropped.
  for (const auto& [k, v] : entries) out += k[0] == '#' ? k + "\n" : k + " = " + v + "\n";
  return out;
}

// The six lines both headers share after their own opening lines.
const std::vector<std::string> kCommonHeader = {
    "#   [keyboard]  SDL key names: \"Left\", \"A\", \"Space\", \"Return\", \"Left Shift\", \"F1\"",
    "#   [gamepad]   controllers SDL knows (Xbox, PlayStation, Switch and so on).",
    "#               Buttons: a b x y back guide start leftstick rightstick",
    "#               leftshoulder rightshoulder dpup dpdown dpleft dpright misc1",
    "#               (a b x y are positions: bottom, right, left, top).",
    "#               Axes: leftx lefty rightx righty lefttrigger righttrigger",
};

std::vector<std::string> players_header() {
  // 27 lines in all: seven opening lines, the six shared and fourteen after, as DefaultTexts
  // checks.
  std::vector<std::string> h = {
      "# Kickwell controls for Goalrush 4. Delete this file to get the defaults back.",
      "#",
      "# Each control lists the inputs that drive it; every connected device works",
      "# at once. Controls starting with p1_ are player 1's, p2_ player 2's. The",
      "# keyboard can drive both players; of the gamepads and other controllers, the",
      "# first connected is player 1 and the second player 2.",
      "#"};
  h.insert(h.end(), kCommonHeader.begin(), kCommonHeader.end());
  for (const char* l : {"#   [joystick]  other devices, such as arcade sticks: \"button0\", \"axis0\",",
                        "#               \"hat0up\" (hat0down, hat0left, hat0right)", "#",
                        "# Axes: \"axis2\" is the whole axis, \"axis2+\" and \"axis2-\" one half of it, and",
                        "# a leading \"-\" turns it around.", "#",
                        "# The lever: \"lever_x\" and \"lever_y\" take whole axes (right and up are",
                        "# positive; a stick's \"lefty\" reads down as positive, hence \"-lefty\").",
                        "# \"left\", \"right\", \"up\" and \"down\" take keys, buttons or half axes.", "#",
                        "# \"pause\" is Kickwell's, not the cabinet's: it freezes the game until pressed",
                        "# again.", "#", "# \"profile_overlay\" shows live performance information (F7 by default)."})
    h.push_back(l);
  return h;
}

std::vector<std::string> wheel_header() {
  // 26 lines in all: five opening lines, the six shared and fifteen after.
  std::vector<std::string> h = {"# Kickwell controls. Delete this file to get the defaults back.", "#",
                                "# Each control lists the inputs that drive it; every connected device works",
                                "# at once.", "#"};
  h.insert(h.end(), kCommonHeader.begin(), kCommonHeader.end());
  for (const char* l : {"#   [joystick]  other devices, such as most wheels and pedals: \"button0\",",
                        "#               \"axis0\", \"hat0up\" (hat0down, hat0left, hat0right)", "#",
                        "# Axes: \"axis2\" is the whole axis, \"axis2+\" and \"axis2-\" one half of it, and",
                        "# a leading \"-\" turns it around. As a pedal, a whole axis goes from released",
                        "# at its minimum to pressed at its maximum (\"-axis2\" for a pedal that reads",
                        "# highest when released).", "#",
                        "# Steering: \"steer\" takes whole axes (a wheel, a stick); \"steer_left\" and",
                        "# \"steer_right\" take keys, buttons or half axes.", "#",
                        "# \"pause\" is Kickwell's, not the cabinet's: it freezes the game until pressed",
                        "# again.", "#", "# \"profile_overlay\" shows live performance information (F7 by default)."})
    h.push_back(l);
  return h;
}

std::string expected_players_text() {
  // The keyboard section holds both players' keys and then the shared controls, in the order the
  // file must have.
  Entries keyboard = {{"p1_left", "[\"Left\"]"}, {"p1_right", "[\"Right\"]"}, {"p1_up", "[\"Up\"]"},
                      {"p1_down", "[\"Down\"]"}, {"p1_start", "[\"Return\", \"1\"]"}, {"p1_short_pass", "[\"Z\"]"},
                      {"p1_long_pass", "[\"X\"]"}, {"p1_shoot", "[\"Space\"]"}, {"p1_dash", "[\"Left Shift\"]"},
                      {"p1_tactics_up", "[\"Q\"]"}, {"p1_tactics_middle", "[\"E\"]"}, {"p1_tactics_down", "[\"R\"]"},
                      {"p2_left", "[\"J\"]"}, {"p2_right", "[\"L\"]"}, {"p2_up", "[\"I\"]"}, {"p2_down", "[\"K\"]"},
                      {"p2_start", "[\"2\"]"}, {"p2_short_pass", "[\"B\"]"}, {"p2_long_pass", "[\"N\"]"},
                      {"p2_shoot", "[\"M\"]"}, {"p2_dash", "[\"Right Shift\"]"}, {"p2_tactics_up", "[\"7\"]"},
                      {"p2_tactics_middle", "[\"8\"]"}, {"p2_tactics_down", "[\"9\"]"}, {"coin", "[\"5\", \"C\"]"},
                      {"service", "[\"F1\"]"}, {"test", "[\"F2\"]"}, {"pause", "[\"P\", \"Pause\"]"},
                      {"profile_overlay", "[\"F7\"]"}};
  Entries pad_player = {{"lever_x", "[\"leftx\"]"}, {"lever_y", "[\"-lefty\"]"}, {"start", "[\"start\"]"},
                        {"short_pass", "[\"a\"]"}, {"long_pass", "[\"x\"]"}, {"shoot", "[\"b\"]"},
                        {"dash", "[\"y\", \"rightshoulder\"]"}, {"tactics_up", "[\"dpleft\"]"},
                        {"tactics_middle", "[\"dpup\"]"}, {"tactics_down", "[\"dpright\"]"}};
  Entries gamepad;
  // Both players' gamepad bindings are the same list under the p1_ and p2_ prefixes, player 1's
  // first.
  for (const char* p : {"p1_", "p2_"})
    for (const auto& [k, v] : pad_player) gamepad.push_back({p + k, v});
  // These comment lines sit inside the section, right before the coin and pause they describe.
  for (const char* c : {"# Back (Share, View) pauses: Start is the game's, for joining, the players'",
                        "# change at half time and continuing. The coin is the touchpad's click",
                        "# (PlayStation) or the misc button (Share on Xbox Series, Capture on Switch);",
                        "# not the left stick's click, which the lever stick gives by accident in play."})
    gamepad.push_back({c, ""});
  gamepad.insert(gamepad.end(), {{"coin", "[\"touchpad\", \"misc1\"]"}, {"pause", "[\"back\"]"},
                                 {"# Add a button here to show performance information from a controller.", ""},
                                 {"profile_overlay", "[]"}, {"deadzone", "0.25"}});
  // The joystick set binds no directions, tactics, coin or pause by default.
  Entries joy_player = {{"lever_x", "[\"axis0\"]"}, {"lever_y", "[\"-axis1\"]"}, {"start", "[\"button9\"]"},
                        {"short_pass", "[\"button0\"]"}, {"long_pass", "[\"button1\"]"}, {"shoot", "[\"button2\"]"},
                        {"dash", "[\"button3\"]"}};
  Entries joystick;
  for (const char* p : {"p1_", "p2_"})
    for (const auto& [k, v] : joy_player) joystick.push_back({p + k, v});
  joystick.insert(joystick.end(), {{"profile_overlay", "[]"}, {"deadzone", "0.25"}});
  // Header, blank line, then the sections, each pair split by one blank line and none after the
  // last.
  return lines(players_header()) + "\n" + section("keyboard", keyboard) + "\n" + section("gamepad", gamepad) + "\n" +
         section("joystick", joystick);
}

std::string expected_wheel_text() {
  // The wheel's keyboard section has no whole-axis steer entry, only the keys that turn the wheel.
  Entries keyboard = {{"steer_left", "[\"Left\", \"A\"]"}, {"steer_right", "[\"Right\", \"D\"]"},
                      {"gas", "[\"Up\", \"W\"]"}, {"brake", "[\"Down\", \"S\"]"}, {"item", "[\"Space\", \"J\"]"},
                      {"cancel", "[\"Backspace\", \"K\"]"}, {"start", "[\"Return\", \"1\"]"},
                      {"coin", "[\"5\", \"C\"]"}, {"service", "[\"F1\"]"}, {"test", "[\"F2\"]"},
                      {"pause", "[\"P\", \"Pause\"]"}, {"profile_overlay", "[\"F7\"]"}};
  Entries gamepad = {{"steer", "[\"leftx\"]"}, {"steer_left", "[\"dpleft\"]"}, {"steer_right", "[\"dpright\"]"},
                     {"gas", "[\"righttrigger\"]"}, {"brake", "[\"lefttrigger\"]"},
                     {"item", "[\"a\", \"rightshoulder\"]"}, {"cancel", "[\"b\", \"leftshoulder\"]"},
                     {"start", "[\"start\"]"}, {"coin", "[\"back\"]"},
                     {"# Add a button here to show performance information from a controller.", ""},
                     {"profile_overlay", "[]"}, {"deadzone", "0.12"}};
  // The joystick set leaves the pedals and the coin unbound and starts with a zero dead zone.
  Entries joystick = {{"# Wheels differ: set these up for yours. Pedals are often \"-axis1\", \"-axis2\"", ""},
                      {"# and so on.", ""}, {"steer", "[\"axis0\"]"}, {"gas", "[]"}, {"brake", "[]"},
                      {"item", "[\"button0\"]"}, {"cancel", "[\"button1\"]"}, {"start", "[\"button9\"]"},
                      {"coin", "[]"}, {"profile_overlay", "[]"}, {"deadzone", "0.0"}};
  Entries steering = {{"# Keys and buttons turn the wheel gradually: full turns per second.", ""}, {"speed", "4.0"}};
  Entries ff = {{"# 0 turns it off, 1 is the game's full strength.", ""}, {"strength", "1.0"},
                {"# Gamepads rumble on bumps and hits.", ""}, {"rumble", "true"}};
  // Unlike the players' text, the wheel's adds the steering and force-feedback sections.
  return lines(wheel_header()) + "\n" + section("keyboard", keyboard) + "\n" + section("gamepad", gamepad) + "\n" +
         section("joystick", joystick) + "\n" + section("steering", steering) + "\n" + section("force_feedback", ff);
}

TEST(DefaultTexts, ByteForByteAndWithoutWarnings) {
  // The counts guard the hand-written headers against a dropped or added line.
  EXPECT_EQ(players_header().size(), 27u);
  EXPECT_EQ(wheel_header().size(), 26u);
  // The program's default files must equal these texts byte for byte.
  EXPECT_EQ(std::string(kPlayersList.default_text), expected_players_text());
  EXPECT_EQ(std::string(kWheelList.default_text), expected_wheel_text());
  for (const ControlList* list : {&kPlayersList, &kWheelList}) {
    Config c = default_config(*list);
    // The placeholder shows that a clean parse sets the warnings to empty rather than leaving them
    // alone.
    std::string warnings = "untouched";
    ASSERT_TRUE(parse_config(list->default_text, *list, &c, &warnings));
    EXPECT_EQ(warnings, "");
  }
}

TEST(DefaultTexts, ControlTables) {
  // 33 controls in the players' list and 13 in the wheel's; pause_index names the pause control in
  // both.
  EXPECT_EQ(kPlayersList.count, 33u);
  EXPECT_EQ(std::string(kPlayersList.controls[kPlayersList.pause_index].name), "pause");
  EXPECT_EQ(kWheelList.count, 13u);
  EXPECT_EQ(std::string(kWheelList.controls[kWheelList.pause_index].name), "pause");
  EXPECT_FALSE(kPlayersList.steers);
  EXPECT_TRUE(kWheelList.steers);
  // Player 2's controls mirror player 1's.
  for (size_t i = 0; i < 14; ++i) {
    const Control& p1 = kPlayersList.controls[i];
    const Control& p2 = kPlayersList.controls[i + 14];
    // Adding 3 skips the "p1_" of the name and the "P1 " of the label.
    EXPECT_EQ(std::string(p2.name), "p2_" + std::string(p1.name + 3));
    EXPECT_EQ(std::string(p2.label), "P2 " + std::string(p1.label + 3));
    EXPECT_EQ(p1.axis, p2.axis);
    EXPECT_EQ(p1.analog, p2.analog);
    EXPECT_EQ(p1.player, 1);
    EXPECT_EQ(p2.player, 2);
  }
  Config wheel = default_config(kWheelList);
  EXPECT_FLOAT_EQ(wheel.gamepad.deadzone, 0.12f);
  EXPECT_FLOAT_EQ(wheel.steer_speed, 4.0f);
  EXPECT_TRUE(wheel.rumble);
  EXPECT_FALSE(wheel.background_input);
  // In the wheel list control 1 is steer_left.
  ASSERT_EQ(wheel.keyboard.controls[1].size(), 2u);  // steer_left: Left, A
  EXPECT_EQ(source_name(wheel.keyboard.controls[1][1]), "A");
}

// Reads text over the players' defaults.
Config read_over_defaults(const std::string& text, std::string* warnings, const ControlList& list = kPlayersList) {
  // Parsing over the defaults keeps a default for everything the text leaves out; a rejected text
  // fails the calling test.
  Config c = default_config(list);
  EXPECT_TRUE(parse_config(text, list, &c, warnings)) << text;
  return c;
}

std::vector<std::string> names_of(const std::vector<Source>& list) {
  std::vector<std::string> out;
  for (const Source& s : list) out.push_back(source_name(s));
  return out;
}

TEST(ConfigText, ValuesAndWarnings) {
  // p1_shoot; p2_shoot is 14 controls further on.
  const size_t shoot = 9;
  std::string w;
  Config c = read_over_defaults("", &w);
  EXPECT_EQ(w, "");
  EXPECT_EQ(names_of(c.gamepad.controls[shoot]), (std::vector<std::string>{"b"}));

  // A bare string counts as a one-item list, and only the named control changes.
  c = read_over_defaults("[gamepad]\np1_shoot = \"x\"\n", &w);
  EXPECT_EQ(names_of(c.gamepad.controls[shoot]), (std::vector<std::string>{"x"}));
  EXPECT_EQ(names_of(c.gamepad.controls[shoot + 14]), (std::vector<std::string>{"b"}));  // p2 untouched

  // An empty list unbinds the control on purpose and warns of nothing.
  c = read_over_defaults("[gamepad]\np1_shoot = []\n", &w);
  EXPECT_TRUE(c.gamepad.controls[shoot].empty());
  EXPECT_EQ(w, "");

  // A non-string item is left out and shown as "?" in the warning.
  c = read_over_defaults("[gamepad]\np1_shoot = [3]\n", &w);
  EXPECT_TRUE(c.gamepad.controls[shoot].empty());
  EXPECT_EQ(w, "[gamepad] p1_shoot: unknown input \"?\" (left out)");

  // Bad items are dropped one by one while the good ones stay; keyboard control 2 is p1_left, and
  // "-" is the minus key's own name.
  c = read_over_defaults("[gamepad]\np1_shoot = [\"b\", \"nothing\"]\n[keyboard]\np1_left = [\"-Left\", \"-\"]\n", &w);
  EXPECT_EQ(names_of(c.gamepad.controls[shoot]), (std::vector<std::string>{"b"}));
  EXPECT_EQ(names_of(c.keyboard.controls[2]), (std::vector<std::string>{"-"}));
  // Sections are read keyboard first, whatever their order in the file.
  EXPECT_EQ(w,
            "[keyboard] p1_left: unknown input \"-Left\" (left out); "
            "[gamepad] p1_shoot: unknown input \"nothing\" (left out)");

  // The TOML escape puts a NUL into the string: the item is rejected, and the warning shows it
  // escaped again.
  c = read_over_defaults("[gamepad]\np1_shoot = [\"b\\u0000junk\"]\n", &w);
  EXPECT_TRUE(c.gamepad.controls[shoot].empty());
  EXPECT_EQ(w, "[gamepad] p1_shoot: unknown input \"b\\u0000junk\" (left out)");

  // Unknown controls and unknown sections pass without a warning, and the known value beside them
  // still applies.
  c = read_over_defaults("[gamepad]\nunknown_control = [\"a\"]\ndeadzone = 0.5\n[nothing]\nx = 1\n", &w);
  EXPECT_EQ(w, "");
  EXPECT_FLOAT_EQ(c.gamepad.deadzone, 0.5f);

  // A section that is not a table is ignored.
  c = read_over_defaults("gamepad = 3\n", &w);
  EXPECT_EQ(names_of(c.gamepad.controls[shoot]), (std::vector<std::string>{"b"}));
}

struct NumberCase {
  std::string text;
  float deadzone, speed, strength;
  bool rumble, background;
};

TEST(ConfigText, NumbersAreClampedOrIgnored) {
  // Each case reads over the wheel's defaults: joystick dead zone 0, speed 4, strength 1, rumble
  // on, background input off.
  const std::vector<NumberCase> cases = {
      {"", 0.0f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = 2\n", 0.9f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = -1\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = 0.3\n", 0.3f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = \"0.5\"\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = nan\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = 9007199254740993\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[joystick]\ndeadzone = 9007199254740992\n", 0.9f, 4.0f, 1.0f, true, false},
      {"[steering]\nspeed = 0\n", 0.0f, 0.1f, 1.0f, true, false},
      {"[steering]\nspeed = 7\n", 0.0f, 7.0f, 1.0f, true, false},
      {"[steering]\nspeed = inf\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[steering]\nspeed = 1e300\n", 0.0f, 4.0f, 1.0f, true, false},  // infinite as a float
      {"[steering]\nspeed = true\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[force_feedback]\nstrength = 5\n", 0.0f, 4.0f, 2.0f, true, false},
      {"[force_feedback]\nstrength = -0.5\n", 0.0f, 4.0f, 0.0f, true, false},
      {"[force_feedback]\nrumble = false\n", 0.0f, 4.0f, 1.0f, false, false},
      {"[force_feedback]\nrumble = 0\n", 0.0f, 4.0f, 1.0f, false, false},
      {"[force_feedback]\nrumble = \"no\"\n", 0.0f, 4.0f, 1.0f, true, false},
      {"[background]\ninput = 2\n", 0.0f, 4.0f, 1.0f, true, true},
      {"[background]\ninput = true\n", 0.0f, 4.0f, 1.0f, true, true},
      {"[background]\ninput = 1.0\n", 0.0f, 4.0f, 1.0f, true, false},
  };
  // Out-of-range numbers are clamped (dead zone 0 .. 0.9, speed at least 0.1, strength 0 .. 2);
  // wrong types, NaN and infinities are ignored, and an integer counts only if a double holds it
  // exactly, so 2^53 clamps while 2^53 + 1 is ignored. Rumble and background input take booleans
  // and integers, not strings or floats.
  for (const NumberCase& n : cases) {
    SCOPED_TRACE(n.text);
    std::string w;
    Config c = read_over_defaults(n.text, &w, kWheelList);
    EXPECT_FLOAT_EQ(c.joystick.deadzone, n.deadzone);
    EXPECT_FLOAT_EQ(c.steer_speed, n.speed);
    EXPECT_FLOAT_EQ(c.force_feedback, n.strength);
    EXPECT_EQ(c.rumble, n.rumble);
    EXPECT_EQ(c.background_input, n.background);
  }
}

TEST(ConfigText, SyntaxErrorLeavesConfigUntouched) {
  Config c = default_config(kPlayersList);
  // Set off its default so a Config left alone can be told from one that was reset.
  c.gamepad.deadzone = 0.5f;
  std::string w;
  EXPECT_FALSE(parse_config("[gamepad]\ndeadzone = 0.1\n[oops\n", kPlayersList, &c, &w));
  EXPECT_EQ(w.rfind("line 3: ", 0), 0u) << w;
  EXPECT_FLOAT_EQ(c.gamepad.deadzone, 0.5f);
}

TEST(ConfigText, SavedDefaultsOfThePlayers) {
  Config c = default_config(kPlayersList);
  std::string text = file_text(kPlayersList, c);
  // The header up to the section line, not up to the "[keyboard]" in its comments.
  std::string header = lines(players_header()) + "\n";
  ASSERT_EQ(text.substr(0, header.size()), header);
  std::string rest = text.substr(header.size());
  EXPECT_EQ(rest.rfind("[keyboard]\np1_left = [\"Left\"]\n", 0), 0u) << rest.substr(0, 200);
  size_t pad = rest.find("\n[gamepad]\n");
  size_t joy = rest.find("\n[joystick]\n");
  size_t back = rest.find("\n[background]\n");
  ASSERT_NE(pad, std::string::npos);
  ASSERT_NE(joy, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  // The keyboard section runs up to the newline before "[gamepad]".
  std::string keyboard = rest.substr(0, pad);
  // Whole-axis controls and the dead zone have no keyboard form, so that section leaves them out.
  for (const char* axis : {"p1_lever_x", "p1_lever_y", "p2_lever_x", "p2_lever_y", "deadzone"})
    EXPECT_EQ(keyboard.find(axis), std::string::npos) << axis;
  auto count_lines = [](const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); };
  // pad and joy point at the newline before each section line; the +1 skips it, and the length
  // takes in the blank line ending the section.
  std::string gamepad = rest.substr(pad + 1, joy - pad);
  std::string joystick = rest.substr(joy + 1, back - joy);
  // Section line, 33 controls, dead zone, empty line.
  EXPECT_EQ(count_lines(gamepad), 36u) << gamepad;
  EXPECT_EQ(count_lines(joystick), 36u) << joystick;
  EXPECT_NE(gamepad.find("\np1_lever_y = [\"-lefty\"]\n"), std::string::npos);
  // Unbound controls are still written, as an empty list.
  EXPECT_NE(gamepad.find("\np1_left = []\n"), std::string::npos);
  EXPECT_NE(gamepad.find("\ndeadzone = 0.25\n\n"), std::string::npos);
  EXPECT_NE(joystick.find("\ndeadzone = 0.25\n\n"), std::string::npos);
  // The players' file has no steering section.
  EXPECT_EQ(text.find("[steering]"), std::string::npos);
  EXPECT_EQ(rest.substr(back + 1),
            "[background]\n# Read the controls while the window is in the background too (to drive several\n"
            "# copies of Kickwell at once): gamepads, and the keyboard on Windows.\ninput = false\n");

  // What is written reads back to the same configuration.
  std::string w;
  Config again = read_over_defaults(text, &w);
  EXPECT_EQ(w, "");
  // Kinds 0, 1 and 2 are the keyboard, gamepad and joystick sets, as in DeviceKind.
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(bindings_of(again, kind).controls, bindings_of(c, kind).controls);
}

TEST(ConfigText, SavedWheelSetAndQuoting) {
  Config c = default_config(kWheelList);
  Source backslash;
  ASSERT_TRUE(parse_source("\\", Source::Key, &backslash));
  // Keyboard control 5 of the wheel list is item.
  c.keyboard.controls[5].push_back(backslash);  // item
  c.steer_speed = 2.5f;
  c.force_feedback = 0.75f;
  c.rumble = false;
  c.background_input = true;
  std::string text = file_text(kWheelList, c);
  // The backslash key's name is written as an escaped TOML string.
  EXPECT_NE(text.find("\nitem = [\"Space\", \"J\", \"\\\\\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[joystick]\n# Wheels differ: set these up for yours. Pedals are often \"-axis1\", "
                      "\"-axis2\"\n# and so on.\nsteer = [\"axis0\"]\n"),
            std::string::npos);
  EXPECT_NE(text.find("\ndeadzone = 0.12\n"), std::string::npos);
  // Numbers are written with two decimals, and each section after the first follows a blank line.
  EXPECT_NE(text.find("\n[steering]\n# Keys and buttons turn the wheel gradually: full turns per second.\n"
                      "speed = 2.50\n\n[force_feedback]\n# 0 turns it off, 1 is the game's full strength.\n"
                      "strength = 0.75\n# Gamepads rumble on bumps and hits.\nrumble = false\n\n[background]\n"),
            std::string::npos);
  // The last 13 characters: the background section ends the file.
  EXPECT_EQ(text.substr(text.size() - 13), "input = true\n");
  std::string w;
  Config again = read_over_defaults(text, &w, kWheelList);
  EXPECT_EQ(w, "");
  EXPECT_EQ(again.keyboard.controls[5], c.keyboard.controls[5]);
  EXPECT_FLOAT_EQ(again.steer_speed, 2.5f);
  EXPECT_FALSE(again.rumble);
  EXPECT_TRUE(again.background_input);
}

// The controls file through host input.
class ControlsFile : public ::testing::Test {
 protected:
  TempDir dir{"kw-controls"};
  // The file lies in a subfolder of the temporary folder.
  std::string path = os_path("user/controls_gr4.toml");
  input::HostInput input;

  std::string os_path(const std::string& name) { return (dir.path() / name).string(); }
  void SetUp() override { input.set_control_set(HostInput::Players); }
};

TEST_F(ControlsFile, MissingFileIsCreatedWithTheDefaults) {
  // A successful load leaves error alone.
  std::string error = "untouched";
  ASSERT_TRUE(input.load(path, &error));
  EXPECT_EQ(error, "untouched");
  // A missing file is written with the commented default text.
  EXPECT_EQ(read_file(path), kPlayersList.default_text);
  EXPECT_EQ(input.path(), path);
  // Nothing changed, so nothing is written.
  std::filesystem::remove(path);
  // The file stays gone: nothing changed since the load, so save wrote nothing.
  EXPECT_TRUE(input.save(&error));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ControlsFile, EmptyFileKeepsEveryDefault) {
  ASSERT_TRUE(write_file(path, ""));
  ASSERT_TRUE(input.load(path));
  // Keyboard control 6 is p1_start.
  EXPECT_EQ(input.bindings(HostInput::Keyboard, 6), (std::vector<std::string>{"Return", "1"}));
  EXPECT_FLOAT_EQ(input.deadzone(HostInput::Gamepad), 0.25f);
  EXPECT_TRUE(input.save());
  // The empty file stays empty, since nothing was changed.
  EXPECT_EQ(read_file(path), "");
}

TEST_F(ControlsFile, BadBindingsAreReportedWithThePath) {
  ASSERT_TRUE(write_file(path, "[gamepad]\np1_shoot = [\"b\", 7]\n"));
  std::string error;
  ASSERT_TRUE(input.load(path, &error));
  // Warnings about bad bindings come back after the path, and the load still succeeds.
  EXPECT_EQ(error, path + ": [gamepad] p1_shoot: unknown input \"?\" (left out)");
  EXPECT_EQ(input.bindings(HostInput::Gamepad, 9), (std::vector<std::string>{"b"}));
}

TEST_F(ControlsFile, FileThatIsNotTomlIsSetAside) {
  ASSERT_TRUE(write_file(path, "[gamepad\nbroken"));
  // An older .bad file is replaced by the broken one.
  ASSERT_TRUE(write_file(path + ".bad", "older"));
  std::string error;
  EXPECT_FALSE(input.load(path, &error));
  EXPECT_EQ(error.rfind(path + ": line 1: ", 0), 0u) << error;
  EXPECT_NE(error.find(". It was kept as controls_gr4.toml.bad; the default controls are used."), std::string::npos)
      << error;
  EXPECT_EQ(read_file(path + ".bad"), "[gamepad\nbroken");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(input.bindings(HostInput::Gamepad, 9), (std::vector<std::string>{"b"}));
  // The next save writes the defaults in its place.
  ASSERT_TRUE(input.save(&error));
  // What replaces it is file_text of the defaults, not the commented default text a missing file
  // gets.
  EXPECT_EQ(read_file(path), file_text(kPlayersList, default_config(kPlayersList)));
}

TEST_F(ControlsFile, FileThatCannotBeSetAsideIsNeverOverwritten) {
  ASSERT_TRUE(write_file(path, "not = toml = at all"));
  // A folder at the .bad name keeps the broken file from being set aside.
  ASSERT_TRUE(write_file(path + ".bad/keep", "a folder in the way"));
  std::string error;
  EXPECT_FALSE(input.load(path, &error));
  EXPECT_NE(error.find(". The default controls are used, and changes are not saved until it is fixed."),
            std::string::npos)
      << error;
  input.set_bindings(HostInput::Gamepad, 9, {"x"});
  // The save reports success yet leaves the broken file as it was.
  EXPECT_TRUE(input.save(&error));
  EXPECT_EQ(read_file(path), "not = toml = at all");
}

TEST_F(ControlsFile, WhatIsNoRegularFileGivesTheDefaultsAndIsNeverWrittenOver) {
  for (testing_support::NotAFile kind : testing_support::not_a_file_kinds()) {
    SCOPED_TRACE(testing_support::name_of(kind));
    TempDir here{"kw-notafile"};
    const std::filesystem::path place = here / "controls_gr4.toml";
    ASSERT_TRUE(testing_support::make_not_a_file(kind, place));
    const std::string before = testing_support::state_of(place);
    HostInput in;
    in.set_control_set(HostInput::Players);
    std::string error = "untouched";
    bool ok = false;
    // load must return on its own, with nobody writing to the place.
    EXPECT_TRUE(testing_support::returns_without_a_writer([&] { ok = in.load(os::utf8(place), &error); }, {place}))
        << "the read waited for a writer";
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(in.bindings(HostInput::Gamepad, 9), (std::vector<std::string>{"b"}));
    // An edit is not saved over it, and that is no failure.
    in.set_bindings(HostInput::Gamepad, 9, {"x"});
    // The edit is dropped without an error, and the place is left as it was.
    EXPECT_TRUE(in.save(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(testing_support::state_of(place), before);
    // Nothing is set aside either.
    EXPECT_FALSE(std::filesystem::exists(place.string() + ".bad"));
  }
}

TEST_F(ControlsFile, EditsAreSavedAndReadBack) {
  ASSERT_TRUE(input.load(path));
  // "nonsense" is dropped; the other two texts are kept in their order.
  input.set_bindings(HostInput::Gamepad, 9, {"x", "nonsense", "-righttrigger+"});
  // Removes "Return", the first of p1_start's keys.
  input.remove_binding(HostInput::Keyboard, 6, 0);
  input.remove_binding(HostInput::Keyboard, 6, 5);    // out of range: nothing
  input.set_bindings(HostInput::Gamepad, 999, {"a"});  // out of range: nothing
  input.set_deadzone(HostInput::Joystick, 0.5f);
  input.set_background_input(true);
  // Turning background input on also sets the global g_background_keys.
  EXPECT_TRUE(g_background_keys);
  ASSERT_TRUE(input.save());
  std::string text = read_file(path);
  EXPECT_NE(text.find("\np1_shoot = [\"x\", \"-righttrigger+\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\np1_start = [\"1\"]\n"), std::string::npos);
  EXPECT_NE(text.find("\ninput = true\n"), std::string::npos);

  HostInput other;
  other.set_control_set(HostInput::Players);
  std::string error = "untouched";
  ASSERT_TRUE(other.load(path, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(other.bindings(HostInput::Gamepad, 9), (std::vector<std::string>{"x", "-righttrigger+"}));
  EXPECT_EQ(other.bindings(HostInput::Keyboard, 6), (std::vector<std::string>{"1"}));
  EXPECT_FLOAT_EQ(other.deadzone(HostInput::Joystick), 0.5f);
  EXPECT_TRUE(other.background_input());

  other.restore_defaults();
  // restore_defaults turns background input off, the global flag included.
  EXPECT_FALSE(g_background_keys);
  ASSERT_TRUE(other.save());
  // Saved defaults are file_text of the default config.
  EXPECT_EQ(read_file(path), file_text(kPlayersList, default_config(kPlayersList)));
}

TEST_F(ControlsFile, OptionSettersClampAndMarkOnlyChanges) {
  // The wheel set, whose defaults are the values the calls below set again.
  input.set_control_set(HostInput::Wheel);
  ASSERT_TRUE(input.load(path));
  std::filesystem::remove(path);
  // Setting a value the option already has marks nothing changed.
  input.set_steer_speed(4.0f);  // unchanged
  input.set_force_feedback(1.0f);
  input.set_deadzone(HostInput::Gamepad, 0.12f);
  input.set_background_input(false);
  // An infinite speed and a NaN dead zone are ignored and mark nothing either, so the save below
  // writes no file.
  input.set_steer_speed(std::numeric_limits<float>::infinity());
  input.set_deadzone(HostInput::Keyboard, std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(input.save());
  EXPECT_FALSE(std::filesystem::exists(path));

  // Out-of-range values are clamped and do mark a change.
  input.set_steer_speed(0.0f);
  EXPECT_FLOAT_EQ(input.steer_speed(), 0.1f);
  input.set_force_feedback(3.0f);
  EXPECT_FLOAT_EQ(input.force_feedback(), 2.0f);
  // A kind that is neither the keyboard nor the gamepad goes to the joystick set; 1.0 clamps to
  // 0.9.
  input.set_deadzone(HostInput::DeviceKind(7), 1.0f);  // any other kind is the joystick set
  EXPECT_FLOAT_EQ(input.deadzone(HostInput::Joystick), 0.9f);
  ASSERT_TRUE(input.save());
  std::string text = read_file(path);
  EXPECT_NE(text.find("\nspeed = 0.10\n"), std::string::npos);
  EXPECT_NE(text.find("\nstrength = 2.00\n"), std::string::npos);
  // The joystick's dead zone is the last line before the steering section.
  EXPECT_NE(text.find("\ndeadzone = 0.90\n\n[steering]"), std::string::npos);
}

TEST_F(ControlsFile, SaveReportsTheWritersErrorAndTriesAgain) {
  ASSERT_TRUE(input.load(path));
  input.set_bindings(HostInput::Keyboard, 2, {"A"});
  std::filesystem::remove(path);
  // A folder at the file's path makes the write fail.
  std::filesystem::create_directories(path + "/in-the-way");
  std::string error;
  EXPECT_FALSE(input.save(&error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(path);
  // The failed save left the change pending, so this save writes it.
  EXPECT_TRUE(input.save(&error));
  EXPECT_NE(read_file(path).find("\np1_left = [\"A\"]\n"), std::string::npos);
}

TEST_F(ControlsFile, QueriesAndLabels) {
  // One cabinet control fewer than controls; profile_overlay is the last control.
  EXPECT_EQ(input.control_count(), 33u);
  EXPECT_EQ(input.cabinet_control_count(), 32u);
  EXPECT_EQ(input.control_name(32), "profile_overlay");
  EXPECT_EQ(input.control_label(0), "P1 Lever L/R");
  // Out-of-range indices give an empty name, false or an empty list.
  EXPECT_EQ(input.control_name(33), "");
  EXPECT_TRUE(input.control_is_axis(14));
  EXPECT_FALSE(input.control_is_axis(99));
  // Names match exactly, case included; a miss returns the control count.
  EXPECT_EQ(input.find_control("p2_shoot"), 23u);
  EXPECT_EQ(input.find_control("P2_shoot"), 33u);
  EXPECT_FALSE(input.steers());
  // Labels may differ from the file's names: Return is shown as Enter.
  EXPECT_EQ(input.binding_labels(HostInput::Keyboard, 6), (std::vector<std::string>{"Enter", "1"}));
  EXPECT_EQ(input.binding_labels(HostInput::Keyboard, 10), (std::vector<std::string>{"Left Shift"}));
  EXPECT_EQ(input.binding_labels(HostInput::Gamepad, 1), (std::vector<std::string>{"-lefty"}));
  EXPECT_TRUE(input.bindings(HostInput::Gamepad, 40).empty());
  // Any set other than Players selects the wheel.
  input.set_control_set(HostInput::ControlSet(5));  // anything but Players is the wheel
  EXPECT_TRUE(input.steers());
  EXPECT_EQ(input.control_count(), 13u);
}

}  // namespace
}  // namespace input
