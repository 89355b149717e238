// A sheet of every widget in every state, rendered through a real SDL_GPU
// device on an X server of the test's own, kept as a PNG in the build's test
// output and probed against the palette.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "app/widgets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/theme.h"
#include "imgui_internal.h"
#include "testing/gpu_canvas.h"
#include "testing/png.h"
#include "testing/testing.h"
#include "testing/ui_harness.h"
#include "testing/xvfb.h"

using namespace app;
using namespace app::widgets;
using namespace testing_support;

namespace {

constexpr int kWidth = 2200, kHeight = 1400;
constexpr float kLabelColumn = 150, kCellWidth = 405, kCellHeight = 62;
const char* const kStates[] = {"rest", "hovered", "held", "focused", "disabled"};
enum State { Rest, Hovered, Held, Focused, Disabled, StateCount };

struct Line {
  std::string name;
  bool row;  // takes the available width: drawn in a child of the cell's width
  std::function<void(const std::string& id, bool enabled)> draw;
};

const std::vector<std::string> kSizes = {"Small", "Medium", "Large"};

std::vector<Line> lines() {
  auto disabled = [](bool enabled, const std::function<void()>& f) {
    if (!enabled) ImGui::BeginDisabled();
    f();
    if (!enabled) ImGui::EndDisabled();
  };
  return {
      {"pill secondary", false, [](const std::string& id, bool e) { pill_button(("Back" + id).c_str(), Kind::Secondary, e); }},
      {"pill primary", false, [](const std::string& id, bool e) { pill_button(("Save" + id).c_str(), Kind::Primary, e, 120); }},
      {"pill danger", false, [](const std::string& id, bool e) { pill_button(("Delete" + id).c_str(), Kind::Danger, e); }},
      {"big secondary", false, [](const std::string& id, bool e) { big_button(("Choose image" + id).c_str(), Kind::Secondary, e, 220); }},
      {"big primary", false, [](const std::string& id, bool e) { big_button(("Play" + id).c_str(), Kind::Primary, e, 220); }},
      {"big danger", false, [](const std::string& id, bool e) { big_button(("Cancel" + id).c_str(), Kind::Danger, e, 220); }},
      {"nav selected", true, [=](const std::string& id, bool e) { disabled(e, [&] { nav_item(("Video" + id).c_str(), true); }); }},
      {"nav", true, [=](const std::string& id, bool e) { disabled(e, [&] { nav_item(("Sound" + id).c_str(), false); }); }},
      {"device selected", false, [=](const std::string& id, bool e) { disabled(e, [&] { device_pill(("Keyboard" + id).c_str(), true); }); }},
      {"device", false, [=](const std::string& id, bool e) { disabled(e, [&] { device_pill(("Pad 1" + id).c_str(), false); }); }},
      {"chips", false, [=](const std::string& id, bool e) {
         disabled(e, [&] {
           binding_chip(("Left Shift" + id).c_str());
           ImGui::SameLine();
           ImGui::PushID(id.c_str());
           add_chip();
           ImGui::PopID();
           ImGui::SameLine();
           waiting_chip("Press a key");
         });
       }},
      {"switch on", true, [](const std::string& id, bool e) { bool v = true; row_toggle({("Vibration" + id).c_str(), "Shakes the wheel", e}, &v); }},
      {"switch off", true, [](const std::string& id, bool e) { bool v = false; row_toggle({("Attract sound" + id).c_str(), nullptr, e}, &v); }},
      {"slider", true, [](const std::string& id, bool e) { float v = 40; row_slider({("Volume" + id).c_str(), nullptr, e}, &v, 0, 100, 5, "%.0f%%"); }},
      {"choice", true, [](const std::string& id, bool e) { int i = 1; row_choice({("Size" + id).c_str(), nullptr, e}, &i, kSizes); }},
      {"row buttons", true, [](const std::string& id, bool e) { row_button({("Folder" + id).c_str(), nullptr, e}, "Open", Kind::Secondary); }},
      {"row primary", true, [](const std::string& id, bool e) { row_button({("Reset" + id).c_str(), nullptr, e}, "Reset all", Kind::Primary); }},
      {"row text", true, [](const std::string& id, bool e) { row_text({("Version" + id).c_str(), nullptr, e}, "1.1"); }},
  };
}

ImVec2 cell_origin(int line, int state) {
  return ImVec2(kLabelColumn + float(state) * kCellWidth, 8 + float(line) * kCellHeight);
}
std::string cell_id(int line, int state) { return "##l" + std::to_string(line) + "s" + std::to_string(state); }

// What the sheet draws each frame; focus_target gets the navigation focus.
struct Sheet {
  std::vector<Line> all = lines();
  std::string focus_target;

