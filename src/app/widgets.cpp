// Vector arithmetic of Dear ImGui, before its header comes in through ours.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "app/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imgui_internal.h"

namespace app::widgets {

using theme::Colour;
using theme::Weight;
using theme::px;

namespace {

// Id and rectangle of the most recent item laid out by register_item or layout_row, in any window;
// last_item() returns it so a caller can pass it to focus() straight after drawing the item.
LastItem g_last_item;
// Set when a choice row opens its list and cleared on the first frame the list draws, which then
// moves the navigation focus to the current entry. One flag serves every choice row.
bool g_list_focus_pending = false;

// Used only to darken the Danger kind when pressed.
const Colour kBlack = IM_COL32(0, 0, 0, 255);

// Every colour goes through the style alpha, so a disabled scope fades it.
ImU32 col(Colour c) { return ImGui::GetColorU32(c); }

// Rounds a value already in screen pixels; unlike px() it does not apply the scale.
float round_px(float v) { return std::round(v); }

// Converts ImGui's Min/Max corners to the header's left, top, right, bottom order.
LastItem make_last(ImGuiID id, const ImRect& r) { return LastItem{id, Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y}}; }

// Result of register_item; every field stays zero or false when the window is skipping items.
struct ItemState {
  ImGuiID id = 0;
  ImRect rect;
  bool visible = false;
  bool hovered = false;
  bool held = false;
  bool pressed = false;
};

struct RowState {
  ImGuiID id = 0;
  // Starts true so the early return in layout_row tells callers to draw nothing and skip end_row.
  bool skipped = true;
  bool visible = false;
  bool hovered = false;
  bool held = false;
  bool pressed = false;
  bool focused = false;
  bool left = false;
  bool right = false;
  // Records whether layout_row opened a BeginDisabled that end_row must close.
  bool disabled_scope = false;
  ImRect row;
  // Right-aligned rectangle, vertically centred in the row, in which the caller draws its control.
  ImRect control;
  float text_limit = 0;
  float text_height = 0;
};

// Lays out a button-like item at the window cursor: ItemSize advances the cursor, ItemAdd returns
// false when the item is clipped, and only visible items get hover, held and pressed from
// ButtonBehavior. g_last_item is updated even for clipped items.
ItemState register_item(const char* label, const ImVec2& size, ImGuiButtonFlags flags = 0) {
  ItemState st;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return st;
  // The id is the label hashed in the current ID stack, so two items with the same label in one
  // scope share it; a "##" suffix keeps the shown text and changes the id.
  st.id = window->GetID(label);
  st.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  g_last_item = make_last(st.id, st.rect);
  ImGui::ItemSize(size);
  st.visible = ImGui::ItemAdd(st.rect, st.id);
  if (st.visible)
    st.pressed = ImGui::ButtonBehavior(st.rect, st.id, &st.hovered, &st.held, flags | ImGuiButtonFlags_NoHoveredOnFocus);
  return st;
}

// An item that takes room but has no identifier: neither clickable nor navigable.
bool register_plain(const ImRect& rect) {
  ImGui::ItemSize(rect.GetSize());
  // Id 0: ItemAdd only checks clipping and returns whether the item is visible.
  return ImGui::ItemAdd(rect, 0);
}

// Hides text after "##", so "Save##x" measures as "Save"; a wrap of -1 means no wrapping.
ImVec2 text_size(const char* s, float wrap = -1.0f) { return ImGui::CalcTextSize(s, nullptr, true, wrap); }

// Text centred in a rectangle, on whole pixels.
void centred_text(ImDrawList* list, const ImRect& r, const char* s, Colour colour) {
  ImVec2 ts = text_size(s);
  // Example: a 100-wide rectangle and 41-wide text give an offset of 29.5, rounded to a whole
  // pixel so glyphs are not blurred.
  ImVec2 pos(round_px(r.Min.x + (r.GetWidth() - ts.x) / 2), round_px(r.Min.y + (r.GetHeight() - ts.y) / 2));
  // FindRenderedTextEnd stops at "##", so the id suffix is never drawn.
  list->AddText(pos, col(colour), s, ImGui::FindRenderedTextEnd(s));
}

// Text at x, centred vertically in the rectangle.
void left_text(ImDrawList* list, const ImRect& r, float x, const char* s, Colour colour) {
  ImVec2 ts = text_size(s);
  list->AddText(ImVec2(x, round_px(r.Min.y + (r.GetHeight() - ts.y) / 2)), col(colour), s, ImGui::FindRenderedTextEnd(s));
}

struct Fills {
  Colour rest, hovered, held;
  bool rest_none;  // no fill at rest
};

// Held beats hovered, hovered beats rest; with rest_none nothing is drawn at rest, leaving an
// outline alone.
void fill(ImDrawList* list, const ImRect& r, float rounding, const Fills& f, bool hovered, bool held) {
  if (held)
    list->AddRectFilled(r.Min, r.Max, col(f.held), rounding);
  else if (hovered)
    list->AddRectFilled(r.Min, r.Max, col(f.hovered), rounding);
  else if (!f.rest_none)
    list->AddRectFilled(r.Min, r.Max, col(f.rest), rounding);
}

// Secondary has no rest fill (its 0 is never drawn). For Danger, row buttons keep the rest colour
// on hover, other buttons move 8 percent towards kText; pressing darkens 15 percent towards black.
Fills pill_fills(Kind kind, bool row_button) {
  switch (kind) {
    case Kind::Primary:
      return {theme::kPrimary, theme::kPrimaryHover, theme::kPrimaryPressed, false};
    case Kind::Danger:
      return {theme::kDanger, row_button ? theme::kDanger : theme::mix(theme::kDanger, theme::kText, 0.08f),
              theme::mix(theme::kDanger, kBlack, 0.15f), false};
    default:
      return {0, theme::kSurface, theme::kRaised, true};
  }
}

// --- Rows ---------------------------------------------------------------

bool nav_keys_pressed(ImGuiID id, ImGuiKey key, ImGuiKey dpad, ImGuiKey stick) {
  // Held keys repeat at the navigation tweak rate, so holding an arrow keeps stepping.
  const ImGuiInputFlags repeat = ImGuiInputFlags(ImGuiInputFlags_Repeat) | ImGuiInputFlags(ImGuiInputFlags_RepeatRateNavTweak);
  // Passing the owner id means a key claimed by this row reports only to it.
  if (ImGui::IsKeyPressed(key, repeat, id)) return true;
  // Gamepad directions count only when gamepad navigation is enabled in the IO flags.
  if (!(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) return false;
  return ImGui::IsKeyPressed(dpad, repeat, id) || ImGui::IsKeyPressed(stick, repeat, id);
}

// Measures the wrapped label and help, sizes the row, registers it as one item, opens a disabled
// scope for disabled rows, runs button behaviour and arrow-key stepping when interactive, works
// out the control rectangle and draws background and text. Every call that is not skipped must be
// matched by end_row. Example at scale 1: width 395 and a 42-wide control give a text limit of 395
// - 24 - 24 - 42 = 305.
RowState layout_row(const Row& row, const ImVec2& control, bool interactive, ImGuiButtonFlags flags = 0) {
  RowState rs;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return rs;
  rs.skipped = false;
  ImGuiContext& g = *GImGui;

  const float p = px(12);
  const float width = ImGui::GetContentRegionAvail().x;
  // Floored at 80 design pixels so a wide control cannot squeeze the label to nothing.
  const float limit = std::max(width - 2 * p - px(24) - control.x, px(80));
  const bool has_help = row.help && row.help[0];
  theme::push_font(Weight::Regular, 16);
  float height = text_size(row.label, limit).y;
  theme::pop_font();
  if (has_help) {
    theme::push_font(Weight::Regular, 13);
    // Help is measured without "##" hiding, so any "##" in it is counted and drawn.
    height += px(2) + ImGui::CalcTextSize(row.help, nullptr, false, limit).y;
    theme::pop_font();
  }
  rs.text_limit = limit;
  rs.text_height = height;

  // A 24-high control asks for 36, so the 48 minimum wins unless the text block or control is
  // taller.
  const float h = std::max({control.y + px(12), height + px(14), px(48)});
  rs.id = window->GetID(row.label);
  rs.row = ImRect(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, h));
  // Set before ItemAdd, so a clipped row still becomes the last item.
  g_last_item = make_last(rs.id, rs.row);
  ImGui::ItemSize(rs.row.GetSize());

  // Opened after ItemSize but before ItemAdd, so ItemAdd and ButtonBehavior treat the row as
  // disabled and everything drawn fades through col().
  if (!row.enabled) {
    ImGui::BeginDisabled();
    rs.disabled_scope = true;
  }
  if (interactive) {
    rs.visible = ImGui::ItemAdd(rs.row, rs.id);
    if (rs.visible)
      rs.pressed = ImGui::ButtonBehavior(rs.row, rs.id, &rs.hovered, &rs.held, flags | ImGuiButtonFlags_NoHoveredOnFocus);
    rs.focused = focused(rs.id);
    // Only while enabled, navigation-focused and with no item active, so keys are not claimed
    // during a drag or another item's interaction.
    if (row.enabled && g.NavId == rs.id && g.ActiveId == 0) {
      // Ownership lapses unless renewed, so it is claimed every frame the row has the focus.
      for (ImGuiKey k : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadDpadRight,
                         ImGuiKey_GamepadLStickLeft, ImGuiKey_GamepadLStickRight})
        ImGui::SetKeyOwner(k, rs.id);
      // Left and right are set only here; callers read them to step their value.
      rs.left = nav_keys_pressed(rs.id, ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft);
      rs.right = nav_keys_pressed(rs.id, ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight);
    }
  } else {
    // NoNav makes navigation skip the row, and without ButtonBehavior hovered, held and pressed
    // stay false.
    rs.visible = ImGui::ItemAdd(rs.row, rs.id, nullptr, ImGuiItemFlags_NoNav);
  }

