// The widgets driven through the headless harness by mouse, keyboard and pad.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "app/widgets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/theme.h"
#include "imgui_internal.h"
#include "testing/ui_harness.h"

using namespace app;
using namespace app::widgets;
using testing_support::UiHarness;
using testing_support::UiItem;

namespace {

// Colours of the visible vertices drawn inside a rectangle in the last frame.
std::set<ImU32> colours_in(ImVec2 min, ImVec2 max) {
  // Collects the colour of every vertex that lies inside the rectangle, bounds included, from all
  // draw lists of the frame just rendered. Vertices whose top byte is zero are skipped, so fully
  // transparent geometry never counts as drawn. A colour counts once a single vertex of it falls
  // inside, so a thin edge or a border is enough to match.
  std::set<ImU32> out;
  ImDrawData* data = ImGui::GetDrawData();
  // Before the first rendered frame there is no draw data, and the result is an empty set.
  if (!data) return out;
  for (ImDrawList* list : data->CmdLists)
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y && (v.col >> 24) != 0)
        out.insert(v.col);
  return out;
}
// Uses the item's full rectangle as recorded by the harness, so anything drawn outside it, such as
// a focus ring, is not seen here.
std::set<ImU32> colours_of(const UiItem* it) { return colours_in(it->min, it->max); }
bool has(const std::set<ImU32>& s, ImU32 c) { return s.count(c) != 0; }

// Widths and heights are in screen pixels, so at scale 2 they come out doubled wherever the widget
// scales its size.
float width(const UiItem* it) { return it->max.x - it->min.x; }
float height(const UiItem* it) { return it->max.y - it->min.y; }

// --- Buttons -------------------------------------------------------------------

TEST(Widgets, PillPressesOnMouseKeyboardAndPadButNotWhenDisabled) {
  UiHarness ui;
  int ok = 0, off = 0;
  // The closure is run again on every frame the harness steps, so the counters count frames on
  // which each button reported a press.
  ui.set_ui([&] {
    if (pill_button("Save", Kind::Primary)) ++ok;
    if (pill_button("Locked", Kind::Secondary, false)) ++off;
  });
  ui.step();
  ASSERT_TRUE(ui.click("Save"));
  EXPECT_EQ(ok, 1);
  // The click does reach the disabled pill, but it must not report a press, so its counter stays
  // at zero.
  ASSERT_TRUE(ui.click("Locked"));
  EXPECT_EQ(off, 0);

  // A press and a release outside is no click.
  const UiItem* save = ui.item("Save");
  // Presses on the button, then releases far away on a later frame: a press counts only when the
  // release also lands over the button.
  ui.move_to(save->centre());
  ui.mouse_button(0, true);
  ui.step();
  ui.move_to(ImVec2(900, 600));
  ui.mouse_button(0, false);
  ui.step();
  EXPECT_EQ(ok, 1);

  // Keyboard and pad presses need the button to hold the navigation focus first; Enter, Space and
  // the pad's lower face button each add one press.
  ASSERT_TRUE(ui.nav_to("Save"));
  ui.tap(ImGuiKey_Enter);
  EXPECT_EQ(ok, 2);
  ui.tap(ImGuiKey_Space);
  EXPECT_EQ(ok, 3);
  ui.tap(ImGuiKey_GamepadFaceDown);
  EXPECT_EQ(ok, 4);
  EXPECT_EQ(off, 0);
}

TEST(Widgets, ButtonSizesFollowTextMinWidthAndScale) {
  // Runs the same layout at scales 1 and 2, with a fresh harness each time, so that every size
  // below must grow with the scale.
  for (float s : {1.0f, 2.0f}) {
    UiHarness ui({.scale = s});
    float text_w = 0, chip_w = 0, bold_w = 0;
    ui.set_ui([&] {
      // Measures the label in the same fonts the pills use, at the scale of this harness, so that
      // the expected widths follow the real text.
      theme::push_font(theme::Weight::Regular, 14);
      text_w = ImGui::CalcTextSize("Back").x;
      theme::pop_font();
      theme::push_font(theme::Weight::Bold, 14);
      bold_w = ImGui::CalcTextSize("Back").x;
      theme::pop_font();
      pill_button("Back", Kind::Secondary);
      pill_button("Back##bold", Kind::Primary);
      pill_button("OK", Kind::Secondary, true, 300);
      big_button("Build the game", Kind::Primary, true, 250);
      big_button("Wide", Kind::Secondary);
      device_pill("Keyboard", false);
      binding_chip("Left Shift");
      chip_w = binding_chip_width("Left Shift");
      add_chip();
    });
    // Two frames, so that sizes measured on the first frame are settled before they are checked.
    ui.step(2);
    SCOPED_TRACE(s);
    // A fitted pill is its text plus 32 px of padding, rounded: at scale 2 that is 64 plus the
    // width of "Back" in the regular font.
    EXPECT_EQ(width(ui.item("Back")), std::round(32 * s + text_w));
    EXPECT_EQ(height(ui.item("Back")), 34 * s);
    // The primary kind uses the bold font, so the same text gives a wider pill.
    EXPECT_EQ(width(ui.item("Back##bold")), std::round(32 * s + bold_w));
    // An explicit minimum width wins over the text and is scaled too: 300 becomes 600 at scale 2.
    EXPECT_EQ(width(ui.item("OK")), 300 * s);
    EXPECT_EQ(width(ui.item("Build the game")), 250 * s);
    EXPECT_EQ(height(ui.item("Build the game")), 48 * s);
    // A big button with no width takes all the available width, which is the same at both scales.
    EXPECT_EQ(width(ui.item("Wide")), 1120);  // the available width
    EXPECT_EQ(height(ui.item("Keyboard")), 36 * s);
    // The chip is exactly as wide as binding_chip_width reports, so callers can lay chips out
    // ahead of drawing them.
    EXPECT_EQ(width(ui.item("Left Shift")), chip_w);
    EXPECT_EQ(height(ui.item("Left Shift")), 30 * s);
    ASSERT_NE(ui.item("##add"), nullptr);
    EXPECT_EQ(height(ui.item("##add")), 30 * s);
  }
}

