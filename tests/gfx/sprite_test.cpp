// Sprites: where they are drawn, transparency, the hit test, copies and assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/sprite.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::GifLayout;
using gfx_test::MachineTest;
using gfx_test::ScratchDir;

class SpriteTest : public MachineTest {
 protected:
  // A w x h sprite whose pixel (x, y) is 1 + (x + y) % 3 (index 0 is the background, unused),
  // loaded but not converted: its transparent value is 0. File colour i is grey 10 * i.
  CSprite Make(int w, int h, std::uint8_t background = 0) {
    GifLayout layout;
    layout.width = w;
    layout.height = h;
    layout.background = background;
    for (int i = 0; i < 4; ++i) {
      const auto grey = static_cast<std::uint8_t>((10 * i * 255 + 31) / 63);  // DAC 10 * i in 8 bits
      layout.table.insert(layout.table.end(), 3, grey);
    }
    Bytes pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(static_cast<std::uint8_t>(1 + (x + y) % 3));
    CSprite s;
    s.LoadSpriteFromFile(dir_.Write("s.gif", gfx_test::MakeGif(layout, gfx_test::RootCodes(2, pixels))).c_str());
    return s;
  }
  // Maps file colour i onto system index 40 + i: a sprite made with background index b then
  // has the transparent value 40 + b.
  static void Convert(CSprite& s) {
    T_PALETA pal;
    for (T_PALENTRY& e : pal) e = {63, 0, 63};
    for (int i = 0; i < 4; ++i) {
      const auto grey = static_cast<std::uint8_t>(10 * i);
      pal[40 + i] = {grey, grey, grey};
    }
    s.ConvertGifPaletteToSystem(pal);
  }
  static Bytes Frame(CSprite& s) {
    Bytes frame(64000, 0xEE);
    s.DrawSpriteToBuffer(frame.data());
    return frame;
  }
  // The bounding box of the bytes a draw changed in a frame of 0xEE.
  struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
  };
  static Box Drawn(CSprite& s) {
    Bytes frame(64000, 0xEE);
    s.DrawSpriteToBuffer(frame.data());
    Box b;
    for (int i = 0; i < 64000; ++i) {
      if (frame[i] == 0xEE) continue;
      const int x = i % 320, y = i / 320;
      if (b.left < 0 || x < b.left) b.left = x;
      if (b.top < 0) b.top = y;
      if (x > b.right) b.right = x;
      b.bottom = y;
    }
    return b;
  }
  ScratchDir dir_;
};

TEST_F(SpriteTest, PositionIsLimitedToTheScreenAsUnsignedNumbers) {
  CSprite s = Make(20, 16);
  const struct {
    int cx, cy;
    Box box;
  } cases[] = {
      {0, 0, {0, 0, 19, 15}},          {300, 184, {300, 184, 319, 199}},
      {310, 50, {300, 50, 319, 65}},   {-5, 50, {300, 50, 319, 65}},  // negative: the right edge
      {100, 190, {100, 184, 119, 199}}, {100, -1, {100, 184, 119, 199}},
      {-2147483647 - 1, 2147483647, {300, 184, 319, 199}},
  };
  for (const auto& c : cases) {
    s.SetCoords(c.cx, c.cy);
    EXPECT_EQ(Drawn(s), c.box) << "at " << c.cx << ", " << c.cy;
    EXPECT_EQ(s.cX, c.cx);  // drawing changes neither coordinate
    EXPECT_EQ(s.cY, c.cy);
  }
}

TEST_F(SpriteTest, TransparentPixelsKeepTheFrame) {
  // Pixels equal to the transparent value (0 before a conversion) leave the frame alone.
  GifLayout layout;
  layout.width = 3;
  layout.height = 2;
  CSprite s;
  s.LoadSpriteFromFile(dir_.Write("t.gif", gfx_test::MakeGif(layout, gfx_test::RootCodes(2, {0, 1, 0, 2, 0, 3}))).c_str());
  s.SetCoords(10, 20);
  Bytes frame(64000, 0xEE);
  s.DrawSpriteToBuffer(frame.data());
  EXPECT_EQ(Bytes(frame.begin() + 20 * 320 + 10, frame.begin() + 20 * 320 + 13), (Bytes{0xEE, 1, 0xEE}));
  EXPECT_EQ(Bytes(frame.begin() + 21 * 320 + 10, frame.begin() + 21 * 320 + 13), (Bytes{2, 0xEE, 3}));
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xEE), 64000 - 3);
}