  const float right = rs.row.Max.x - p;
  const float centre = (rs.row.Min.y + rs.row.Max.y) / 2;
  // Example: a row spanning y 0..48 with a 24-high control puts it at y 12..36, its right edge 12
  // design pixels inside the row.
  rs.control = ImRect(right - control.x, round_px(centre - control.y / 2), right, round_px(centre + control.y / 2));

  if (rs.visible) {
    ImDrawList* list = window->DrawList;
    // The focus fill wins over the half-alpha hover fill.
    if (rs.focused)
      list->AddRectFilled(rs.row.Min, rs.row.Max, col(theme::kSurface), px(10));
    else if (rs.hovered)
      list->AddRectFilled(rs.row.Min, rs.row.Max, col(theme::alpha(theme::kSurface, 0.5f)), px(10));
    // Centres the whole text block, label plus help, in the row height.
    const float y0 = round_px(rs.row.Min.y + (h - height) / 2);
    theme::push_font(Weight::Regular, 16);
    // Measured again at the same size to place the help line just below the label.
    const float label_h = text_size(row.label, limit).y;
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(rs.row.Min.x + p, y0), col(theme::kText), row.label,
                  ImGui::FindRenderedTextEnd(row.label), limit);
    theme::pop_font();
    if (has_help) {
      theme::push_font(Weight::Regular, 13);
      list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(rs.row.Min.x + p, y0 + label_h + px(2)),
                    col(theme::kMuted), row.help, nullptr, limit);
      theme::pop_font();
    }
  }
  return rs;
}