TEST(Widgets, ButtonFillsFollowRestHoverAndHold) {
  UiHarness ui;
  ui.set_ui([&] {
    pill_button("Go", Kind::Primary);
    pill_button("Delete", Kind::Danger);
    big_button("Play", Kind::Secondary, true, 200);
  });
  ui.step();
  // Each kind has its own fill at rest, under the mouse and while held; the danger kind mixes its
  // fill towards the text colour or black rather than using fixed entries.
  struct Case {
    const char* label;
    ImU32 rest, hover, held;
  } cases[] = {
      {"Go", theme::kPrimary, theme::kPrimaryHover, theme::kPrimaryPressed},
      {"Delete", theme::kDanger, theme::mix(theme::kDanger, theme::kText, 0.08f),
       theme::mix(theme::kDanger, IM_COL32(0, 0, 0, 255), 0.15f)},
      {"Play", theme::kSurface, theme::kRaised, theme::kLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Parks the mouse away from every button so that each case starts from the resting fill.
    ui.move_to(ImVec2(1100, 700));
    EXPECT_TRUE(has(colours_of(ui.item(c.label)), c.rest));
    ui.hover(c.label);
    ui.step();
    EXPECT_TRUE(has(colours_of(ui.item(c.label)), c.hover));
    // The hover fill takes the place of the resting one instead of being drawn over it.
    EXPECT_FALSE(has(colours_of(ui.item(c.label)), c.rest));
    ui.mouse_button(0, true);
    ui.step();
    EXPECT_TRUE(has(colours_of(ui.item(c.label)), c.held));
    ui.mouse_button(0, false);
    // Releases the button before the next case so that no item stays active across cases.
    ui.step();
  }
}

TEST(Widgets, DisabledScopeFadesTheWholeWidget) {
  UiHarness ui;
  ui.set_ui([&] { pill_button("Go", Kind::Primary, false); });
  ui.step();
  // Only the alpha byte changes: the colour channels of the primary fill are kept.
  const ImU32 faded = (theme::kPrimary & 0x00FFFFFFu) | (114u << 24);  // 0.45 of 255, truncated as Dear ImGui does
  EXPECT_TRUE(has(colours_of(ui.item("Go")), faded));
  EXPECT_FALSE(has(colours_of(ui.item("Go")), theme::kPrimary));
}

TEST(Widgets, NavigationFocusShowsARingButIsNotHover) {
  UiHarness ui;
  ui.set_ui([&] {
    pill_button("One", Kind::Secondary);
    pill_button("Two", Kind::Secondary);
  });
  ui.step();
  ASSERT_TRUE(ui.nav_to("Two"));
  const UiItem* two = ui.item("Two");
  // Navigating to the button gives it the focus as focused reports it.
  EXPECT_TRUE(focused(two->id));
  // The ring stands px(2) outside the item, in the accent colour; the fill stays off (no hover).
  auto ring = colours_in(two->min - ImVec2(3, 3), two->max + ImVec2(3, 3));
  EXPECT_TRUE(has(ring, theme::kAccent));
  // Focus by navigation must not look like hover: the surface colour, which would mark hover, is
  // absent.
  EXPECT_FALSE(has(colours_of(two), theme::kSurface));
  // A mouse click hides the navigation cursor: no longer "focused".
  ui.click("One");
  EXPECT_FALSE(focused(ui.item("One")->id));
  EXPECT_FALSE(focused(ui.item("Two")->id));
}

TEST(Widgets, NavItemAndDevicePillDrawTheirSelection) {
  UiHarness ui;
  int pressed = 0;
  // One entry of each pair is selected and one is not, so that both ways of drawing show up in the
  // same frame.
  ui.set_ui([&] {
    if (nav_item("Video", true)) ++pressed;
    nav_item("Sound", false);
    device_pill("Pad 1", true);
    device_pill("Pad 2", false);
  });
  ui.step();
  const UiItem* video = ui.item("Video");
  // A nav item is 40 px tall and stretches over the available width.
  EXPECT_EQ(height(video), 40);
  EXPECT_EQ(width(video), 1120);
  auto sel = colours_of(video);
  EXPECT_TRUE(has(sel, theme::kSurface));
  EXPECT_TRUE(has(sel, theme::kPrimary));  // the bar at the left edge
  EXPECT_TRUE(has(sel, theme::kText));
  auto idle = colours_of(ui.item("Sound"));
  EXPECT_FALSE(has(idle, theme::kSurface));
  EXPECT_TRUE(has(idle, theme::kMuted));
  ui.hover("Sound");
  // A hovered, unselected nav item shows half of the surface colour as its fill.
  EXPECT_TRUE(has(colours_of(ui.item("Sound")), theme::alpha(theme::kSurface, 0.5f)));
  EXPECT_TRUE(has(colours_of(ui.item("Pad 1")), theme::kText));
  // The selected device pill pairs the text colour with the background colour, the unselected one
  // keeps the surface fill.
  EXPECT_TRUE(has(colours_of(ui.item("Pad 1")), theme::kBackground));
  EXPECT_TRUE(has(colours_of(ui.item("Pad 2")), theme::kSurface));
  ui.click("Video");
  EXPECT_EQ(pressed, 1);
}

TEST(Widgets, ChipsRemoveAddAndWait) {
  UiHarness ui;
  int removed = 0, added = 0;
  ui.set_ui([&] {
    if (binding_chip("Space")) ++removed;
    if (add_chip()) ++added;
    waiting_chip("Press a key");
  });
  // The remove mark is dim at rest and turns to the danger colour under the mouse.
  ui.step();
  const UiItem* chip = ui.item("Space");
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(has(colours_of(chip), theme::kDim));  // the remove mark at rest
  ui.hover("Space");
  ui.step();
  EXPECT_TRUE(has(colours_of(chip = ui.item("Space")), theme::kDanger));
  // The hovered chip also opens a tooltip, found here by Dear ImGui's name for the first tooltip
  // window.
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
  ui.click("Space");
  EXPECT_EQ(removed, 1);
  ui.click("##add");
  EXPECT_EQ(added, 1);
  // The waiting chip has no identifier: it is not an item to find, nor the last item.
  EXPECT_EQ(ui.item("Press a key"), nullptr);
  // A second pass checks, within a frame, that drawing the waiting chip after the add chip leaves
  // the add chip as the last item.
  ui.set_ui([&] {
    add_chip();
    waiting_chip("Press a key");
    // When the harness has not yet recorded the add chip, the check compares last_item with itself
    // and passes.
    EXPECT_EQ(last_item().id, ui.item("##add") ? ui.item("##add")->id : last_item().id);
  });
  ui.step(2);
}

TEST(Widgets, WaitingChipPulsesBetweenHalfAndFull) {
  UiHarness ui;
  // At 0.1 s a frame, twelve frames span 1.2 s of the pulse.
  ui.set_frame_time(0.1f);
  std::set<uint32_t> alphas;
  ui.set_ui([&] { waiting_chip("Press a key"); });
  // Gathers the alpha of every vertex in the primary colour across the frames, whatever the alpha.
  for (int i = 0; i < 12; ++i) {
    ui.step();
    for (ImU32 c : colours_in(ImVec2(0, 0), ImVec2(400, 60)))
      if ((c & 0x00FFFFFFu) == (theme::kPrimary & 0x00FFFFFFu)) alphas.insert(c >> 24);
  }
  ASSERT_FALSE(alphas.empty());
  // The lowest alpha seen lies between 114 and 125; the check allows for frames that fall near,
  // but not on, the lowest point of the pulse.
  EXPECT_GE(*alphas.begin(), 114u);  // 0.45
  EXPECT_LE(*alphas.begin(), 125u);
  // The pulse reaches full opacity at least once in the twelve frames.
  EXPECT_EQ(*alphas.rbegin(), 255u);
}

TEST(Widgets, FocusGivesTheNavigationFocusWithOrWithoutCursor) {
  UiHarness ui;
  bool do_focus = false, show = false;
  LastItem target;
  ui.set_ui([&] {
    pill_button("First", Kind::Secondary);
    pill_button("Second", Kind::Secondary);
    if (do_focus) {
      focus(target, show);
      do_focus = false;
    }
  });
  // The first frame only lays the buttons out; the second closure records the last item after
  // Second, so target names that button from then on.
  ui.step();
  ui.set_ui([&] {
    pill_button("First", Kind::Secondary);
    pill_button("Second", Kind::Secondary);
    target = last_item();
    if (do_focus) {
      focus(target, show);
      do_focus = false;
    }
  });
  ui.step();
  const uint32_t second = ui.item("Second")->id;
  EXPECT_EQ(target.id, second);
  // The recorded rectangle starts where the harness saw the button start.
  EXPECT_EQ(target.rect.left, ui.item("Second")->min.x);
  do_focus = true;
  show = false;
  // Two frames are stepped because the navigation request made on one frame is applied on a later
  // one.
  ui.step(2);
  EXPECT_EQ(ui.nav_id(), second);
  // Without the cursor shown the navigation identifier moves, but nothing counts as focused.
  EXPECT_EQ(ui.focused_id(), 0u);
  do_focus = true;
  show = true;
  ui.step(2);
  EXPECT_EQ(ui.focused_id(), second);
  // The focus holds: Enter presses the focused button.
  int pressed = 0;
  ui.set_ui([&] {
    pill_button("First", Kind::Secondary);
    if (pill_button("Second", Kind::Secondary)) ++pressed;
  });
  // The focus placed by focus() is kept after the closure changes, so Enter reaches the second
  // button.
  ui.tap(ImGuiKey_Enter);
  EXPECT_EQ(pressed, 1);
  // An identifier 0 changes nothing.
  ui.set_ui([&] { focus(LastItem{}, true); });
  ui.step();
  EXPECT_EQ(ui.nav_id(), second);
}

// --- Headings and boxes -------------------------------------------------------

TEST(Widgets, SectionGapsOnlyBelowTheTopAndBoxesAreNotNavigable) {
  UiHarness ui;
  float first_top = -1, second_top = -1, after_first = 0;
  ui.set_ui([&] {
    // The window has no padding in this harness, so the first section starts at the top edge, y =
    // 0.
    first_top = ImGui::GetCursorScreenPos().y;
    section("Picture", "How the game draws");
    after_first = ImGui::GetCursorScreenPos().y;
    section("Sound", nullptr);
    second_top = ImGui::GetCursorScreenPos().y;
    info_box("A note", false);
    info_box("A problem", true);
    key_hint("Esc", "Back");
    divider();
    pill_button("Only", Kind::Secondary);
  });
  ui.step(2);
  EXPECT_EQ(first_top, 0);
  EXPECT_GT(after_first, first_top);
  // The first section gets no gap above it; only later ones do.
  EXPECT_GT(second_top, after_first + 10);  // gap of 10 before the second title
  // Boxes, hints and dividers register no identifier: the only item to navigate to is the button.
  ASSERT_TRUE(ui.nav_to("Only"));
  // Up from the button finds nothing navigable above it, so the navigation stays on the button.
  ui.tap(ImGuiKey_UpArrow);
  EXPECT_EQ(ui.nav_id(), ui.item("Only")->id);
  // Looks across the whole window: the note box fills with accent at 0.14, the problem box with
  // danger at 0.14 and outlines in danger at 0.5.
  auto note = colours_in(ImVec2(0, 0), ImVec2(1120, 720));
  EXPECT_TRUE(has(note, theme::alpha(theme::kAccent, 0.14f)));
  EXPECT_TRUE(has(note, theme::alpha(theme::kDanger, 0.14f)));
  EXPECT_TRUE(has(note, theme::alpha(theme::kDanger, 0.5f)));
}

// --- Rows ------------------------------------------------------------------------

TEST(Widgets, RowLayoutHeightsAndControlPlace) {
  for (float s : {1.0f, 2.0f}) {
    UiHarness ui({.scale = s});
    bool on = false;
    LastItem plain, helped;
    ui.set_ui([&] {
      // A row with no help text; last_item after the call gives the row's rectangle.
      row_toggle({"Vibration"}, &on);
      plain = last_item();
      row_toggle({"Steering", "How far the wheel turns before the car does, and a long help text that wraps "
                              "onto more lines than one when the row is narrow enough to make it so. It goes on and on, "
                              "saying the same again: how far the wheel turns before the car does, and more."},
                 &on);
      helped = last_item();
    });
    ui.step(2);
    SCOPED_TRACE(s);
    // A row without help is 48 px tall, 96 at scale 2, and as wide as the available width.
    EXPECT_EQ(plain.rect.bottom - plain.rect.top, 48 * s);
    EXPECT_EQ(plain.rect.right - plain.rect.left, 1120);
    // Help text that wraps makes the row taller than the fixed height.
    EXPECT_GT(helped.rect.bottom - helped.rect.top, 48 * s);
    // The switch's track sits px(12) from the row's right edge, centred vertically.
    auto track = colours_in(ImVec2(1120 - 12 * s - 42 * s, plain.rect.top), ImVec2(1120 - 12 * s, plain.rect.bottom));
    EXPECT_TRUE(has(track, theme::kLine));
  }
}

TEST(Widgets, ToggleFlipsOnClickAndStepsOnlyTowardsItsSide) {
  UiHarness ui;
  bool on = false;
  int changes = 0;
  ui.set_ui([&] {
    if (row_toggle({"Vibration"}, &on)) ++changes;
  });
  // A click anywhere on the row flips the switch and reports one change.
  ui.step();
  ui.click("Vibration");
  EXPECT_TRUE(on);
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(ui.nav_to("Vibration"));
  struct Step {
    ImGuiKey key;
    bool want;
    int changes;
  } steps[] = {
      {ImGuiKey_RightArrow, true, 1},  // on already: nothing
      {ImGuiKey_LeftArrow, false, 2},
      {ImGuiKey_LeftArrow, false, 2},  // off already: nothing
      {ImGuiKey_GamepadDpadRight, true, 3},
      {ImGuiKey_GamepadDpadLeft, false, 4},
      {ImGuiKey_Enter, true, 5},
  };
  // The row keeps the focus after every key: stepping the switch never moves the navigation away.
  for (const Step& s : steps) {
    ui.tap(s.key);
    EXPECT_EQ(on, s.want) << ImGui::GetKeyName(s.key);
    EXPECT_EQ(changes, s.changes) << ImGui::GetKeyName(s.key);
    EXPECT_EQ(ui.focused_id(), ui.item("Vibration")->id);
  }
  // A full left push of the pad's stick, then its release, turns the switch off like the left
  // arrow.
  ui.analog(ImGuiKey_GamepadLStickLeft, true, 1.0f);
  ui.step();
  ui.analog(ImGuiKey_GamepadLStickLeft, false, 0.0f);
  ui.step();
  EXPECT_FALSE(on);
}

TEST(Widgets, ToggleKnobSwingsOverATenthOfASecondAndAHalf) {
  UiHarness ui;
  bool on = false;
  float knob_x = 0;
  ui.set_ui([&] {
    row_toggle({"Vibration"}, &on);
    // The knob is the only kText circle in the control: its rightmost vertex tracks it.
    knob_x = 0;
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.col == theme::kText && v.pos.x > 1000) knob_x = std::max(knob_x, v.pos.x);
  });
  // The first frame draws the switch off, giving the knob's resting place.
  ui.step();
  const float off_x = knob_x;
  ui.set_frame_time(0.03f);
  on = true;  // set from outside: the knob slides, 4 frames of 0.03 s make the swing
  ui.step();
  const float early = knob_x;
  // Three more frames make four in all since on changed.
  ui.step(3);
  const float end = knob_x;
  ui.step(3);
  EXPECT_GT(early, off_x);
  EXPECT_LT(early, end);
  // Full travel: px(42) - 2 x (px(9) + px(3)) = 18.
  EXPECT_NEAR(end - off_x, 18, 0.01f);
  // Three more frames leave the knob where it was, so the swing ended within the first four
  // frames.
  EXPECT_EQ(knob_x, end);
}

