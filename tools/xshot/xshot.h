// Screenshots of an X display and a few pixel probes on them, for the window
// tests and for the demo, which both drive the real program on an X server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Xlib's own types, declared as Xlib does so that its macros stay out of
// whoever includes this.
typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace xshot {

// An RGB picture, rows top to bottom, 3 bytes per pixel.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
  // How many pixels of the rectangle are within tolerance of the colour (0xRRGGBB).
  int count(uint32_t colour, int x0, int y0, int x1, int y1, int tolerance = 8) const;
  int count(uint32_t colour) const { return count(colour, 0, 0, width, height); }
};

bool near(uint32_t a, uint32_t b, int tolerance = 8);

// Where the longest horizontal run of one colour lies: its middle, and the
// middle of the rows that hold a run at least nine tenths as long (a button
// with a label has full rows above and below the text). False without one.
bool widest_run(const Image& image, uint32_t colour, int* x, int* y, int* length = nullptr);

// The rectangle of the display's root window (the whole screen when w or h is 0).
Image grab(Display* display, int x = 0, int y = 0, int w = 0, int h = 0);

// The mapped top-level window with that title, or 0.
Window find_window(Display* display, const std::string& title);
// The window's top-left corner on the screen and its size.
bool window_box(Display* display, Window w, int* x, int* y, int* width, int* height);

bool save_png(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace xshot