// Closes only the scope layout_row opened.
void end_row(const RowState& rs) {
  if (rs.disabled_scope) ImGui::EndDisabled();
}

}  // namespace

// --- Plain widgets --------------------------------------------------------

void text(const char* s, float size, Colour colour, Weight weight) {
  theme::push_font(weight, size);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(s);
  ImGui::PopStyleColor();
  theme::pop_font();
}

void text_wrapped(const char* s, float size, Colour colour, Weight weight, float wrap) {
  theme::push_font(weight, size);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // A positive wrap is a design width from the cursor; 0 lets ImGui wrap at the window's edge.
  ImGui::PushTextWrapPos(wrap > 0 ? ImGui::GetCursorPosX() + px(wrap) : 0.0f);
  ImGui::TextUnformatted(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  theme::pop_font();
}

// Dummy reserves vertical space through ItemSize; nothing is drawn.
void gap(float h) { ImGui::Dummy(ImVec2(0, px(h))); }

bool pill_button(const char* label, Kind kind, bool enabled, float min_width) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  theme::push_font(kind == Kind::Secondary ? Weight::Regular : Weight::Bold, 14);
  // Example at scale 1: text 40 wide gives 72, then min_width 120 raises it to 120. The height of
  // 34 with radius 17 makes both ends round.
  const ImVec2 size(std::max(round_px(px(32) + text_size(label).x), px(min_width)), px(34));
  // The disabled scope wraps both registration and drawing, so the button neither reacts nor keeps
  // full colour; it closes after the drawing below.
  if (!enabled) ImGui::BeginDisabled();
  ItemState st = register_item(label, size);
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float r = size.y / 2;
    fill(list, st.rect, r, pill_fills(kind, false), st.hovered, st.held);
    // The outline marks the Secondary kind, which has no rest fill.
    if (kind == Kind::Secondary) list->AddRect(st.rect.Min, st.rect.Max, col(theme::kLine), r, 0, 1.0f);
    centred_text(list, st.rect, label, kind == Kind::Primary ? theme::kOnPrimary : theme::kText);
    // The ring is kAccent on the outlined kind and kText on the filled kinds.
    if (focused(st.id))
      focus_ring(list, st.rect.Min, st.rect.Max, r, kind == Kind::Secondary ? theme::kAccent : theme::kText);
  }
  if (!enabled) ImGui::EndDisabled();
  theme::pop_font();
  return st.pressed;
}

bool big_button(const char* label, Kind kind, bool enabled, float width) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  if (kind == Kind::Secondary)
    theme::push_font(Weight::Regular, 17);
  else
    theme::push_font(Weight::Bold, 18);
  // A width of 0 or less takes all remaining room in the window.
  const ImVec2 size(width > 0 ? px(width) : ImGui::GetContentRegionAvail().x, px(48));
  if (!enabled) ImGui::BeginDisabled();
  ItemState st = register_item(label, size);
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float r = px(12);
    // Unlike pills, the Secondary big button is filled at rest.
    Fills f = kind == Kind::Secondary ? Fills{theme::kSurface, theme::kRaised, theme::kLine, false} : pill_fills(kind, false);
    fill(list, st.rect, r, f, st.hovered, st.held);
    centred_text(list, st.rect, label, kind == Kind::Primary ? theme::kOnPrimary : theme::kText);
    if (focused(st.id))
      focus_ring(list, st.rect.Min, st.rect.Max, r, kind == Kind::Secondary ? theme::kAccent : theme::kText);
  }
  if (!enabled) ImGui::EndDisabled();
  theme::pop_font();
  return st.pressed;
}

