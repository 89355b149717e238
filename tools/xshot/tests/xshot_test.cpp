#include "xshot.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kYellow = 0xFFC629, kDark = 0x1D2331;

xshot::Image canvas(int w, int h) {
  xshot::Image i;
  i.width = w;
  i.height = h;
  i.rgb.assign(size_t(w) * size_t(h) * 3, 0);
  for (size_t p = 0; p < i.rgb.size(); p += 3) i.rgb[p] = 0x1D, i.rgb[p + 1] = 0x23, i.rgb[p + 2] = 0x31;
  return i;
}
void fill(xshot::Image& i, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint8_t* d = &i.rgb[(size_t(y) * size_t(i.width) + size_t(x)) * 3];
      d[0] = uint8_t(c >> 16), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c);
    }
}

TEST(Xshot, CountKeepsToTheRectangleAndTheTolerance) {
  xshot::Image i = canvas(50, 40);
  fill(i, 10, 10, 20, 20, kYellow);
  fill(i, 30, 10, 35, 20, 0xFFC629 + 0x000008);  // within 8 on every channel
  fill(i, 40, 10, 45, 20, 0xFFC629 - 0x000900);  // green off by 9
  EXPECT_EQ(i.count(kYellow), 100 + 50);
  EXPECT_EQ(i.count(kYellow, 0, 0, 15, 15), 25);
  EXPECT_EQ(i.count(kYellow, -10, -10, 1000, 1000), 150);  // clipped, not read past the image
  EXPECT_EQ(i.count(kDark), 50 * 40 - 150 - 50);
}

// The middle of the widest button, even when a narrower one of the same
// colour lies above it and a label splits its middle rows.
TEST(Xshot, WidestRunFindsTheWideLabelledButton) {
  struct Case {
    const char* what;
    bool label;
    bool narrow_above;
  } cases[] = {{"plain", false, false}, {"labelled", true, false}, {"labelled under a narrow one", true, true}};
  for (const Case& c : cases) {
    xshot::Image i = canvas(400, 300);
    if (c.narrow_above) fill(i, 20, 40, 140, 90, kYellow);
    fill(i, 20, 150, 380, 210, kYellow);                 // the wide button: middle (200, 180)
    if (c.label) fill(i, 170, 170, 230, 190, kDark);     // its label
    int x = 0, y = 0, length = 0;
    ASSERT_TRUE(xshot::widest_run(i, kYellow, &x, &y, &length)) << c.what;
    EXPECT_EQ(length, 360) << c.what;
    EXPECT_NEAR(x, 200, 1) << c.what;
    EXPECT_NEAR(y, 180, 1) << c.what;
  }
  int x = 0, y = 0;
  EXPECT_FALSE(xshot::widest_run(canvas(10, 10), kYellow, &x, &y));
  EXPECT_FALSE(xshot::widest_run(xshot::Image{}, kYellow, &x, &y));
}

}  // namespace