TEST(Widgets, FocusedRowKeepsLeftAndRightFromTheNavigation) {
  UiHarness ui;
  bool on = false;
  ui.set_ui([&] {
    // A narrow row with a button to its right, in one navigation space.
    ImGui::BeginChild("rows", ImVec2(500, 200), ImGuiChildFlags_NavFlattened);
    row_toggle({"Vibration"}, &on);
    ImGui::EndChild();
    ImGui::SameLine();
    pill_button("Beside", Kind::Secondary);
  });
  ui.step();
  ASSERT_TRUE(ui.nav_to("Vibration"));
  const uint32_t row = ui.item("Vibration")->id;
  // Idle frames between presses: the ownership must be renewed every frame.
  for (int i = 0; i < 3; ++i) {
    // Five idle frames before each check: the row must still own the right arrow after frames with
    // no input.
    ui.step(5);
    EXPECT_EQ(ImGui::GetKeyOwner(ImGuiKey_RightArrow), row);
    ui.tap(ImGuiKey_RightArrow);
    EXPECT_EQ(ui.nav_id(), row);
  }
  EXPECT_TRUE(on);
  // The pad's right direction is held by the row as well.
  ui.tap(ImGuiKey_GamepadDpadRight);
  EXPECT_EQ(ui.nav_id(), row);
}