bool nav_item(const char* label, bool selected) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  theme::push_font(selected ? Weight::Bold : Weight::Regular, 16);
  const float h = px(40);
  ItemState st = register_item(label, ImVec2(ImGui::GetContentRegionAvail().x, h));
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (selected) {
      list->AddRectFilled(st.rect.Min, st.rect.Max, col(theme::kSurface), px(10));
      // A bar 3 wide and 18 high, centred vertically on the left edge.
      const float top = (st.rect.Min.y + st.rect.Max.y) / 2 - px(9);
      list->AddRectFilled(ImVec2(st.rect.Min.x, top), ImVec2(st.rect.Min.x + px(3), top + px(18)), col(theme::kPrimary),
                          px(2));
    } else if (st.hovered || st.held) {
      list->AddRectFilled(st.rect.Min, st.rect.Max, col(theme::alpha(theme::kSurface, 0.5f)), px(10));
    }
    const ImVec2 ts = text_size(label);
    list->AddText(ImVec2(st.rect.Min.x + px(14), round_px(st.rect.Min.y + (h - ts.y) / 2)),
                  col(selected ? theme::kText : theme::kMuted), label, ImGui::FindRenderedTextEnd(label));
    if (focused(st.id)) focus_ring(list, st.rect.Min, st.rect.Max, px(10), theme::kAccent);
  }
  theme::pop_font();
  return st.pressed;
}

bool device_pill(const char* label, bool selected) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  theme::push_font(selected ? Weight::Bold : Weight::Regular, 14);
  const ImVec2 size(round_px(px(32) + text_size(label).x), px(36));
  ItemState st = register_item(label, size);
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float r = size.y / 2;
    // Selected inverts the pill: kText fill with a background-coloured label.
    Colour f = selected ? theme::kText : (st.hovered || st.held) ? theme::kRaised : theme::kSurface;
    list->AddRectFilled(st.rect.Min, st.rect.Max, col(f), r);
    centred_text(list, st.rect, label, selected ? theme::kBackground : theme::kText);
    if (focused(st.id)) focus_ring(list, st.rect.Min, st.rect.Max, r, theme::kAccent);
  }
  theme::pop_font();
  return st.pressed;
}

float binding_chip_width(const char* label) {
  theme::push_font(Weight::Regular, 14);
  // 12 of left padding plus the text plus 34 for the gap and remove icon; measured at the drawing
  // size so callers can lay out before drawing.
  float w = round_px(px(12) + text_size(label).x + px(34));
  theme::pop_font();
  return w;
}

bool binding_chip(const char* label) {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  // Measured before the push because binding_chip_width pushes and pops its own font.
  const ImVec2 size(binding_chip_width(label), px(30));
  theme::push_font(Weight::Regular, 14);
  ItemState st = register_item(label, size);
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float r = size.y / 2;
    list->AddRectFilled(st.rect.Min, st.rect.Max, col(st.held ? theme::kRaised : theme::kSurface), r);
    list->AddRect(st.rect.Min, st.rect.Max, col(theme::kLine), r, 0, 1.0f);
    left_text(list, st.rect, st.rect.Min.x + px(12), label, theme::kText);
    const bool is_focused = focused(st.id);
    const float icon = px(12);
    theme::draw_icon(list, theme::Icon::Cross,
                     ImVec2(st.rect.Max.x - px(10) - icon / 2, (st.rect.Min.y + st.rect.Max.y) / 2), icon,
                     col(st.hovered || st.held || is_focused ? theme::kDanger : theme::kDim));
    if (is_focused) focus_ring(list, st.rect.Min, st.rect.Max, r, theme::kAccent);
    if (st.hovered) ImGui::SetTooltip("Remove");
  }
  theme::pop_font();
  return st.pressed;
}

bool add_chip() {
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  theme::push_font(Weight::Regular, 14);
  // Text plus 12 of padding plus 30 for the icon and gaps.
  const ImVec2 size(round_px(text_size("Add").x + px(12) + px(30)), px(30));
  // The id comes from "##add" alone, so two add chips in one ID scope share an id unless the
  // caller pushes a distinct one.
  ItemState st = register_item("##add", size);
  if (st.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float r = size.y / 2;
    fill(list, st.rect, r, Fills{0, theme::kSurface, theme::kRaised, true}, st.hovered, st.held);
    list->AddRect(st.rect.Min, st.rect.Max, col(theme::kLine), r, 0, 1.0f);
    const float icon = px(12);
    const float cy = (st.rect.Min.y + st.rect.Max.y) / 2;
    // The icon sits 11 from the left edge and the text follows it after a 6-pixel gap.
    theme::draw_icon(list, theme::Icon::Plus, ImVec2(st.rect.Min.x + px(11) + icon / 2, cy), icon, col(theme::kMuted));
    left_text(list, st.rect, st.rect.Min.x + px(11) + icon + px(6), "Add", theme::kText);
    if (focused(st.id)) focus_ring(list, st.rect.Min, st.rect.Max, r, theme::kAccent);
  }
  theme::pop_font();
  return st.pressed;
}

