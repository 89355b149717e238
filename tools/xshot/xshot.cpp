/*
 * Captures the X screen, or a rectangle of it, into an Image of packed 8-bit RGB. It finds a
 * viewable top-level window by exact title along with its screen box, counts pixels near a colour,
 * locates the middle of a colour's widest horizontal run, and saves the image as PNG. Colours are
 * 0xRRGGBB throughout and are matched channel by channel within a tolerance.
 */
#include "xshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "testing/png.h"

namespace xshot {

// Every channel must be within tolerance. With a tolerance of 8, 0xFFC631 matches 0xFFC629 (blue
// off by 8), but 0xFFBD29 does not (green off by 9).
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
  return true;
}

int Image::count(uint32_t colour, int x0, int y0, int x1, int y1, int tolerance) const {
  int n = 0;
  // The rectangle is half-open and clipped to the image, so bounds beyond the image read nothing
  // outside it.
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += near(at(x, y), colour, tolerance);
  return n;
}

bool widest_run(const Image& image, uint32_t colour, int* x, int* y, int* length) {
  std::vector<int> best_len(size_t(image.height), 0), best_mid(size_t(image.height), 0);
  int longest = 0;
  for (int row = 0; row < image.height; ++row) {
    int run = 0;
    // Going one column past the width closes a run that touches the right edge. A run of 360
    // ending at column 380 has its middle at 380 - 360 + 180 = 200.
    for (int col = 0; col <= image.width; ++col) {
      if (col < image.width && near(image.at(col, row), colour)) {
        ++run;
        continue;
      }
      // The strict greater-than keeps the leftmost of equally long runs in a row.
      if (run > best_len[size_t(row)]) {
        best_len[size_t(row)] = run;
        best_mid[size_t(row)] = col - run + run / 2;
      }
      run = 0;
    }
    longest = std::max(longest, best_len[size_t(row)]);
  }
  if (longest == 0) return false;
  int top = -1, bottom = -1, at_x = 0;
  for (int row = 0; row < image.height; ++row) {
    // Keeps rows whose best run is at least nine tenths of the longest, compared in integers: for
    // a longest run of 360, runs of 324 or more qualify.
    if (best_len[size_t(row)] * 10 < longest * 9) continue;
    // Only the rows of the band that holds the longest run.
    if (top >= 0 && std::abs(best_mid[size_t(row)] - at_x) > longest / 10) continue;
    if (top < 0) top = row, at_x = best_mid[size_t(row)];
    // Top and bottom are the first and last matching rows, so failing rows between them, such as
    // rows split by a label, do not move the vertical middle.
    bottom = row;
  }
  *x = at_x;
  *y = (top + bottom) / 2;
  if (length) *length = longest;
  return true;
}

Image grab(Display* display, int x, int y, int w, int h) {
  Image image;
  if (!display) return image;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes wa;
  if (!XGetWindowAttributes(display, root, &wa)) return image;
  // A non-positive size means the whole root window.
  if (w <= 0 || h <= 0) x = 0, y = 0, w = wa.width, h = wa.height;
  // Clipped to the screen: XGetImage fails on a rectangle that leaves it.
  x = std::max(0, x), y = std::max(0, y);
  w = std::min(w, wa.width - x), h = std::min(h, wa.height - y);
  if (w <= 0 || h <= 0) return image;
  XImage* xi = XGetImage(display, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!xi) return image;
  image.width = w;
  image.height = h;
  image.rgb.resize(size_t(w) * size_t(h) * 3);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const unsigned long p = XGetPixel(xi, col, row);
      uint8_t* d = &image.rgb[(size_t(row) * size_t(w) + size_t(col)) * 3];
      d[0] = uint8_t(p >> 16);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p);
    }
  XDestroyImage(xi);
  return image;
}

Window find_window(Display* display, const std::string& title) {
  if (!display) return 0;
  Window root_back, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  // Only direct children of the root are searched, and the first viewable one with the exact name
  // is returned.
  if (XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes wa;
      if (XFetchName(display, children[i], &name) && name) {
        if (title == name && XGetWindowAttributes(display, children[i], &wa) && wa.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

bool window_box(Display* display, Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes wa;
  Window child;
  *x = *y = *width = *height = 0;
  if (!display || !w || !XGetWindowAttributes(display, w, &wa)) return false;
  *width = wa.width;
  *height = wa.height;
  return XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, x, y, &child);
}

bool save_png(const Image& image, const std::filesystem::path& path, std::string* error) {
  testing_support::Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.reserve(image.rgb.size() / 3 * 4);
  for (size_t i = 0; i < image.rgb.size(); i += 3)
    out.rgba.insert(out.rgba.end(), {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2], 255});
  return testing_support::write_png(path, out, error);
}

}  // namespace xshot