TEST(Widgets, DisabledRowIgnoresClicksAndStepsAndFades) {
  UiHarness ui;
  bool on = false;
  float level = 50;
  ui.set_ui([&] {
    // The third field turns the row off; both rows are drawn disabled.
    row_toggle({"Vibration", nullptr, false}, &on);
    row_slider({"Volume", nullptr, false}, &level, 0, 100, 5, "%.0f");
  });
  ui.step();
  ui.click("Vibration");
  ui.click("Volume");
  EXPECT_FALSE(on);
  // Clicks on disabled rows change neither value.
  EXPECT_EQ(level, 50);
  // The line colour of the off switch at 45 %.
  const ImU32 faded = (theme::kLine & 0x00FFFFFFu) | (114u << 24);
  EXPECT_TRUE(has(colours_of(ui.item("Vibration")), faded));
  EXPECT_FALSE(has(colours_of(ui.item("Vibration")), theme::kLine));
  // Moving down and pressing right twice on disabled rows changes nothing either.
  for (ImGuiKey k : {ImGuiKey_DownArrow, ImGuiKey_RightArrow, ImGuiKey_RightArrow}) ui.tap(k);
  EXPECT_FALSE(on);
  EXPECT_EQ(level, 50);
}

// The slider's track: its left end and its y, from the row's rectangle.
struct Track {
  float left, right, y;
};
Track track_of(const UiItem* row, float s = 1) {
  // The control is 12 px of gap, 200 px of track and 56 px for the value text: 268 px at scale 1.
  const float control_w = (12 + 200 + 56) * s;
  // For a row ending at x = 1120 at scale 1, the control starts at 1120 - 12 - 268 = 840, so the
  // track runs from 840 to 1040.
  const float left = row->max.x - 12 * s - control_w;
  // The centre is worked out as a box 24 px tall placed at a rounded top, then moved down by half
  // its height, matching the widget's rounding.
  return {left, left + 200 * s, std::round((row->min.y + row->max.y) / 2 - 12 * s) + 12 * s};
}

