/*
 * Tests for the menu theme: the packed palette constants, px rounding at the global scale, the
 * alpha and mix colour helpers, apply_style at scales 1 and 2, font loading and push_font sizing,
 * and draw_icon geometry. The drawing and font tests run real frames through UiHarness and read
 * the resulting font size or the vertices appended to a window's draw list. set_scale is global
 * state, so ScaleGuard resets it to 1 at the end of each scope, and later cases and tests start
 * from that scale.
 */
#include "app/theme.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imgui.h"
#include "imgui_internal.h"
#include "testing/ui_harness.h"

using namespace app::theme;
using testing_support::UiHarness;

namespace {

// Resets the global scale to 1 when each loop iteration's guard goes out of scope, so no case
// leaks its scale into the next one.
struct ScaleGuard {
  explicit ScaleGuard(float s) { set_scale(s); }
  ~ScaleGuard() { set_scale(1.0f); }
};

// IM_COL32 puts alpha in the top byte, so c >> 24 is each colour's alpha, and every palette entry
// must be fully opaque.
TEST(Theme, PaletteIsPackedRedFirstAndOpaque) {
  EXPECT_EQ(kText, IM_COL32(0xF2, 0xF4, 0xF8, 0xFF));
  EXPECT_EQ(kPrimary, IM_COL32(0xFF, 0xC6, 0x29, 0xFF));
  EXPECT_EQ(kOnPrimary, IM_COL32(0x1B, 0x14, 0x05, 0xFF));
  EXPECT_EQ(kBackground, IM_COL32(29, 35, 49, 255));
  for (Colour c : {kText, kMuted, kDim, kLine, kRaised, kSurface, kBackground, kDeep, kAccent, kPrimary,
                   kPrimaryHover, kPrimaryPressed, kOnPrimary, kDanger, kSuccess, kKnob})
    EXPECT_EQ(c >> 24, 0xFFu);
}

TEST(Theme, PxRoundsHalvesAwayFromZero) {
  struct Case {
    float scale, x, want;
  } cases[] = {
      {1.0f, 0.5f, 1.0f}, {1.0f, -0.5f, -1.0f}, {1.5f, 7.0f, 11.0f}, {1.5f, -7.0f, -11.0f},
      {0.75f, 12.0f, 9.0f}, {2.0f, 12.0f, 24.0f}, {1.25f, 2.0f, 3.0f},  // 2.5 rounds up
      {1.33f, 10.0f, 13.0f}, {4.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ScaleGuard g(c.scale);
    EXPECT_EQ(px(c.x), c.want) << "scale " << c.scale << " x " << c.x;
    EXPECT_EQ(scale(), c.scale);
  }
}

TEST(Theme, AlphaKeepsColourAndScalesAlpha) {
  // kAccent's colour bits with alpha 0x80 (128), to show that alpha multiplies the existing alpha
  // rather than replacing it.
  const Colour half = (kAccent & 0x00FFFFFFu) | 0x80000000u;
  struct Case {
    Colour in;
    float a;
    uint32_t want_alpha;
  } cases[] = {
      {kAccent, 2.0f, 255}, {kAccent, -1.0f, 0}, {kAccent, 0.5f, 128},  // 127.5 rounds up
      {kAccent, 0.14f, 36}, {half, 0.5f, 64}, {half, 1.0f, 128}, {kAccent, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Colour got = alpha(c.in, c.a);
    EXPECT_EQ(got >> 24, c.want_alpha) << c.a;
    // The red, green and blue bits must come through unchanged.
    EXPECT_EQ(got & 0x00FFFFFFu, c.in & 0x00FFFFFFu);
  }
}

TEST(Theme, MixClampsAndBlendsEachChannel) {
  const Colour black = IM_COL32(0, 0, 0, 255);
  const Colour clear_white = IM_COL32(255, 255, 255, 0);
  EXPECT_EQ(mix(kDanger, kText, 0), kDanger);
  EXPECT_EQ(mix(kDanger, kText, 1), kText);
  // The blend factor is clamped, so -3 acts as 0 and 7 acts as 1.
  EXPECT_EQ(mix(kDanger, kText, -3), kDanger);
  EXPECT_EQ(mix(kDanger, kText, 7), kText);
  // 0.15 of the way from E5 24 3B to black: 229*0.85=194.65 -> 195, 36*0.85=30.6 -> 31, 59*0.85=50.15 -> 50.
  EXPECT_EQ(mix(kDanger, black, 0.15f), IM_COL32(195, 31, 50, 255));
  // Alpha blends too.
  EXPECT_EQ(mix(black, clear_white, 0.5f), IM_COL32(128, 128, 128, 128));
}

TEST(Theme, StyleAtScalesOneAndTwo) {
  UiHarness ui;  // a context with the fonts loaded
  struct Case {
    float s;
    ImVec2 frame_padding, item_spacing;
    float window_rounding, scrollbar, grab_min;
    float text_height;
  } cases[] = {
      {1.0f, {12, 8}, {10, 10}, 16, 10, 24, 14},
      {2.0f, {24, 16}, {20, 20}, 32, 20, 48, 28},
  };
  for (const Case& c : cases) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Sizes scale with s, e.g. frame padding 12x8 becomes 24x16 at scale 2, while the popup border
    // and disabled alpha stay fixed and FontScaleDpi carries the scale.
    apply_style(style, c.s);
    EXPECT_EQ(style.FramePadding.x, c.frame_padding.x);
    EXPECT_EQ(style.FramePadding.y, c.frame_padding.y);
    EXPECT_EQ(style.ItemSpacing.x, c.item_spacing.x);
    EXPECT_EQ(style.WindowRounding, c.window_rounding);
    EXPECT_EQ(style.ScrollbarSize, c.scrollbar);
    EXPECT_EQ(style.GrabMinSize, c.grab_min);
    EXPECT_EQ(style.PopupBorderSize, 1.0f);
    EXPECT_EQ(style.DisabledAlpha, 0.45f);
    EXPECT_EQ(style.FontScaleDpi, c.s);
    EXPECT_EQ(style.FontScaleMain, 1.0f);
    float height = 0;
    // The font size is read inside a frame run by step, so it reflects the style just applied: 14
    // at scale 1 and 28 at scale 2.
    ui.set_ui([&] { height = ImGui::GetFontSize(); });
    ui.step();
    EXPECT_EQ(height, c.text_height) << "scale " << c.s;
  }
  // The colours checked here are the ones left by the last apply_style call, at scale 2.
  const ImGuiStyle& style = ImGui::GetStyle();
  auto packed = [&](ImGuiCol i) { return ImGui::ColorConvertFloat4ToU32(style.Colors[i]); };
  EXPECT_EQ(packed(ImGuiCol_Text), kText);
  EXPECT_EQ(packed(ImGuiCol_TextDisabled), kMuted);
  EXPECT_EQ(packed(ImGuiCol_WindowBg), kBackground);
  EXPECT_EQ(packed(ImGuiCol_FrameBgActive), kRaised);
  EXPECT_EQ(packed(ImGuiCol_ScrollbarGrabHovered), kDim);
  EXPECT_EQ(packed(ImGuiCol_TitleBgCollapsed), kDeep);
  // These slots are set fully transparent, packing to 0.
  for (ImGuiCol i : {ImGuiCol_NavCursor, ImGuiCol_NavWindowingHighlight, ImGuiCol_NavWindowingDimBg,
                     ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg})
    EXPECT_EQ(packed(i), 0u) << i;
  EXPECT_EQ(packed(ImGuiCol_ModalWindowDimBg), IM_COL32(0, 0, 0, 115));
  // A colour the menu leaves alone keeps the stock dark value.
  ImGuiStyle stock;
  EXPECT_EQ(packed(ImGuiCol_CheckMark), ImGui::ColorConvertFloat4ToU32(stock.Colors[ImGuiCol_CheckMark]));
}

TEST(Theme, FontsLoadRegularFirstAsDefaultAndPushAtDesignSize) {
  // The harness scale of 1.5 multiplies each pushed design size: 16 gives 24, 20 gives 30 and 10
  // gives 15.
  UiHarness ui({.scale = 1.5f});
  ASSERT_NE(font(Weight::Regular), nullptr);
  ASSERT_NE(font(Weight::Bold), nullptr);
  EXPECT_NE(font(Weight::Regular), font(Weight::Bold));
  EXPECT_EQ(ui.io().Fonts->Fonts.Size, 2);
  // Regular is loaded first, so it is atlas font 0 and the default font.
  EXPECT_EQ(ui.io().Fonts->Fonts[0], font(Weight::Regular));
  EXPECT_EQ(ui.io().FontDefault, font(Weight::Regular));
  float regular = 0, bold = 0, other = 0;
  ImFont *pushed_bold = nullptr, *pushed_other = nullptr;
  float bold_width = 0, regular_width = 0;
  ui.set_ui([&] {
    push_font(Weight::Regular, 16);
    regular = ImGui::GetFontSize();
    regular_width = ImGui::CalcTextSize("Settings").x;
    pop_font();
    push_font(Weight::Bold, 20);
    bold = ImGui::GetFontSize();
    pushed_bold = ImGui::GetFont();
    bold_width = ImGui::CalcTextSize("Settings").x;
    pop_font();
    push_font(Weight(7), 10);  // any other value is the regular font
    other = ImGui::GetFontSize();
    pushed_other = ImGui::GetFont();
    pop_font();
  });
  ui.step();
  EXPECT_EQ(regular, 24.0f);
  EXPECT_EQ(bold, 30.0f);
  EXPECT_EQ(other, 15.0f);
  EXPECT_EQ(pushed_bold, font(Weight::Bold));
  EXPECT_EQ(pushed_other, font(Weight::Regular));
  // The same text measures wider in bold, which shows the two fonts hold different glyphs and not
  // just different pointers.
  EXPECT_GT(bold_width, regular_width);
  EXPECT_GT(ui.textures_created(), 0);
}

// Vertices that one icon adds to a window's draw list, and their bounds.
struct Drawn {
  int vertices = 0;
  // The bounds start inverted so the first vertex replaces them; with no vertices they stay put
  // and every bounds check passes, so the vertex count must be checked too.
  ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};

// Only vertices appended past the draw list's size before the call are counted, so the window's
// own geometry is left out. Icon(icon) lets values outside the enum through to draw_icon.
Drawn draw_one(UiHarness& ui, int icon, ImVec2 centre, float size) {
  Drawn d;
  ui.set_ui([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    int before = list->VtxBuffer.Size;
    draw_icon(list, Icon(icon), centre, size, kText);
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      const ImVec2& p = list->VtxBuffer[i].pos;
      d.min = ImMin(d.min, p);
      d.max = ImMax(d.max, p);
    }
    d.vertices = list->VtxBuffer.Size - before;
  });
  ui.step();
  return d;
}

TEST(Theme, EveryIconDrawsInsideItsSquare) {
  UiHarness ui;
  const ImVec2 c(200, 200);
  const float size = 36;
  // The stroke width is the larger of size / 9 and 2 * scale, so the slack is 2 + 1.5 = 3.5 and
  // each bound is 200 +/- 21.5.
  const float w = 4;  // 36 / 9 beats 2 x scale 1
  for (int icon = 0; icon <= 8; ++icon) {
    Drawn d = draw_one(ui, icon, c, size);
    EXPECT_GT(d.vertices, 0) << icon;
    // Strokes and dots stay within the square grown by half a stroke (plus anti-aliasing fringe).
    const float slack = w / 2 + 1.5f;
    EXPECT_GE(d.min.x, c.x - size / 2 - slack) << icon;
    EXPECT_GE(d.min.y, c.y - size / 2 - slack) << icon;
    EXPECT_LE(d.max.x, c.x + size / 2 + slack) << icon;
    EXPECT_LE(d.max.y, c.y + size / 2 + slack) << icon;
  }
  // The chevrons point their own ways: the tip is below, left or right of the centre.
  Drawn down = draw_one(ui, int(Icon::ChevronDown), c, size);
  Drawn left = draw_one(ui, int(Icon::ChevronLeft), c, size);
  Drawn right = draw_one(ui, int(Icon::ChevronRight), c, size);
  // Each chevron's tip side reaches farther from the centre than the opposite side.
  EXPECT_GT(down.max.y - c.y, c.y - down.min.y);
  EXPECT_GT(c.x - left.min.x, left.max.x - c.x);
  EXPECT_GT(right.max.x - c.x, c.x - right.min.x);
  // The gear's spokes reach 0.46 of the size from the centre on both axes.
  Drawn gear = draw_one(ui, int(Icon::Gear), c, size);
  // 0.46 * 36 + 2 = 18.56 from the centre, within 1.5.
  EXPECT_NEAR(gear.max.x - c.x, 0.46f * size + w / 2, 1.5f);
  EXPECT_NEAR(c.y - gear.min.y, 0.46f * size + w / 2, 1.5f);
}

TEST(Theme, IconValuesOutsideTheSetDrawNothing) {
  UiHarness ui;
  // Values 9, 10, 100 and -1 add no vertices at all.
  for (int icon : {9, 10, 100, -1}) EXPECT_EQ(draw_one(ui, icon, ImVec2(50, 50), 20).vertices, 0) << icon;
}

TEST(Theme, IconStrokeWidthHasAFloorOfTwiceTheScale) {
  // Without anti-aliasing a stroke's vertices lie half its width to each side
  // of its points: at the left end of the Plus's horizontal bar they span the width.
  struct Case {
    float scale, size, width;
  } cases[] = {{1.5f, 9, 3}, {1.0f, 36, 4}, {1.0f, 9, 2}, {3.0f, 18, 6}};
  for (const Case& c : cases) {
    UiHarness ui({.scale = c.scale});
    const ImVec2 centre(100, 100);
    // The bar's left end lies 0.15 of the size inside the square's left edge: 100 - 4.5 + 1.35 =
    // 96.85 for size 9.
    const float end_x = centre.x - c.size / 2 + 0.15f * c.size;
    float lo = 1e9f, hi = -1e9f;
    ui.set_ui([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      // Anti-aliasing is turned off so no fringe vertices widen the measured span.
      list->Flags &= ~(ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill);
      int before = list->VtxBuffer.Size;
      draw_icon(list, Icon::Plus, centre, c.size, kText);
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImVec2& p = list->VtxBuffer[i].pos;
        // Only vertices within 0.01 of the bar's end x are measured.
        if (std::fabs(p.x - end_x) < 0.01f) {
          lo = std::min(lo, p.y);
          hi = std::max(hi, p.y);
        }
      }
    });
    ui.step();
    EXPECT_NEAR(hi - lo, c.width, 0.01f) << "scale " << c.scale << " size " << c.size;
  }
}

}  // namespace