  void draw() {
    for (int l = 0; l < int(all.size()); ++l) {
      ImGui::SetCursorScreenPos(cell_origin(l, 0) - ImVec2(kLabelColumn - 8, -8));
      text(all[size_t(l)].name.c_str(), 13, theme::kMuted);
      for (int s = 0; s < StateCount; ++s) {
        const std::string id = cell_id(l, s);
        ImGui::SetCursorScreenPos(cell_origin(l, s));
        if (all[size_t(l)].row) {
          ImGui::BeginChild(("cell" + id).c_str(), ImVec2(kCellWidth - 10, kCellHeight - 4), 0,
                            ImGuiWindowFlags_NoScrollbar);
        }
        all[size_t(l)].draw(id, s != Disabled);
        if (focus_target == id) focus(last_item(), true);
        if (all[size_t(l)].row) ImGui::EndChild();
      }
    }
    // Headings, boxes, hints and icons below the grid.
    const float y = 8 + float(all.size()) * kCellHeight + 8;
    ImGui::SetCursorScreenPos(ImVec2(kLabelColumn, y));
    ImGui::BeginChild("statics", ImVec2(900, float(kHeight) - y - 8), 0, ImGuiWindowFlags_NoScrollbar);
    section("Picture", "How sharply the game draws, as a multiple of the cabinet's 640\xC3\x97" "528.");
    info_box("The disc image is the supported release \xC2\xB7 ready to build.", false);
    gap(4);
    info_box("This image is not the supported release.", true);
    divider();
    key_hint("Esc", "Back");
    ImGui::SameLine();
    key_hint("\xE2\x86\x90 \xE2\x86\x92", "Change");
    ImGui::EndChild();
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int i = 0; i < 9; ++i)
      theme::draw_icon(list, theme::Icon(i), ImVec2(1100 + float(i) * 48, y + 40), 32, theme::kText);
  }
};