TEST_F(SpriteTest, FreshSpriteDrawsNothingAndHitsOnlyAtItsCorner) {
  CSprite s;
  EXPECT_EQ(s.cX, 80);
  EXPECT_EQ(s.cY, 170);
  EXPECT_EQ(s.LastMoveFrame, 0u);
  EXPECT_EQ(s.GetImageWidth(), 0u);
  EXPECT_EQ(Drawn(s), Box{});
  EXPECT_TRUE(s.CheckHit(80, 170));
  EXPECT_TRUE(s.CheckHit(76, 166));
  EXPECT_FALSE(s.CheckHit(75, 170));
  EXPECT_FALSE(s.CheckHit(81, 170));
}

TEST_F(SpriteTest, HitTestCountsEveryEdgeAsInside) {
  CSprite s = Make(20, 10);
  s.SetCoords(100, 50);
  const struct {
    int x, y;
    bool hit;
  } probes[] = {
      {120, 60, true},  {121, 50, false}, {96, 46, true},  {95, 50, false}, {100, 45, false},
      {110, 61, false}, {110, 55, true},  {116, 56, true}, {96, 60, true},  {120, 46, true},
  };
  for (const auto& p : probes) EXPECT_EQ(s.CheckHit(p.x, p.y), p.hit) << p.x << ", " << p.y;
  s.SetCoords(310, 50);  // the hit test uses the position as set, not the drawing limit
  EXPECT_TRUE(s.CheckHit(328, 50));
  EXPECT_FALSE(s.CheckHit(300, 50));
}

TEST_F(SpriteTest, CopiesAndAssignmentsOwnTheirPixels) {
  CSprite target = Make(20, 20);  // transparent value 0
  Bytes want_frame;
  {
    // Pixels 41, 42 and 43, of which 42 is transparent: a copy or an assignment that lost
    // the transparent value would draw it.
    CSprite source = Make(10, 10, 2);
    Convert(source);
    source.SetCoords(5, 6);
    source.LastMoveFrame = 1234;
    want_frame = Frame(source);
    ASSERT_EQ(std::count(want_frame.begin(), want_frame.end(), 42), 0);
    ASSERT_GT(std::count(want_frame.begin(), want_frame.end(), 41), 0);
    CSprite copy(source);
    EXPECT_EQ(Frame(copy), want_frame);
    target = copy;
  }  // both gone: the target keeps its own pixels
  EXPECT_EQ(target.GetImageWidth(), 10u);
  EXPECT_EQ(target.GetImageHeight(), 10u);
  EXPECT_EQ(target.cX, 5);
  EXPECT_EQ(target.cY, 6);
  EXPECT_EQ(target.LastMoveFrame, 1234u);
  EXPECT_EQ(Frame(target), want_frame);

  CSprite& alias = target;
  target = alias;  // itself: unchanged
  EXPECT_EQ(Frame(target), want_frame);
}

TEST_F(SpriteTest, RemovingAMeteorLeavesTheOthersIntact) {
  const CSprite tmpl = Make(7, 5);
  std::vector<CSprite> meteors;
  for (int i = 0; i < 3; ++i) {
    CSprite m(tmpl);
    m.SetCoords(40 * i, 10 * i);
    m.LastMoveFrame = 100u + i;
    meteors.push_back(m);  // the array grows by copying
  }
  meteors.erase(meteors.begin());
  ASSERT_EQ(meteors.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(meteors[k].cX, 40 * (k + 1));
    EXPECT_EQ(meteors[k].cY, 10 * (k + 1));
    EXPECT_EQ(meteors[k].LastMoveFrame, 101u + k);
    EXPECT_EQ(Drawn(meteors[k]), (Box{40 * (k + 1), 10 * (k + 1), 40 * (k + 1) + 6, 10 * (k + 1) + 4}));
  }
}

TEST_F(SpriteTest, LargestAndSmallestSizesLoadAndDraw) {
  CSprite big = Make(320, 200);
  big.SetCoords(5, 5);
  EXPECT_EQ(Drawn(big), (Box{0, 0, 319, 199}));
  CSprite one = Make(1, 1);
  one.SetCoords(319, 199);
  EXPECT_EQ(Drawn(one), (Box{319, 199, 319, 199}));
}

}  // namespace