TEST(Widgets, SliderStepsSnapsAndClampsOnlyWhatTheUserChanged) {
  struct Case {
    float start;
    ImGuiKey key;  // ImGuiKey_None: only shown
    float want;
    bool changed;
  } cases[] = {
      {103, ImGuiKey_None, 103, false},  // shown as given, not rewritten
      {7.3f, ImGuiKey_None, 7.3f, false},
      {-20, ImGuiKey_None, -20, false},
      {103, ImGuiKey_RightArrow, 100, true},  // above the maximum: clamped to it
      {103, ImGuiKey_LeftArrow, 100, true},   // 98 snaps to 100
      {100, ImGuiKey_RightArrow, 100, false},  // at the end: no change
      {0, ImGuiKey_LeftArrow, 0, false},
      {7.3f, ImGuiKey_RightArrow, 10, true},  // 12.3 snaps to 10
      {50, ImGuiKey_LeftArrow, 45, true},
      {50, ImGuiKey_GamepadDpadRight, 55, true},
  };
  // A fresh harness for every case, so no focus or value carries over between cases.
  for (const Case& c : cases) {
    UiHarness ui;
    float v = c.start;
    int changes = 0;
    ui.set_ui([&] {
      if (row_slider({"Volume"}, &v, 0, 100, 5, "%.0f")) ++changes;
    });
    ui.step();
    // ImGuiKey_None cases only draw: the value must come back exactly as given, even outside the
    // range or off the step.
    if (c.key != ImGuiKey_None) {
      ASSERT_TRUE(ui.nav_to("Volume"));
      ui.tap(c.key);
    }
    // Two more frames make sure that a value is not rewritten after the key has been handled.
    ui.step(2);
    EXPECT_FLOAT_EQ(v, c.want) << c.start << " " << ImGui::GetKeyName(c.key);
    EXPECT_EQ(changes > 0, c.changed) << c.start << " " << ImGui::GetKeyName(c.key);
  }
}

