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
    // Whole factors: 4x5 would be 1000 lines, so 3x4 it is, centred.
    {1280, 960, k43, Filter::kInteger, {160, 80, 960, 800}},
    {1600, 1200, k43, Filter::kInteger, {0, 0, 1600, 1200}},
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

}  // namespace
}  // namespace host::window
