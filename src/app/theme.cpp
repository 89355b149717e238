/*
 * Holds the menu's shared look: colour arithmetic on packed Dear ImGui colours, a process-wide UI
 * scale that px() and the icon stroke width read, the two embedded fonts added to the ImGui atlas,
 * a complete ImGuiStyle built from the palette, and line icons drawn straight onto a draw list.
 * load_fonts must run before push_font or font() can hand out anything but null, and set_scale
 * changes every later px() result. The scale and font pointers are plain file-scope globals with
 * no locking.
 */
#include "app/theme.h"

#include <algorithm>
#include <cmath>

#include "app/menu_fonts.h"
#include "imgui.h"

namespace app::theme {
namespace {

// Starts at 1 so design sizes equal screen pixels until set_scale is called.
float g_scale = 1.0f;
// Stays null until load_fonts runs; push_font passes whatever pointer is stored, null included.
ImFont* g_regular = nullptr;
ImFont* g_bold = nullptr;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// An open polyline with a dot on every point, so ends and corners are round.
void stroke(ImDrawList* list, const ImVec2* points, int count, ImU32 colour, float w, bool closed = false) {
  list->AddPolyline(points, count, colour, closed ? ImDrawFlags_Closed : ImDrawFlags_None, w);
  // One dot of diameter w per vertex covers the joins and both ends; a closed shape needs no extra
  // dot because its closing segment ends on the first vertex.
  for (int i = 0; i < count; ++i) list->AddCircleFilled(points[i], w / 2, colour);
}

}  // namespace

Colour alpha(Colour colour, float a) {
  // Example: an opaque colour with a = 0.5 gives 1.0 * 0.5 * 255 = 127.5, rounded to 128 (0x80).
  // The RGB bytes are kept by masking out only the alpha byte, and a above 1 cannot push alpha
  // past 255 because the product is clamped first.
  float old = float(colour >> IM_COL32_A_SHIFT & 0xFFu) / 255.0f;
  auto na = uint32_t(std::lround(clamp01(old * a) * 255.0f));
  return (colour & ~IM_COL32_A_MASK) | (na << IM_COL32_A_SHIFT);
}

Colour mix(Colour a, Colour b, float t) {
  // Linear in float on all four channels, alpha included; t = 0 returns a and t = 1 returns b.
  // Mixing with opaque black at 0.15 scales each colour channel by 0.85.
  t = clamp01(t);
  ImVec4 fa = ImGui::ColorConvertU32ToFloat4(a);
  ImVec4 fb = ImGui::ColorConvertU32ToFloat4(b);
  ImVec4 r(fa.x + (fb.x - fa.x) * t, fa.y + (fb.y - fa.y) * t, fa.z + (fb.z - fa.z) * t, fa.w + (fb.w - fa.w) * t);
  return ImGui::ColorConvertFloat4ToU32(r);
}

void set_scale(float s) { g_scale = s; }
float scale() { return g_scale; }
// Example at scale 1.5: px(12) = 18 and px(9) = 13.5, which rounds to 14.
float px(float x) { return std::round(x * g_scale); }

// The size is a design size; FontScaleDpi, set in apply_style, turns it into screen pixels when
// drawn.
void push_font(Weight weight, float size) { ImGui::PushFont(weight == Weight::Bold ? g_bold : g_regular, size); }
void pop_font() { ImGui::PopFont(); }

ImFont* font(Weight weight) { return weight == Weight::Bold ? g_bold : g_regular; }

void load_fonts(ImGuiIO& io) {
  ImFontConfig config;
  // The arrays are constant and live as long as the program.
  config.FontDataOwnedByAtlas = false;
  // Regular is added first and becomes FontDefault below, so text drawn without a push uses it.
  g_regular = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(kMenuFontRegular),
                                             int(kMenuFontRegular_size), 0.0f, &config);
  g_bold = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(kMenuFontExtraBold),
                                          int(kMenuFontExtraBold_size), 0.0f, &config);
  io.FontDefault = g_regular;
}