TEST(Widgets, SliderRepeatsWhileTheKeyIsHeld) {
  UiHarness ui;
  float v = 0;
  ui.set_ui([&] { row_slider({"Volume"}, &v, 0, 100, 1, "%.0f"); });
  ui.step();
  ASSERT_TRUE(ui.nav_to("Volume"));
  // Holding the key for two seconds gives one step on the press and then repeats, by steps of 1,
  // below the cap of 100.
  ui.hold(ImGuiKey_RightArrow, 120);  // two seconds of frames
  EXPECT_GT(v, 10);                    // one press and many repeats
  EXPECT_LE(v, 100);
  const float held = v;
  ui.step(30);
  // Thirty frames after the release the value stays where the hold left it.
  EXPECT_EQ(v, held);  // nothing more once released
}

TEST(Widgets, SliderDragsOnTheTrackOnly) {
  UiHarness ui;
  float v = 50;
  ui.set_ui([&] { row_slider({"Volume"}, &v, 0, 100, 5, "%.0f"); });
  ui.step();
  const UiItem* row = ui.item("Volume");
  const Track t = track_of(row);
  struct Case {
    ImVec2 from, to;
    float want;
  } cases[] = {
      {{t.left + 100, t.y}, {t.left + 20, t.y}, 10},       // 10 %
      {{t.left + 100, t.y}, {t.left - 300, t.y}, 0},       // past the left end
      {{t.left + 100, t.y}, {t.right + 300, t.y}, 100},    // past the right end
      {{t.left - 8, t.y + 13}, {t.left + 63, t.y}, 30},    // inside the grown track: 31.5 snaps to 30
      {{row->min.x + 30, t.y}, {t.left + 150, t.y}, 30},   // on the label: held, no change
      {{t.right + 9, t.y}, {t.left, t.y}, 30},              // the grown track's right edge is outside
  };
  // The cases run in order in one harness, so each starts from the value the last one left.
  for (const Case& c : cases) {
    ui.drag(c.from, c.to);
    EXPECT_FLOAT_EQ(v, c.want) << c.from.x << "," << c.from.y << " -> " << c.to.x;
  }
  // While dragged by the mouse the row is held from the press on.
  ui.move_to(ImVec2(row->min.x + 30, t.y));
  // Pressing on the label, off the track, still makes the row the active item.
  ui.mouse_button(0, true);
  ui.step();
  EXPECT_EQ(ui.active_id(), ui.item("Volume")->id);
  ui.mouse_button(0, false);
  ui.step();
}