void waiting_chip(const char* label) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  theme::push_font(Weight::Regular, 14);
  const ImVec2 size(round_px(px(24) + text_size(label).x), px(30));
  const ImRect rect(window->DC.CursorPos, window->DC.CursorPos + size);
  // Plain item: takes room but cannot be clicked or navigated to.
  if (register_plain(rect)) {
    const float t = float(ImGui::GetTime());
    // Alpha pulses as 0.725 ± 0.275 with a 1.2 s period: full at t = 0, 0.45 at t = 0.6.
    const Colour c = theme::alpha(theme::kPrimary, 0.725f + 0.275f * std::cos(2.0f * IM_PI * t / 1.2f));
    ImDrawList* list = window->DrawList;
    list->AddRect(rect.Min, rect.Max, col(c), size.y / 2, 0, 1.0f);
    centred_text(list, rect, label, c);
  }
  theme::pop_font();
}

void section(const char* title, const char* subtitle) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  // The top gap is added only when something has already been laid out in this window.
  if (window->DC.CursorPos.y > window->DC.CursorStartPos.y) gap(10);
  const float indent = px(12);
  ImGui::Indent(indent);
  text(title, 20, theme::kText, Weight::Bold);
  if (subtitle && subtitle[0]) text_wrapped(subtitle, 14, theme::kMuted, Weight::Regular, 0);
  ImGui::Unindent(indent);
  gap(2);
}

void divider() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  gap(4);
  const ImVec2 at = window->DC.CursorPos;
  const float width = ImGui::GetContentRegionAvail().x;
  // The line is drawn on the draw list, not registered as an item; the gap that follows moves the
  // cursor past it.
  window->DrawList->AddLine(ImVec2(at.x + px(12), at.y), ImVec2(at.x + width - px(12), at.y), col(theme::kLine), 1.0f);
  gap(6);
}

void info_box(const char* s, bool error) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  theme::push_font(Weight::Regular, 14);
  const float p = px(12), icon = px(20);
  const float width = ImGui::GetContentRegionAvail().x;
  // Wrap width leaves the padding on both sides, the icon and its 10-pixel gap.
  const float wrap = width - 2 * p - icon - px(10);
  const float th = ImGui::CalcTextSize(s, nullptr, false, wrap).y;
  // Height is the padding twice plus the taller of icon and wrapped text.
  const ImRect rect(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, 2 * p + std::max(icon, th)));
  if (register_plain(rect)) {
    ImDrawList* list = window->DrawList;
    const Colour c = error ? theme::kDanger : theme::kAccent;
    // Fill at 14 percent and border at 50 percent of the kind's colour: kDanger for errors,
    // kAccent otherwise.
    list->AddRectFilled(rect.Min, rect.Max, col(theme::alpha(c, 0.14f)), px(10));
    list->AddRect(rect.Min, rect.Max, col(theme::alpha(c, 0.5f)), px(10), 0, 1.0f);
    theme::draw_icon(list, error ? theme::Icon::Warning : theme::Icon::Info,
                     ImVec2(rect.Min.x + p + px(10), rect.Min.y + p + px(10)), icon, col(c));
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(rect.Min.x + p + icon + px(10), rect.Min.y + p),
                  col(theme::kText), s, nullptr, wrap);
  }
  theme::pop_font();
}

void key_hint(const char* key, const char* action) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  theme::push_font(Weight::Bold, 12);
  const ImVec2 ks = text_size(key);
  theme::pop_font();
  theme::push_font(Weight::Regular, 13);
  const ImVec2 as = text_size(action);
  theme::pop_font();
  // The keycap pads the key text 7 on each side and 3 above and below.
  const ImVec2 cap(ks.x + px(14), ks.y + px(6));
  const float h = std::max(as.y, cap.y);
  const ImVec2 at = window->DC.CursorPos;
  const ImRect rect(at, at + ImVec2(cap.x + px(6) + as.x, h));
  if (register_plain(rect)) {
    ImDrawList* list = window->DrawList;
    const ImRect cap_rect(at, at + cap);
    list->AddRectFilled(cap_rect.Min, cap_rect.Max, col(theme::kSurface), px(6));
    list->AddRect(cap_rect.Min, cap_rect.Max, col(theme::kLine), px(6), 0, 1.0f);
    theme::push_font(Weight::Bold, 12);
    centred_text(list, cap_rect, key, theme::kText);
    theme::pop_font();
    theme::push_font(Weight::Regular, 13);
    list->AddText(ImVec2(cap_rect.Max.x + px(6), round_px(at.y + (h - as.y) / 2)), col(theme::kMuted), action,
                  ImGui::FindRenderedTextEnd(action));
    theme::pop_font();
  }
}

