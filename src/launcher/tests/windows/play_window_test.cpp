// The Windows build's window under Wine: it opens on the Play page, draws it,
// takes the mouse over its button without an ID conflict (the frame trace
// counts them), and closes with exit code 0 when the user closes it.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "installer/process.h"
#include "launcher/tests/fixture.h"
#include "launcher/tests/support.h"
#include "testing/png.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// A screenshot of the client area, stored top-down with four bytes per pixel in the DIB section's
// order: blue, green, red, then an unused byte.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // Counts pixels in the half-open box [x0,x1) by [y0,y1), clipped to the image, whose every
  // channel lies within 8 of the 0xRRGGBB colour. For example, 0x1A1F2A against 0x151A25 differs
  // by 5 in each channel and counts. A box wholly outside the image gives 0.
  int count(uint32_t rgb, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
        // The colour's red byte is compared with p[2] and its blue byte with p[0], because the
        // pixel bytes run blue, green, red.
        const int d[3] = {p[2] - int(rgb >> 16 & 255), p[1] - int(rgb >> 8 & 255), p[0] - int(rgb & 255)};
        n += std::abs(d[0]) <= 8 && std::abs(d[1]) <= 8 && std::abs(d[2]) <= 8;
      }
    return n;
  }
};

// The window's client area as the screen shows it.
Shot shoot(HWND window) {
  Shot s;
  RECT r;
  // A failed query or an empty client area gives a Shot of width 0. Every count on it is 0, so a
  // waiting probe simply tries again.
  if (!GetClientRect(window, &r)) return s;
  s.width = r.right - r.left;
  s.height = r.bottom - r.top;
  if (s.width <= 0 || s.height <= 0) return s;
  POINT origin{0, 0};
  // BitBlt reads screen coordinates, so the client origin is turned into its place on the screen.
  ClientToScreen(window, &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.width;
  // A negative height makes the DIB top-down, so row 0 of bgra is the top row, matching count's y.
  bi.bmiHeader.biHeight = -s.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, s.width, s.height, screen, origin.x, origin.y, SRCCOPY);
  // Flushes GDI's batched drawing so that BitBlt has written into bits before they are copied out.
  GdiFlush();
  s.bgra.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + size_t(s.width) * size_t(s.height) * 4);
  // The bitmap is deselected before DeleteObject, because GDI does not delete an object still
  // selected into a DC.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return s;
}

void save(const Shot& s, const fs::path& path) {
  testing_support::Image image;
  image.width = s.width;
  image.height = s.height;
  // Reorders each pixel to RGBA with alpha 255; the fourth captured byte is dropped.
  for (size_t i = 0; i + 3 < s.bgra.size(); i += 4)
    image.rgba.insert(image.rgba.end(), {s.bgra[i + 2], s.bgra[i + 1], s.bgra[i], 255});
  testing_support::write_png(path, image);
}

TEST(WindowsWindow, OpensOnThePlayPageAndCloses) {
  testing_support::TempDir dir("kw-winwindow");
  const fs::path home = dir / "Kickwell";
  launcher_test::make_home(home, false);
  ASSERT_TRUE(launcher_test::make_disc(home / "ISO" / "game.iso", "GQXJ3K", launcher_test::kGameSeed));
  // The update check must not reach the network.
  launcher_test::set_env("SystemRoot", (dir / "no-system").string());
  const fs::path trace = dir / "trace.txt";
  launcher_test::set_env("KICKWELL_FRAME_TRACE", trace.string());

  // The command line is built in UTF-8 and converted to UTF-16. With length -1, the first call
  // counts the terminating null too, so line has room for it.
  const std::string line8 = installer::windows_command_line({launcher_test::kickwell(), "--home", home.string()});
  std::wstring line(size_t(MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, line.data(), int(line.size()));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command-line buffer, so it gets the mutable line.data().
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

  HWND window = nullptr;
  ASSERT_TRUE(launcher_test::wait_for(
      [&] {
        // The title alone is not enough: the window must also be visible before it is shot.
        window = FindWindowW(nullptr, L"Kickwell");
        return window && IsWindowVisible(window);
      },
      std::chrono::seconds(120)));
  // The Play page: the navigation column, the green "found" heading and the
  // yellow Build button.
  Shot shot;
  const bool drawn = launcher_test::wait_for(
      [&] {
        shot = shoot(window);
        return shot.count(0x151A25, 0, 0, 200, 500) > 20000 && shot.count(0x3FBF74, 240, 0, 1120, 720) > 200 &&
               shot.count(0xFFC629, 240, 0, 1120, 720) > 3000;
      },
      std::chrono::seconds(120));
  // The last shot is saved whether or not the probe held, so a failure can be looked at.
  save(shot, testing_support::host_path(KICKWELL_TEST_OUTPUT) / "launcher-window" / "wine-play.png");
  EXPECT_TRUE(drawn);

  // The mouse over the yellow button, for a few frames.
  long sx = 0, sy = 0, n = 0;
  // Averages the positions of all yellow pixels right of x 240 to find the button's middle. For
  // example, matches at x 300 and 310 on row 50 give the point (305, 50).
  for (int y = 0; y < shot.height; ++y)
    for (int x = 240; x < shot.width; ++x)
      if (shot.count(0xFFC629, x, y, x + 1, y + 1)) sx += x, sy += y, ++n;
  // With no yellow pixel found, the mouse stays where it is and the hover step is skipped.
  if (n > 0) {
    POINT at{LONG(sx / n), LONG(sy / n)};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    // Gives the window a second of frames with the item hovered, since Dear ImGui counts ID
    // conflicts on hover only.
    Sleep(1000);
  }

  // The close arrives as a user's would, and the process then has 120 seconds to exit.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  // If GetExitCodeProcess fails, 99 stays in code and the exit-code check fails.
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // Removed from this process's environment so that processes started after this test do not
  // inherit the trace path.
  launcher_test::unset_env("KICKWELL_FRAME_TRACE");
  const std::string text = testing_support::read_file(trace);
  // Only a trace line reading exactly "id-conflicts 0" passes.
  EXPECT_NE(text.find("\nid-conflicts 0\n"), std::string::npos) << text;
}

}  // namespace