void apply_style(ImGuiStyle& style, float s) {
  // Built from a default-constructed style, not the one passed in, so every field not set here
  // takes ImGui's default and the caller's previous style is wholly replaced at the end.
  ImGuiStyle st;
  // BeginDisabled multiplies the style alpha by this; the widgets route their colours through
  // GetColorU32, so their own fills fade too.
  st.DisabledAlpha = 0.45f;
  st.WindowPadding = ImVec2(0, 0);
  st.WindowRounding = 16;
  st.WindowBorderSize = 0;
  st.WindowMinSize = ImVec2(1, 1);
  st.ChildRounding = 0;
  st.ChildBorderSize = 0;
  st.PopupRounding = 8;
  st.PopupBorderSize = 1;
  st.FramePadding = ImVec2(12, 8);
  st.FrameRounding = 8;
  st.FrameBorderSize = 0;
  st.ItemSpacing = ImVec2(10, 10);
  st.ItemInnerSpacing = ImVec2(8, 6);
  st.ScrollbarSize = 10;
  st.ScrollbarRounding = 5;
  st.GrabMinSize = 24;
  st.GrabRounding = 5;

  const ImVec4 clear(0, 0, 0, 0);
  auto set = [&](ImGuiCol idx, Colour c) { st.Colors[idx] = ImGui::ColorConvertU32ToFloat4(c); };
  set(ImGuiCol_Text, kText);
  set(ImGuiCol_TextDisabled, kMuted);
  set(ImGuiCol_WindowBg, kBackground);
  // Children draw no background of their own and show the parent's.
  st.Colors[ImGuiCol_ChildBg] = clear;
  set(ImGuiCol_PopupBg, kSurface);
  set(ImGuiCol_Border, kLine);
  st.Colors[ImGuiCol_BorderShadow] = clear;
  set(ImGuiCol_FrameBg, kSurface);
  set(ImGuiCol_FrameBgHovered, kRaised);
  set(ImGuiCol_FrameBgActive, kRaised);
  set(ImGuiCol_TitleBg, kDeep);
  set(ImGuiCol_TitleBgActive, kDeep);
  set(ImGuiCol_TitleBgCollapsed, kDeep);
  st.Colors[ImGuiCol_ScrollbarBg] = clear;
  set(ImGuiCol_ScrollbarGrab, kLine);
  set(ImGuiCol_ScrollbarGrabHovered, kDim);
  set(ImGuiCol_ScrollbarGrabActive, kMuted);
  set(ImGuiCol_Button, kSurface);
  set(ImGuiCol_ButtonHovered, kRaised);
  set(ImGuiCol_ButtonActive, kRaised);
  set(ImGuiCol_Header, kRaised);
  set(ImGuiCol_HeaderHovered, kRaised);
  set(ImGuiCol_HeaderActive, kRaised);
  set(ImGuiCol_Separator, kLine);
  // The widgets draw their own focus marks.
  st.Colors[ImGuiCol_NavCursor] = clear;
  st.Colors[ImGuiCol_NavWindowingHighlight] = clear;
  st.Colors[ImGuiCol_NavWindowingDimBg] = clear;
  st.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);

  // Runs after the sizes above are set, so those read as design sizes; at s = 2 the frame padding
  // becomes (24, 16).
  st.ScaleAllSizes(s);
  // The base font size stays in design units; FontScaleDpi = s scales it, so the font is not
  // scaled twice by ScaleAllSizes.
  st.FontSizeBase = 14;
  // Taken over at the next frame's start even when set while a frame runs.
  st._NextFrameFontSizeBase = 14;
  st.FontScaleMain = 1;
  st.FontScaleDpi = s;
  style = st;
}

void draw_icon(ImDrawList* list, Icon icon, const ImVec2& centre, float size, Colour colour) {
  int which = int(icon);
  // A null list or any value outside Plus..Gear draws nothing.
  if (!list || which < 0 || which > 8) return;
  // Stroke is a ninth of the side but at least 2 design pixels: size 32 at scale 1 gives about
  // 3.6, size 12 gives 2.
  const float w = std::max(size / 9.0f, 2.0f * g_scale);
  const ImVec2 origin(centre.x - size / 2, centre.y - size / 2);
  // Maps fractions of the square to screen points; (0.5, 0.5) is the centre.
  auto at = [&](float fx, float fy) { return ImVec2(origin.x + fx * size, origin.y + fy * size); };
  auto line = [&](std::initializer_list<ImVec2> pts) { stroke(list, pts.begin(), int(pts.size()), colour, w); };

  switch (icon) {
    case Icon::Plus:
      line({at(0.50f, 0.15f), at(0.50f, 0.85f)});
      line({at(0.15f, 0.50f), at(0.85f, 0.50f)});
      break;
    case Icon::Cross:
      line({at(0.22f, 0.22f), at(0.78f, 0.78f)});
      line({at(0.78f, 0.22f), at(0.22f, 0.78f)});
      break;
    case Icon::ChevronDown:
      line({at(0.22f, 0.38f), at(0.50f, 0.64f), at(0.78f, 0.38f)});
      break;
    case Icon::ChevronLeft:
      line({at(0.62f, 0.22f), at(0.36f, 0.50f), at(0.62f, 0.78f)});
      break;
    case Icon::ChevronRight:
      line({at(0.38f, 0.22f), at(0.64f, 0.50f), at(0.38f, 0.78f)});
      break;
    case Icon::Check:
      line({at(0.20f, 0.52f), at(0.42f, 0.74f), at(0.80f, 0.30f)});
      break;
    case Icon::Info:
      // A segment count of 0 lets ImGui choose one from the radius.
      list->AddCircle(centre, 0.44f * size, colour, 0, w);
      line({at(0.50f, 0.47f), at(0.50f, 0.72f)});
      list->AddCircleFilled(at(0.50f, 0.30f), 0.6f * w, colour);
      break;
    case Icon::Warning: {
      const ImVec2 tri[3] = {at(0.50f, 0.12f), at(0.92f, 0.86f), at(0.08f, 0.86f)};
      stroke(list, tri, 3, colour, w, true);
      line({at(0.50f, 0.40f), at(0.50f, 0.58f)});
      list->AddCircleFilled(at(0.50f, 0.72f), 0.6f * w, colour);
      break;
    }
    case Icon::Gear:
      // A ring at 0.26 of the side with eight teeth 45 degrees apart running from 0.30 to 0.46.
      list->AddCircle(centre, 0.26f * size, colour, 0, w);
      for (int k = 0; k < 8; ++k) {
        // Positive angles turn towards +y: clockwise on screen.
        float a = float(k) * 3.14159265f / 4.0f;
        ImVec2 d(std::cos(a), std::sin(a));
        line({ImVec2(centre.x + d.x * 0.30f * size, centre.y + d.y * 0.30f * size),
              ImVec2(centre.x + d.x * 0.46f * size, centre.y + d.y * 0.46f * size)});
      }
      break;
  }
}

}  // namespace app::theme