// Call straight after the item; any later item overwrites the value.
LastItem last_item() { return g_last_item; }

// Moves navigation to the current window, not the item's own, so it must be called while the
// item's window is current. The rectangle is stored relative to that window.
void focus(const LastItem& item, bool show_cursor) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  // No-op for an empty LastItem, whose id is 0.
  if (!window || item.id == 0) return;
  ImGui::SetNavWindow(window);
  const ImRect r(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
  ImGui::SetNavID(item.id, ImGuiNavLayer_Main, g.CurrentFocusScopeId, ImGui::WindowRectAbsToRel(window, r));
  // A window's default focus would take it back.
  g.NavInitRequest = false;
  g.NavInitRequestFromMove = false;
  g.NavInitResult.ID = 0;
  if (show_cursor) {
    // With the cursor visible, focused() reports true and the widgets draw their focus marks.
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
  }
}

bool focused(uint32_t id) {
  ImGuiContext& g = *GImGui;
  // Requiring the visible cursor means focus marks show only while the navigation cursor is shown,
  // even if NavId still names the item.
  return id != 0 && g.NavId == id && g.NavCursorVisible && g.NavWindow != nullptr;
}

void focus_ring(ImDrawList* list, const ImVec2& min, const ImVec2& max, float rounding, Colour colour) {
  const float d = px(2);
  // The ring lies d outside the item and its rounding grows by d so the corners stay concentric;
  // at scale 1 it is 2 pixels out and 2 wide.
  list->AddRect(ImVec2(min.x - d, min.y - d), ImVec2(max.x + d, max.y + d), col(colour), rounding + d, 0, d);
}

int hovered_id_count() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // Returns 0 when no ImGui context exists.
  return g ? g->HoveredIdPreviousFrameItemCount : 0;
}

// --- Rows -----------------------------------------------------------------

bool row_toggle(const Row& row, bool* value) {
  const ImVec2 control(px(42), px(24));
  RowState rs = layout_row(row, control, true);
  if (rs.skipped) return false;
  const bool before = *value;
  // A click flips the value; left forces off and right forces on, so repeated arrows never flip it
  // back and forth.
  if (rs.pressed) *value = !*value;
  if (rs.left && *value) *value = false;
  if (rs.right && !*value) *value = true;

  // The knob's position lives in the window's storage, one step of the swing per frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Keyed off the row id and initialised to the value before this frame's change, so a switch
  // appearing for the first time shows no swing.
  float* pos = storage->GetFloatRef(rs.id + 1, before ? 1.0f : 0.0f);
  const float target = *value ? 1.0f : 0.0f;
  // A full swing takes 0.12 s whatever the frame rate: at 60 fps each step is about 0.14, about 8
  // frames.
  const float max_step = ImGui::GetIO().DeltaTime / 0.12f;
  *pos += std::clamp(target - *pos, -max_step, max_step);

  if (rs.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImRect& c = rs.control;
    const float r = px(24) / 2;
    list->AddRectFilled(c.Min, c.Max, col(*value ? theme::kAccent : theme::kLine), r);
    if (rs.focused) list->AddRect(c.Min, c.Max, col(theme::kText), r, 0, px(2));
    const float p = *pos;
    // Cubic ease-in-out; both branches give 0.5 at p = 0.5, and e(0.25) = 0.0625.
    const float e = p < 0.5f ? 4 * p * p * p : 1 - std::pow(2 - 2 * p, 3.0f) / 2;
    const float knob = px(9), inset = px(3);
    // At scale 1 the knob centre travels 42 - 2 * 12 = 18 pixels, from 12 to 30 past the control's
    // left edge.
    const ImVec2 at(c.Min.x + inset + knob + e * (px(42) - 2 * (knob + inset)), c.Min.y + px(24) / 2);
    list->AddCircleFilled(at, knob, col(theme::kText));
  }
  end_row(rs);
  return *value != before;
}

