// Where the picture lands in windows of the sizes players use, for each filter and shape.
#include "host/window/layout.h"

#include <gtest/gtest.h>

namespace host::window {
namespace {

struct Case {
  int win_w, win_h;
  Aspect aspect;
  Filter filter;
  Layout want;
};

constexpr Aspect k43 = Aspect::kFourThree;
constexpr Aspect kSq = Aspect::kSquare;

const Case kCases[] = {
    // The default window.
    {1280, 960, k43, Filter::kSharp, {0, 0, 1280, 960}},
    {320, 240, k43, Filter::kSharp, {0, 0, 320, 240}},
    // Wide screen: pillarboxed.
    {1920, 1080, k43, Filter::kSharp, {240, 0, 1440, 1080}},
    // Tall window: letterboxed.
    {1000, 1000, k43, Filter::kSharp, {0, 125, 1000, 750}},
    {1280, 800, kSq, Filter::kSharp, {0, 0, 1280, 800}},
    // Smaller than the game.
    {160, 120, k43, Filter::kSharp, {0, 0, 160, 120}},
    {1280, 960, k43, Filter::kNearest, {0, 0, 1280, 960}},
    {1920, 1080, kSq, Filter::kNearest, {96, 0, 1728, 1080}},
    // Whole line factors, the width 4/3 of the height: 4 lines a pixel in the default window.
    {1280, 960, k43, Filter::kInteger, {106, 80, 1067, 800}},
    {1600, 1200, k43, Filter::kInteger, {0, 0, 1600, 1200}},
    // A 16:10 laptop screen in fullscreen: 3 lines a pixel, still 4:3.
    {1366, 768, k43, Filter::kInteger, {283, 84, 800, 600}},
    {1920, 1080, k43, Filter::kInteger, {293, 40, 1333, 1000}},
    {2560, 1440, k43, Filter::kInteger, {346, 20, 1867, 1400}},
    // Narrow: the width, not the height, limits the factor.
    {900, 1000, k43, Filter::kInteger, {50, 200, 800, 600}},
    {1280, 960, kSq, Filter::kInteger, {0, 80, 1280, 800}},
    // Too small for even 1x: shrink to fit rather than crop.
    {200, 100, kSq, Filter::kInteger, {20, 0, 160, 100}},
    // A degenerate size (a minimised window) still gives a drawable rectangle.
    {0, 0, k43, Filter::kSharp, {0, 0, 1, 1}},
};

TEST(Layout, PlacesThePicture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.win_w << "x" << c.win_h << " aspect "
                                    << static_cast<int>(c.aspect) << " filter "
                                    << static_cast<int>(c.filter));
    const Layout l = ComputeLayout(c.win_w, c.win_h, c.aspect, c.filter);
    EXPECT_EQ(l.x, c.want.x);
    EXPECT_EQ(l.y, c.want.y);
    EXPECT_EQ(l.w, c.want.w);
    EXPECT_EQ(l.h, c.want.h);
  }
}

TEST(Layout, IntegerKeepsTheShapeWithWholeLineFactors) {
  for (int h = 200; h <= 2160; h += 37) {
    for (int w = 320; w <= 3840; w += 113) {
      for (Aspect aspect : {k43, kSq}) {
        const Layout l = ComputeLayout(w, h, aspect, Filter::kInteger);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " gives " << l.w << "x" << l.h);
        ASSERT_LE(l.w, w);
        ASSERT_LE(l.h, h);
        EXPECT_EQ(l.h % 200, 0);
        const double want = aspect == k43 ? 4.0 / 3.0 : 1.6;
        EXPECT_NEAR(static_cast<double>(l.w) / l.h / want, 1.0, 0.01);
        // Nothing larger of that kind would have fitted.
        const int next_w = aspect == k43 ? (l.h + 200) * 4 / 3 : (l.h + 200) * 8 / 5;
        EXPECT_TRUE(l.h + 200 > h || next_w > w);
      }
    }
  }
}

struct SizeCase {
  int usable_w, usable_h, frame_w, frame_h;
  Aspect aspect;
  int asked;
  WindowSize want;
};

TEST(WindowSize, TheLargestWholeScaleThatFitsTheDisplay) {
  const SizeCase kSizes[] = {
      // A 1366x768 laptop less a 28-line panel; no window manager, then a 37-line title bar.
      {1366, 740, 0, 0, k43, 0, {3, 960, 720, false}},
      {1366, 740, 0, 37, k43, 0, {2, 640, 480, false}},
      {1920, 1080, 0, 0, k43, 0, {4, 1280, 960, false}},
      {1920, 1050, 2, 30, k43, 0, {4, 1280, 960, false}},
      {2560, 1440, 0, 0, k43, 0, {6, 1920, 1440, false}},
      {3840, 2160, 0, 0, k43, 0, {9, 2880, 2160, false}},
      {1920, 1080, 0, 0, kSq, 0, {5, 1600, 1000, false}},
      // Asked for: kept when it fits, brought down (and said) when not.
      {1920, 1080, 0, 0, k43, 2, {2, 640, 480, false}},
      {1366, 768, 0, 0, k43, 8, {3, 960, 720, true}},
      {1366, 768, 0, 0, k43, 3, {3, 960, 720, false}},
      // A display smaller than the game: the smallest window there is.
      {640, 200, 0, 0, k43, 0, {1, 320, 240, false}},
      {640, 200, 0, 0, k43, 4, {1, 320, 240, true}},
      // A huge display stops at the largest scale there is.
      {16000, 12000, 0, 0, k43, 0, {16, 5120, 3840, false}},
  };
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.usable_w << "x" << c.usable_h << " frame " << c.frame_w
                                    << "x" << c.frame_h << " asked " << c.asked);
    const WindowSize s = ChooseWindowSize(c.usable_w, c.usable_h, c.frame_w, c.frame_h, c.aspect, c.asked);
    EXPECT_EQ(s.scale, c.want.scale);
    EXPECT_EQ(s.w, c.want.w);
    EXPECT_EQ(s.h, c.want.h);
    EXPECT_EQ(s.reduced, c.want.reduced);
  }
}

}  // namespace
}  // namespace host::window