TEST(Widgets, SliderShowsItsValueAndPutsTheKnobAtTheLeftWithoutARange) {
  UiHarness ui;
  float v = 42.5f, flat = 3;
  ui.set_ui([&] {
    // Steps of 0.5 with a unit in the format: the value text shows 42.5 with its unit.
    row_slider({"Level"}, &v, 0, 100, 0.5f, "%.1f dB");
    // A slider whose minimum equals its maximum has no range; its knob goes to the left end and
    // its value is not rewritten.
    row_slider({"Flat"}, &flat, 5, 5, 1, "%.0f");
  });
  ui.step(2);
  // The value text is drawn in the muted colour right of the track.
  const UiItem* row = ui.item("Level");
  const Track t = track_of(row);
  EXPECT_TRUE(has(colours_in(ImVec2(t.right + 10, row->min.y), ImVec2(row->max.x, row->max.y)), theme::kMuted));
  // The knob (kKnob) of the flat slider sits on the track's left end.
  const UiItem* flat_row = ui.item("Flat");
  const Track ft = track_of(flat_row);
  auto at_left = colours_in(ImVec2(ft.left - 10, ft.y - 10), ImVec2(ft.left + 10, ft.y + 10));
  EXPECT_TRUE(has(at_left, theme::kKnob));
  auto middle = colours_in(ImVec2(ft.left + 90, ft.y - 10), ImVec2(ft.left + 110, ft.y + 10));
  EXPECT_FALSE(has(middle, theme::kKnob));
  EXPECT_EQ(flat, 3);
}

// --- Choice lists ----------------------------------------------------------------

const std::vector<std::string> kSizes = {"Small", "Medium", "Large"};

TEST(Widgets, ChoiceOpensItsListAndPicksAnEntry) {
  UiHarness ui;
  int index = 0, opened = 0, changes = 0;
  ui.set_ui([&] {
    // The callback runs on the frame the list opens; the return value counts changes only.
    if (row_choice({"Size"}, &index, kSizes, [&] { ++opened; })) ++changes;
  });
  ui.step();
  ui.click("Size");
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(ui.popup_open());
  ASSERT_NE(ui.item("Large"), nullptr);
  // Each entry is as wide as the 220 px list less 4 px at each side.
  EXPECT_EQ(width(ui.item("Large")), 220 - 2 * 4);
  ui.click("Large");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, 1);
  ui.step();
  EXPECT_FALSE(ui.popup_open());
  // Picking the current entry closes the list without a change.
  ui.click("Size");
  EXPECT_EQ(opened, 2);
  ui.click("Large");
  EXPECT_EQ(changes, 1);
  ui.step();
  EXPECT_FALSE(ui.popup_open());
}

TEST(Widgets, ChoiceByKeyboardFocusesTheCurrentEntry) {
  UiHarness ui;
  int index = 1, changes = 0;
  ui.set_ui([&] {
    if (row_choice({"Size"}, &index, kSizes)) ++changes;
  });
  ui.step();
  ASSERT_TRUE(ui.nav_to("Size"));
  ui.tap(ImGuiKey_Enter);
  ui.step();
  ASSERT_TRUE(ui.popup_open());
  // Opening by keyboard puts the focus on the entry that is current, here Medium at index 1.
  EXPECT_EQ(ui.focused_id(), ui.item("Medium")->id);
  ui.tap(ImGuiKey_DownArrow);
  ui.tap(ImGuiKey_Enter);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, 1);
  ui.step();
  EXPECT_FALSE(ui.popup_open());
}

TEST(Widgets, ChoiceStepsWrapAndOddListsBehave) {
  struct Case {
    std::vector<std::string> items;
    int start;
    ImGuiKey key;
    int want;
    bool changed;
  } cases[] = {
      {kSizes, 0, ImGuiKey_LeftArrow, 2, true},   // wraps to the end
      {kSizes, 2, ImGuiKey_RightArrow, 0, true},  // wraps to the start
      {kSizes, 1, ImGuiKey_RightArrow, 2, true},
      {{"Only"}, 0, ImGuiKey_RightArrow, 0, true},  // one entry: a change, index kept
      {{"Only"}, 0, ImGuiKey_LeftArrow, 0, true},
      {{}, 0, ImGuiKey_RightArrow, 0, false},  // empty: no steps
      {kSizes, 7, ImGuiKey_None, 7, false},    // out of range is shown clamped but kept
      {kSizes, 7, ImGuiKey_LeftArrow, 1, true},  // stepping starts from the clamped index
  };
  // Each case gets its own harness and starts from its own index and list.
  for (const Case& c : cases) {
    UiHarness ui;
    int index = c.start, changes = 0;
    ui.set_ui([&] {
      // Left and right step through the entries and wrap at either end.
      if (row_choice({"Pick"}, &index, c.items)) ++changes;
    });
    ui.step();
    if (c.key != ImGuiKey_None) {
      ASSERT_TRUE(ui.nav_to("Pick"));
      ui.tap(c.key);
    }
    ui.step();
    EXPECT_EQ(index, c.want) << c.items.size() << " " << c.start;
    EXPECT_EQ(changes > 0, c.changed) << c.items.size() << " " << c.start;
  }
}