bool row_slider(const Row& row, float* value, float min, float max, float step, const char* format) {
  const float track_w = px(200);
  // The 200 track starts at the control's left edge; the value text begins 12 after its end and
  // has 56 for itself.
  const ImVec2 control(px(12) + track_w + px(56), px(24));
  // PressedOnClick makes the row active on mouse down, so dragging starts with the press.
  RowState rs = layout_row(row, control, true, ImGuiButtonFlags_PressedOnClick);
  if (rs.skipped) return false;
  ImGuiContext& g = *GImGui;
  const float entry = *value;
  const float left = rs.control.Min.x;
  const float cy = (rs.control.Min.y + rs.control.Max.y) / 2;
  const ImRect track(left, cy - px(2), left + track_w, cy + px(2));

  // A drag counts only when the press began on the track (grown to be easy to hit).
  const ImVec2 press = g.IO.MouseClickedPos[0];
  // The hit area grows by the knob radius sideways and 12 vertically around the 4-high track.
  const ImRect grab(track.Min.x - px(9), track.Min.y - px(12), track.Max.x + px(9), track.Max.y + px(12));
  const bool dragging = rs.held && g.ActiveId == rs.id && g.ActiveIdSource == ImGuiInputSource_Mouse &&
                        press.x >= grab.Min.x && press.x < grab.Max.x && press.y >= grab.Min.y && press.y < grab.Max.y;

  // Snap and clamp only what the user changed, so showing the row never rewrites
  // a value set elsewhere (e.g. by hand in the settings file).
  float v = entry;
  bool user = false;
  if (dragging) {
    // Example: range 0..100 and the mouse 80 pixels into a 200 track give 40.
    v = min + (max - min) * std::clamp((g.IO.MousePos.x - track.Min.x) / track_w, 0.0f, 1.0f);
    user = true;
  }
  if (rs.left) {
    v -= step;
    user = true;
  }
  if (rs.right) {
    v += step;
    user = true;
  }
  if (user) {
    // Snaps to the step before clamping, so snapping cannot leave the range: step 5 turns 42.3
    // into 40. A step of 0 or less skips snapping.
    if (step > 0) v = std::round(v / step) * step;
    v = std::max(min, std::min(v, max));
    *value = v;
  }

  if (rs.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // A range with min not below max draws the knob at the start instead of dividing by zero or
    // less.
    const float f = min < max ? std::clamp((*value - min) / (max - min), 0.0f, 1.0f) : 0.0f;
    list->AddRectFilled(track.Min, track.Max, col(theme::kLine), px(2));
    if (f > 0) list->AddRectFilled(track.Min, ImVec2(track.Min.x + f * track_w, track.Max.y), col(theme::kAccent), px(2));
    const ImVec2 knob(round_px(track.Min.x + f * track_w), cy);
    list->AddCircleFilled(knob, px(9), col(dragging ? theme::kText : theme::kKnob));
    if (rs.focused) list->AddCircle(knob, px(9) + px(1), col(theme::kAccent), 0, px(2));
    char buf[32];
    // A null format falls back to "%g"; output longer than the buffer is cut off.
    std::snprintf(buf, sizeof buf, format ? format : "%g", double(*value));
    theme::push_font(Weight::Regular, 14);
    const float th = ImGui::CalcTextSize(buf).y;
    list->AddText(ImVec2(track.Max.x + px(12), round_px(cy - th / 2)), col(theme::kMuted), buf);
    theme::pop_font();
  }
  end_row(rs);
  return *value != entry;
}

