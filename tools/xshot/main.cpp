// kw-xshot: saves a screenshot of the X display (or of one window) as PNG.
//   kw-xshot [--window TITLE] [--until RRGGBB:COUNT] [--widest RRGGBB]
//            [--timeout SECONDS] OUT.png
// --window waits for the window and shoots only it; --until shoots again until
// at least COUNT pixels have the colour; --widest prints "X Y", the screen
// position of the middle of the colour's longest horizontal run (a button to
// click). Exit code 0 when everything asked for was found, 1 when not (the
// last screenshot is saved either way), 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>

#include "xshot.h"

namespace {

bool parse_colour(const std::string& text, uint32_t* colour) {
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  *colour = uint32_t(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: kw-xshot [--window TITLE] [--until RRGGBB:COUNT] [--widest RRGGBB] [--timeout SECONDS] "
               "OUT.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title, out;
  bool until = false, widest = false;
  uint32_t until_colour = 0, widest_colour = 0;
  long until_count = 0, timeout = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--window" && has_value) {
      title = argv[++i];
    } else if (a == "--until" && has_value) {
      const std::string v = argv[++i];
      const size_t colon = v.find(':');
      char* end = nullptr;
      if (colon == std::string::npos || !parse_colour(v.substr(0, colon), &until_colour)) return usage();
      until_count = std::strtol(v.c_str() + colon + 1, &end, 10);
      if (*end || colon + 1 == v.size() || until_count < 0) return usage();
      until = true;
    } else if (a == "--widest" && has_value) {
      if (!parse_colour(argv[++i], &widest_colour)) return usage();
      widest = true;
    } else if (a == "--timeout" && has_value) {
      char* end = nullptr;
      timeout = std::strtol(argv[++i], &end, 10);
      if (*end || timeout < 0) return usage();
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (out.empty()) return usage();

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "kw-xshot: cannot open the display\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  xshot::Image image;
  int x = 0, y = 0;
  bool found = false;
  for (;;) {
    int w = 0, h = 0;
    x = y = 0;
    const Window window = title.empty() ? 0 : xshot::find_window(display, title);
    if (title.empty() || (window && xshot::window_box(display, window, &x, &y, &w, &h))) {
      image = xshot::grab(display, x, y, w, h);
      found = image.width > 0 && (!until || image.count(until_colour) >= until_count);
    }
    if (found || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);

  if (image.width == 0) {
    std::fprintf(stderr, "kw-xshot: %s\n", title.empty() ? "cannot read the screen" : "the window did not appear");
    return 1;
  }
  std::string error;
  if (!xshot::save_png(image, out, &error)) {
    std::fprintf(stderr, "kw-xshot: %s\n", error.c_str());
    return 1;
  }
  if (!found) {
    std::fprintf(stderr, "kw-xshot: fewer than %ld pixels of %06X within the time; see %s\n", until_count,
                 unsigned(until_colour), out.c_str());
    return 1;
  }
  if (widest) {
    int bx = 0, by = 0;
    if (!xshot::widest_run(image, widest_colour, &bx, &by)) {
      std::fprintf(stderr, "kw-xshot: no pixel of %06X; see %s\n", unsigned(widest_colour), out.c_str());
      return 1;
    }
    std::printf("%d %d\n", x + bx, y + by);
  }
  return 0;
}