TEST(Widgets, ChoicePopupOpensBelowOrAboveTheBox) {
  // 10 entries make a list of 8 + 10 x (30 + 10) = 408, capped at 320.
  std::vector<std::string> many;
  for (int i = 0; i < 10; ++i) many.push_back("Entry " + std::to_string(i));
  struct Case {
    float row_top;
    bool below;
  } cases[] = {
      {40, true},
      {300, true},  // box bottom 300 + 7 + 34 = 341; 341 + 4 + 320 = 665 <= 712
      {360, false},
      {600, false},
  };
  // Each row top places the row at a different height in a fresh window, so the list has more or
  // less room below it.
  for (const Case& c : cases) {
    UiHarness ui;
    int index = 0;
    ui.set_ui([&] {
      ImGui::SetCursorScreenPos(ImVec2(0, c.row_top));
      row_choice({"Many"}, &index, many);
    });
    ui.step();
    const UiItem* row = ui.item("Many");
    // The box is 34 px tall and centred in the row; for a 48 px row starting at 300 its bottom is
    // 341.
    const float box_top = std::round((row->min.y + row->max.y) / 2 - 17);
    const float box_bottom = std::round((row->min.y + row->max.y) / 2 + 17);
    ui.click("Many");
    ui.step();
    ASSERT_TRUE(ui.popup_open());
    ImGuiWindow* popup = nullptr;
    // The open list is the only active popup window, found by its flags.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Size.x, 220);
    EXPECT_LE(popup->Size.y, 320);
    // Below, the list starts 4 px under the box; for the row at 360 the box bottom is 401, and 401
    // + 4 + 320 = 725 is past 712, so the list goes above.
    if (c.below) {
      EXPECT_EQ(popup->Pos.y, box_bottom + 4) << c.row_top;
    } else {
      // Above, the list ends 4 px over the box's top.
      EXPECT_EQ(popup->Pos.y + popup->Size.y, box_top - 4) << c.row_top;
    }
  }
}

TEST(Widgets, RowButtonAndRowText) {
  UiHarness ui;
  int pressed = 0;
  ui.set_ui([&] {
    if (row_button({"Controls folder"}, "Open", Kind::Secondary)) ++pressed;
    row_text({"Version"}, "1.1");
  });
  ui.step();
  // A click anywhere on the row presses its button.
  ui.click("Controls folder");
  EXPECT_EQ(pressed, 1);
  ASSERT_TRUE(ui.nav_to("Controls folder"));
  ui.tap(ImGuiKey_Enter);
  EXPECT_EQ(pressed, 2);
  // Focused: the outline turns accent, px(2) wide, instead of a ring.
  EXPECT_TRUE(has(colours_of(ui.item("Controls folder")), theme::kAccent));
  // The read-only row is never the navigation's target.
  ui.tap(ImGuiKey_DownArrow);
  // Down from the button skips the read-only row, so the navigation stays where it was.
  EXPECT_EQ(ui.nav_id(), ui.item("Controls folder")->id);
  EXPECT_TRUE(has(colours_of(ui.item("Version")), theme::kMuted));
}

TEST(Widgets, NothingHappensInAWindowThatSkipsItsItems) {
  // No harness window: the closure opens its own windows, one of them collapsed.
  UiHarness ui({.window = false});
  bool on = false;
  float v = 200;
  int index = 9;
  LastItem before, after;
  bool any = false;
  ui.set_ui([&] {
    ImGui::Begin("seen");
    pill_button("Known", Kind::Secondary);
    before = last_item();
    ImGui::End();
    // The collapsed window skips its contents, so none of the widgets inside it draw or take
    // input.
    ImGui::SetNextWindowCollapsed(true);
    ImGui::Begin("collapsed");
    any |= pill_button("Hidden", Kind::Primary);
    any |= row_toggle({"Toggle"}, &on);
    any |= row_slider({"Slide"}, &v, 0, 100, 5, "%.0f");
    any |= row_choice({"Choose"}, &index, kSizes);
    info_box("hidden", true);
    after = last_item();
    ImGui::End();
  });
  ui.step(3);
  EXPECT_FALSE(any);
  // Widgets skipped in the collapsed window never replace the last item, which stays the button
  // from the first window.
  EXPECT_EQ(after.id, before.id);
  // The slider's out-of-range value and the choice's out-of-range index are left as they were.
  EXPECT_EQ(v, 200);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(ui.item("Hidden"), nullptr);
}

}  // namespace
