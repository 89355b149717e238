// The menu's look, shared with the launcher's pages: palette, UI scale, the two
// embedded fonts, the Dear ImGui style and the line icons. Main thread only.
#pragma once

#include <cstdint>

struct ImDrawList;
struct ImFont;
struct ImGuiIO;
struct ImGuiStyle;
struct ImVec2;

namespace app::theme {

// Packed as Dear ImGui packs colours: red in the lowest byte, alpha in the highest.
using Colour = uint32_t;

constexpr Colour rgb(uint32_t hex) {
  return 0xFF000000u | ((hex & 0xFFu) << 16) | (hex & 0xFF00u) | ((hex >> 16) & 0xFFu);
}

inline constexpr Colour kText = rgb(0xF2F4F8);
inline constexpr Colour kMuted = rgb(0x98A3B6);
inline constexpr Colour kDim = rgb(0x6B768A);
inline constexpr Colour kLine = rgb(0x3A4459);
inline constexpr Colour kRaised = rgb(0x313A4F);
inline constexpr Colour kSurface = rgb(0x272F41);
inline constexpr Colour kBackground = rgb(0x1D2331);
inline constexpr Colour kDeep = rgb(0x151A25);
inline constexpr Colour kAccent = rgb(0x3B9BEF);
inline constexpr Colour kPrimary = rgb(0xFFC629);
inline constexpr Colour kPrimaryHover = rgb(0xFFD24F);
inline constexpr Colour kPrimaryPressed = rgb(0xE0A800);
inline constexpr Colour kOnPrimary = rgb(0x1B1405);
inline constexpr Colour kDanger = rgb(0xE5243B);
inline constexpr Colour kSuccess = rgb(0x3FBF74);
inline constexpr Colour kKnob = rgb(0xDDE3EC);

enum class Weight : int { Regular = 0, Bold = 1 };

enum class Icon : int {
  Plus = 0,
  Cross = 1,
  ChevronDown = 2,
  ChevronLeft = 3,
  ChevronRight = 4,
  Check = 5,
  Info = 6,
  Warning = 7,
  Gear = 8,
};

// The colour with its alpha multiplied by a (clamped to 0..1).
Colour alpha(Colour colour, float a);
// a blended towards b by t (clamped to 0..1), channel by channel.
Colour mix(Colour a, Colour b, float t);

void set_scale(float s);
float scale();
// A design size in screen pixels: x times the scale, rounded half away from zero.
float px(float x);

// Fonts are pushed at a design size; the style's font scale makes it screen pixels.
void push_font(Weight weight, float size);
void pop_font();
// Adds both fonts to io's atlas (regular first, as the default font).
void load_fonts(ImGuiIO& io);
// The font of a weight once loaded, else null.
ImFont* font(Weight weight);

void apply_style(ImGuiStyle& style, float s);

// One icon centred on centre in a square of side size (screen pixels).
void draw_icon(ImDrawList* list, Icon icon, const ImVec2& centre, float size, Colour colour);

}  // namespace app::theme