bool row_choice(const Row& row, int* index, const std::vector<std::string>& items, const std::function<void()>& on_open) {
  const ImVec2 control(px(220), px(34));
  RowState rs = layout_row(row, control, true);
  if (rs.skipped) return false;
  ImGuiContext& g = *GImGui;
  // Saved because the list's entries overwrite g_last_item; restored at the end.
  const LastItem row_item = g_last_item;
  const int count = int(items.size());
  // The index is clamped for showing and stepping; it is written only on a change.
  int current = count > 0 ? std::clamp(*index, 0, count - 1) : *index;
  bool changed = false;

  // Scopes the "list" popup to this row's id, so each choice row has its own list.
  ImGui::PushOverrideID(rs.id);
  // Opens only when not already open; on_open runs before the popup opens.
  if (rs.pressed && !ImGui::IsPopupOpen("list")) {
    if (on_open) on_open();
    ImGui::OpenPopup("list");
    g_list_focus_pending = true;
  }
  if (count > 0 && rs.left) {
    // Wraps around: with 3 items, left from 0 gives 2.
    current = (current - 1 + count) % count;
    changed = true;
  }
  if (count > 0 && rs.right) {
    current = (current + 1) % count;
    changed = true;
  }
  const bool open = ImGui::IsPopupOpen("list");

  const ImRect& box = rs.control;
  if (rs.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The hover highlight is dropped while the list is open.
    list->AddRectFilled(box.Min, box.Max, col(rs.hovered && !open ? theme::kRaised : theme::kSurface), px(8));
    list->AddRect(box.Min, box.Max, col(open || rs.focused ? theme::kAccent : theme::kLine), px(8), 0, 1.0f);
    theme::push_font(Weight::Regular, 14);
    const char* shown = count > 0 ? items[size_t(current)].c_str() : "";
    // Clipping leaves room for the chevron: 12 of padding, the 14 icon and an 8 gap.
    const float clip_right = box.Max.x - px(12) - px(14) - px(8);
    list->PushClipRect(box.Min, ImVec2(clip_right, box.Max.y), true);
    const float th = ImGui::CalcTextSize(shown).y;
    list->AddText(ImVec2(box.Min.x + px(12), round_px(box.Min.y + (box.GetHeight() - th) / 2)), col(theme::kText), shown);
    list->PopClipRect();
    theme::pop_font();
    const float icon = px(14);
    theme::draw_icon(list, theme::Icon::ChevronDown, ImVec2(box.Max.x - px(12) - icon / 2, (box.Min.y + box.Max.y) / 2),
                     icon, col(theme::kMuted));
  }

  if (open) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Estimated list height: 8 of padding plus 30 and the item spacing per entry; three entries at
    // scale 1 with spacing 10 give 128.
    const float list_h = px(8) + float(count) * (px(30) + spacing);
    const float display_h = ImGui::GetIO().DisplaySize.y;
    // Opens below when the list, capped at 320, fits above the display bottom with an 8 margin;
    // otherwise pivot (0, 1) puts its bottom 4 above the box.
    const bool below = display_h - px(8) >= box.Max.y + px(4) + std::min(list_h, px(320));
    if (below)
      ImGui::SetNextWindowPos(ImVec2(box.Min.x, box.Max.y + px(4)), ImGuiCond_Always, ImVec2(0, 0));
    else
      ImGui::SetNextWindowPos(ImVec2(box.Min.x, box.Min.y - px(4)), ImGuiCond_Always, ImVec2(0, 1));
    // Width fixed at 220 to match the box; height capped at 320, beyond which the popup scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(px(220), 0), ImVec2(px(220), px(320)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(4), px(4)));
    const bool began = ImGui::BeginPopup("list", ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    // Popped straight after BeginPopup, which has already read the padding, so entries keep the
    // normal style.
    ImGui::PopStyleVar();
    if (began) {
      theme::push_font(Weight::Regular, 14);
      for (int i = 0; i < count; ++i) {
        // Entries with equal text still get distinct ids.
        ImGui::PushID(i);
        const char* entry = items[size_t(i)].c_str();
        ItemState st = register_item(entry, ImVec2(ImGui::GetContentRegionAvail().x, px(30)));
        if (g_list_focus_pending && i == current) {
          // Keeps the current visibility of the navigation cursor, so a list opened with the mouse
          // shows no focus mark; the entry is also scrolled to the middle.
          focus(g_last_item, g.NavCursorVisible);
          ImGui::SetScrollHereY(0.5f);
          g_list_focus_pending = false;
        }
        if (st.visible) {
          ImDrawList* list = ImGui::GetWindowDrawList();
          if (st.hovered || st.held || focused(st.id))
            list->AddRectFilled(st.rect.Min, st.rect.Max, col(theme::kRaised), px(6));
          left_text(list, st.rect, st.rect.Min.x + px(10), entry, i == current ? theme::kPrimary : theme::kText);
        }
        if (st.pressed) {
          // Picking the current entry closes the list without reporting a change.
          if (i != current) {
            current = i;
            changed = true;
          }
          ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
      }
      // An empty list clears the flag too, so it cannot move focus in a list opened later.
      if (count == 0) g_list_focus_pending = false;
      theme::pop_font();
      ImGui::EndPopup();
    }
  }
  ImGui::PopID();
  // Callers asking for the last item mean the row, not an entry of its list.
  g_last_item = row_item;
  // The caller's index is written once, and only on a change.
  if (changed) *index = current;
  end_row(rs);
  return changed;
}

bool row_button(const Row& row, const char* label, Kind kind) {
  theme::push_font(kind == Kind::Secondary ? Weight::Regular : Weight::Bold, 14);
  // Sized like a pill button with the same font, so the control fits its label.
  const ImVec2 control(round_px(px(32) + text_size(label).x), px(34));
  theme::pop_font();
  RowState rs = layout_row(row, control, true);
  if (rs.skipped) return false;
  if (rs.visible) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImRect& c = rs.control;
    const float r = control.y / 2;
    fill(list, c, r, pill_fills(kind, true), rs.hovered, rs.held);
    if (kind == Kind::Secondary) {
      // A focused secondary control thickens its outline to 2 in kAccent instead of drawing a
      // separate ring.
      if (rs.focused)
        list->AddRect(c.Min, c.Max, col(theme::kAccent), r, 0, px(2));
      else
        list->AddRect(c.Min, c.Max, col(theme::kLine), r, 0, 1.0f);
    } else if (rs.focused) {
      focus_ring(list, c.Min, c.Max, r, theme::kText);
    }
    theme::push_font(kind == Kind::Secondary ? Weight::Regular : Weight::Bold, 14);
    centred_text(list, c, label, kind == Kind::Primary ? theme::kOnPrimary : theme::kText);
    theme::pop_font();
  }
  end_row(rs);
  // The press comes from the row's own behaviour, so a click anywhere on the row counts.
  return rs.pressed;
}

void row_text(const Row& row, const char* value) {
  theme::push_font(Weight::Regular, 14);
  const ImVec2 size = ImGui::CalcTextSize(value);
  theme::pop_font();
  // The control is exactly the text size, so the value ends up right-aligned and vertically
  // centred.
  RowState rs = layout_row(row, size, false);
  if (rs.skipped) return;
  if (rs.visible) {
    theme::push_font(Weight::Regular, 14);
    ImGui::GetWindowDrawList()->AddText(rs.control.Min, col(theme::kMuted), value);
    theme::pop_font();
  }
  end_row(rs);
}

}  // namespace app::widgets