struct Capture {
  UiHarness& ui;
  GpuCanvas& canvas;
  Image frame;
  bool take() {
    std::string err;
    bool ok = canvas.draw(ImGui::GetDrawData(), theme::kBackground, &frame, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
};

void copy_rect(const Image& from, Image& to, ImVec2 min, ImVec2 max) {
  for (int y = std::max(0, int(min.y)); y < std::min(to.height, int(max.y)); ++y)
    for (int x = std::max(0, int(min.x)); x < std::min(to.width, int(max.x)); ++x)
      for (int c = 0; c < 4; ++c)
        to.rgba[(size_t(y) * size_t(to.width) + size_t(x)) * 4 + size_t(c)] =
            from.rgba[(size_t(y) * size_t(from.width) + size_t(x)) * 4 + size_t(c)];
}

// Channels within tol of the colour (alpha ignored: the target is opaque).
bool close_to(uint32_t px, uint32_t want, int tol = 3) {
  for (int shift : {0, 8, 16}) {
    int a = int(px >> shift & 0xFF), b = int(want >> shift & 0xFF);
    if (std::abs(a - b) > tol) return false;
  }
  return true;
}

// The colour src drawn at alpha a over dst, as the blending does it.
uint32_t over(uint32_t dst, uint32_t src, float a) {
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    float d = float(dst >> shift & 0xFF), s = float(src >> shift & 0xFF);
    out |= uint32_t(std::lround(s * a + d * (1 - a))) << shift;
  }
  return out;
}

std::string hex(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
  return buf;
}

TEST(WidgetsWindow, SheetOfEveryWidgetInEveryStateMatchesThePalette) {
#ifdef _WIN32
  GTEST_SKIP() << "the sheet is rendered on Linux, under an X server of its own";
#endif
  Xvfb x;
  std::string err;
  ASSERT_TRUE(x.start(&err)) << err;
  UiHarness ui({.width = float(kWidth), .height = float(kHeight), .external_renderer = true});
  GpuCanvas canvas;
  ASSERT_TRUE(canvas.open(kWidth, kHeight, &err)) << err;
  EXPECT_EQ(canvas.driver(), "vulkan");
  Sheet sheet;
  ui.set_ui([&] { sheet.draw(); });
  ui.move_to(ImVec2(2, float(kHeight) - 2));
  ui.step(2);
  Capture cap{ui, canvas, {}};
  ASSERT_TRUE(cap.take());
  Image composite = cap.frame;

  // Each live state is made on its own cell and copied into the composite.
  const int line_count = int(sheet.all.size());
  auto target_point = [&](int l, const UiItem* it) {
    return sheet.all[size_t(l)].row ? ImVec2(it->min.x + 20, it->centre().y) : it->centre();
  };
  for (int l = 0; l < line_count; ++l) {
    for (int s : {Hovered, Held, Focused}) {
      const std::string id = cell_id(l, s);
      // The cell's first item: registered inside the cell's rectangle.
      const ImVec2 o = cell_origin(l, s);
      const UiItem* it = nullptr;
      for (const UiItem& cand : ui.all_items())
        if (cand.min.x >= o.x - 1 && cand.min.y >= o.y - 1 && cand.min.x < o.x + kCellWidth - 20 &&
            cand.min.y < o.y + kCellHeight - 10 && cand.window.rfind("ui", 0) == 0 &&
            (cand.window == "ui" || cand.window.find("cell") != std::string::npos)) {
          it = &cand;
          break;
        }
      ASSERT_NE(it, nullptr) << sheet.all[size_t(l)].name << " " << kStates[s];
      const ImVec2 at = target_point(l, it);
      if (s == Hovered) {
        ui.move_to(at);
        ui.step();
      } else if (s == Held) {
        ui.move_to(at);
        ui.mouse_button(0, true);
        ui.step(2);
      } else {
        sheet.focus_target = id;
        ui.step(3);
      }
      ASSERT_TRUE(cap.take());
      copy_rect(cap.frame, composite, o - ImVec2(4, 4), o + ImVec2(kCellWidth - 4, kCellHeight - 2));
      // Leave the state without a click: away first, then release; drop the focus.
      ui.move_to(ImVec2(2, float(kHeight) - 2));
      ui.mouse_button(0, false);
      sheet.focus_target.clear();
      ui.step(2);
    }
  }
  // The choice's list, open below its rest cell.
  const int choice = 14;
  ASSERT_EQ(sheet.all[size_t(choice)].name, "choice");
  ASSERT_TRUE(ui.click("Size" + cell_id(choice, Rest)));
  ui.step(2);
  ASSERT_TRUE(ui.popup_open());
  ImGuiWindow* popup = nullptr;
  for (ImGuiWindow* w : ui.context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(cap.take());
  copy_rect(cap.frame, composite, popup->Pos - ImVec2(2, 2), popup->Pos + popup->Size + ImVec2(2, 2));

  const std::filesystem::path out = host_path(KICKWELL_TEST_OUTPUT) / "widgets_sheet.png";
  ASSERT_TRUE(write_png(out, composite, &err)) << err;
  std::printf("sheet: %s\n", out.string().c_str());

  // Probes: fills of the buttons in their states, switches, slider, focus rings.
  auto probe = [&](int l, int s, float dx, float dy, uint32_t want, int tol = 3) {
    const ImVec2 o = cell_origin(l, s);
    const uint32_t got = composite.pixel(int(o.x + dx), int(o.y + dy));
    EXPECT_TRUE(close_to(got, want, tol)) << sheet.all[size_t(l)].name << " " << kStates[s] << " at +" << dx << ",+"
                                          << dy << ": " << hex(got) << " want " << hex(want);
  };
  const uint32_t bg = theme::kBackground;
  const float faded = 114.0f / 255.0f;
  // Pill buttons are 34 high at the cell's top-left: (6, 17) lies in the fill.
  probe(1, Rest, 6, 17, theme::kPrimary);
  probe(1, Hovered, 6, 17, theme::kPrimaryHover);
  probe(1, Held, 6, 17, theme::kPrimaryPressed);
  probe(1, Disabled, 6, 17, over(bg, theme::kPrimary, faded));
  probe(2, Rest, 6, 17, theme::kDanger);
  probe(2, Held, 6, 17, theme::mix(theme::kDanger, IM_COL32(0, 0, 0, 255), 0.15f));
  probe(0, Rest, 6, 17, bg);  // outlined: no fill at rest
  probe(0, Hovered, 6, 17, theme::kSurface);
  // Big buttons: 48 high, radius 12.
  probe(3, Rest, 14, 24, theme::kSurface);
  probe(3, Held, 14, 24, theme::kLine);
  probe(4, Hovered, 14, 24, theme::kPrimaryHover);
  // A selected page entry: the yellow bar at its left edge, the surface fill beside it.
  probe(6, Rest, 1, 20, theme::kPrimary);
  probe(6, Rest, 40, 5, theme::kSurface);
  probe(8, Rest, 8, 18, theme::kText);  // selected device tab
  probe(9, Rest, 8, 18, theme::kSurface);
  // Focus rings px(2) outside: left of the primary pill in kText, of the secondary in kAccent.
  auto ring_near = [&](int l, float dy, uint32_t want) {
    const ImVec2 o = cell_origin(l, Focused);
    bool found = false;
    for (int dx = -4; dx <= 0 && !found; ++dx) found = close_to(composite.pixel(int(o.x) + dx, int(o.y + dy)), want, 24);
    EXPECT_TRUE(found) << sheet.all[size_t(l)].name << " focus ring";
  };
  ring_near(1, 17, theme::kText);
  ring_near(0, 17, theme::kAccent);
  // Rows: the child starts at the cell; the control sits px(12) from its right edge.
  const float row_w = kCellWidth - 10;
  const float row_mid = 24;  // 48-high rows
  probe(11, Rest, row_w - 12 - 42 + 5, row_mid, theme::kAccent);       // switch on: track left of the knob
  probe(12, Rest, row_w - 12 - 5, row_mid, theme::kLine);              // switch off: right of the knob
  probe(11, Rest, row_w - 12 - 9 - 3, row_mid, theme::kText);          // knob at the right end
  probe(11, Focused, 6, 6, theme::kSurface);                           // focused row background
  probe(11, Disabled, row_w - 12 - 42 + 5, row_mid, over(bg, theme::kAccent, faded));
  const float track_left = row_w - 12 - (12 + 200 + 56);
  probe(13, Rest, track_left + 20, row_mid, theme::kAccent);  // slider fill up to 40 %
  probe(13, Rest, track_left + 150, row_mid, theme::kLine);
  probe(13, Rest, track_left + 80, row_mid, theme::kKnob);  // the knob at 40 % of 200
  // The open list: the current entry highlighted in the primary colour somewhere inside it.
  bool primary_text = false;
  for (int y = int(popup->Pos.y); y < int(popup->Pos.y + popup->Size.y) && !primary_text; ++y)
    for (int x = int(popup->Pos.x); x < int(popup->Pos.x + popup->Size.x) && !primary_text; ++x)
      primary_text = close_to(composite.pixel(x, y), theme::kPrimary, 10);
  EXPECT_TRUE(primary_text);
  probe(0, Rest, -60, -6, bg);  // empty background
}

}  // namespace
