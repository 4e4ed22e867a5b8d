// Sharp bilinear: crisp pixels of even size, an edge softened over at most two screen pixels.
#include "host/window/sharp_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::window {
namespace {

TEST(SharpTaps, WholeFactorsCopyAndOtherFactorsBlendOnlyAtTheEdges) {
  struct Case {
    int in, out;
  };
  for (const Case c : {Case{200, 200}, Case{200, 960}, Case{320, 1440}, Case{200, 1080},
                       Case{200, 240}, Case{320, 160}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const std::vector<Tap> taps = SharpTaps(c.in, c.out);
    ASSERT_EQ(static_cast<int>(taps.size()), c.out);
    const int k = std::max(1, c.out / c.in);
    std::vector<int> copies(c.in, 0), blends(c.in, 0);
    for (int i = 0; i < c.out; ++i) {
      const Tap t = taps[i];
      ASSERT_LT(t.a, c.in);
      ASSERT_TRUE(t.b == t.a || t.b == t.a + 1) << i;
      ASSERT_LT(t.weight, 256);
      if (i > 0) {
        ASSERT_GE(t.a, taps[i - 1].a) << "taps go backwards at " << i;
      }
      (t.weight == 0 ? copies : blends)[t.a]++;
    }
    if (c.out >= c.in) {
      for (int p = 0; p < c.in; ++p) {
        // Every game pixel shows at its prescaled size less the blends on each side, and
        // an edge blends over at most two screen pixels (the linear pass stretches by less
        // than two), not across a whole game pixel as plain bilinear does.
        EXPECT_GE(copies[p], k - 3) << "pixel " << p;
        if (k >= 2) {
          EXPECT_LE(blends[p], 2) << "pixel " << p;
        }
      }
    }
    if (c.out == c.in) {
      for (int i = 0; i < c.out; ++i) EXPECT_EQ(taps[i].a, i);
    }
  }
}

struct Scaler : ::testing::Test {
  // Top half white, bottom half black; a red column at x 160.
  std::vector<std::uint32_t> src = [] {
    std::vector<std::uint32_t> s(320 * 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        s[y * 320 + x] = x == 160 ? 0xFF0000FFu : (y < 100 ? 0xFFFFFFFFu : 0xFF000000u);
    return s;
  }();
  SharpScaler scaler;
  std::vector<std::uint32_t> out;

  void Scale(int w, int h) {
    scaler.Resize(w, h);
    out.assign(static_cast<std::size_t>(scaler.width()) * scaler.height(), 0);
    scaler.Scale(src.data(), out.data(), scaler.width() * 4);
  }
  std::uint32_t at(int x, int y) const { return out[y * scaler.width() + x]; }
};

TEST_F(Scaler, WholeFactorsAreLeftToTheRenderer) {
  Scale(1280, 800);
  EXPECT_EQ(scaler.width(), 320);
  EXPECT_EQ(scaler.height(), 200);
  EXPECT_EQ(out, src);
}

TEST_F(Scaler, TheDefaultWindowBlendsAtMostTwoLinesAtAnEdge) {
  Scale(1280, 960);
  ASSERT_EQ(scaler.width(), 320);  // four across: the renderer's job
  ASSERT_EQ(scaler.height(), 960);
  const std::vector<Tap> taps = SharpTaps(200, 960);
  int white = 0, black = 0, grey = 0;
  for (int y = 0; y < 960; ++y) {
    const std::uint32_t p = at(0, y);
    EXPECT_EQ(at(319, y), p);
    if (p == 0xFFFFFFFFu) {
      ++white;
    } else if (p == 0xFF000000u) {
      ++black;
    } else {
      ++grey;
      // White over black at the tap's weight, in 1/256ths.
      EXPECT_EQ(p & 0xFF, (255u * (256 - taps[y].weight)) >> 8) << "row " << y;
    }
    // Opaque everywhere, and grey is grey: the channels blend alike.
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
  }
  EXPECT_LE(grey, 2);
  EXPECT_EQ(white + grey + black, 960);
  EXPECT_GE(white, 478);
  EXPECT_GE(black, 478);
}

TEST_F(Scaler, FullScreenScalesBothWays) {
  Scale(1440, 1080);
  ASSERT_EQ(scaler.width(), 1440);
  ASSERT_EQ(scaler.height(), 1080);
  // The red column is 4.5 screen pixels wide: three to five pure red, at most two blends
  // each side, and the picture to either side untouched.
  int red = 0, mixed = 0;
  for (int x = 700; x < 760; ++x) {
    const std::uint32_t p = at(x, 10);
    if (p == 0xFF0000FFu) ++red;
    else if (p != 0xFFFFFFFFu) ++mixed;
  }
  EXPECT_GE(red, 3);
  EXPECT_LE(red, 5);
  EXPECT_LE(mixed, 4);
  EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(1439, 1079), 0xFF000000u);
}

}  // namespace
}  // namespace host::window
