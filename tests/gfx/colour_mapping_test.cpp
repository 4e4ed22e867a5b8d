// Mapping a picture's colours onto the system palette: the distance, the nearest index with
// ties to the lowest, and the sprites' transparent value.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/giflib.h"
#include "gfx/sprite.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::GifLayout;
using gfx_test::MachineTest;
using gfx_test::ScratchDir;

TEST(ColourDistance, FollowsTheWeightedFormula) {
  const struct {
    RGB a, b;
    double want;
  } cases[] = {
      {{10, 20, 30}, {12, 18, 33}, std::sqrt(50.0)},
      {{10, 20, 30}, {10, 20, 30}, 0.0},
      {{10, 20, 30}, {11, 20, 30}, std::sqrt(2.0)},  // red alone
      {{10, 20, 30}, {10, 20, 31}, std::sqrt(2.0)},  // blue alone
      {{10, 20, 30}, {10, 21, 30}, 2.0},             // green alone
      {{0, 0, 0}, {63, 63, 63}, std::sqrt(((543 * 3969) >> 8) + 4 * 3969 + ((736 * 3969) >> 8))},
  };
  CGIFImage image;
  CSprite sprite;
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(image.ColourDistance(c.a, c.b), c.want);
    EXPECT_DOUBLE_EQ(image.ColourDistance(c.b, c.a), c.want);
    EXPECT_DOUBLE_EQ(sprite.ColourDistance(c.a, c.b), c.want);
  }
  EXPECT_LT(image.ColourDistance({0, 0, 0}, {63, 63, 63}), 189.0);
}

// A DAC value as the 8-bit intensity a file would hold for it.
std::uint8_t Eight(int dac) { return static_cast<std::uint8_t>((dac * 255 + 31) / 63); }

Bytes FileTable(std::initializer_list<RGB> dac_colours) {
  Bytes t;
  for (const RGB& c : dac_colours) {
    t.push_back(Eight(c.r));
    t.push_back(Eight(c.g));
    t.push_back(Eight(c.b));
  }
  return t;
}

void Fill(T_PALETA pal, T_PALENTRY colour) {
  for (int i = 0; i < 256; ++i) pal[i] = colour;
}

class ColourMappingTest : public MachineTest {
 protected:
  // A 4x1 sprite with pixels 0, 1, 2, 3 of the given file colours (DAC units), converted onto
  // pal and drawn over a frame of 0xEE: what the four pixels became.
  Bytes Convert(std::initializer_list<RGB> file_colours, T_PALETA pal, std::uint8_t background) {
    GifLayout layout;
    layout.width = 4;
    layout.table = FileTable(file_colours);
    layout.background = background;
    CSprite s;
    s.LoadSpriteFromFile(dir_.Write("m.gif", gfx_test::MakeGif(layout, gfx_test::RootCodes(2, {0, 1, 2, 3}))).c_str());
    s.ConvertGifPaletteToSystem(pal);
    Bytes frame(64000, 0xEE);
    s.SetCoords(0, 0);
    s.DrawSpriteToBuffer(frame.data());
    return Bytes(frame.begin(), frame.begin() + 4);
  }
  ScratchDir dir_;
};

TEST_F(ColourMappingTest, NearestColourWinsAndTiesGoToTheLowestIndex) {
  T_PALETA pal;
  Fill(pal, {63, 0, 63});
  pal[9] = {10, 20, 30};
  pal[12] = {10, 20, 30};   // the same colour again: the lower index wins
  pal[40] = {10, 20, 31};   // blue off by one: distance sqrt(2) from (10, 20, 30)
  pal[30] = {11, 20, 30};   // red off by one: the same distance, higher index
  pal[50] = {40, 40, 40};
  pal[3] = {0, 0, 0};
  // The background index lies past the file's table, whose missing entries are black: it
  // maps to 3, which no pixel uses.
  const Bytes got = Convert({{10, 20, 30}, {11, 20, 31}, {41, 41, 40}, {62, 1, 63}}, pal, 200);
  // (11, 20, 31): 30 and 40 are both sqrt(2) away, and 9 is further; 30 is the lower.
  // (62, 1, 63) is nearest the fill colour, first found at index 0.
  EXPECT_EQ(got, (Bytes{9, 30, 50, 0}));
}

TEST_F(ColourMappingTest, TransparentValueIsTheBackgroundColoursMatch) {
  T_PALETA pal;
  Fill(pal, {0, 63, 0});
  pal[0] = {0, 0, 0};
  pal[7] = {30, 30, 30};
  pal[8] = {50, 10, 10};
  // Colour 1 is the background and maps to 7; colour 3 is near it too, so it vanishes as well.
  GifLayout layout;
  layout.width = 4;
  layout.table = FileTable({{50, 10, 10}, {30, 30, 30}, {0, 0, 0}, {31, 30, 30}});
  layout.background = 1;
  CSprite s;
  s.LoadSpriteFromFile(dir_.Write("t.gif", gfx_test::MakeGif(layout, gfx_test::RootCodes(2, {0, 1, 2, 3}))).c_str());
  s.ConvertGifPaletteToSystem(pal);
  Bytes frame(64000, 0xEE);
  s.SetCoords(0, 0);
  s.DrawSpriteToBuffer(frame.data());
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{8, 0xEE, 0, 0xEE}));
}

TEST_F(ColourMappingTest, BackgroundIsRemappedThroughItsOwnTable) {
  gfx_test::Picture p = gfx_test::MakePicture(320, 200, 4, false, 21);
  const Bytes file = gfx_test::EncodeWithGiflib(p);
  const Bytes table = gfx_test::FixtureColourTable(4);
  // System palette: the file's four colours in DAC units, at 200 + i, behind a grey ramp.
  T_PALETA pal;
  for (int i = 0; i < 256; ++i) pal[i] = {static_cast<std::uint8_t>(i % 64), 0, 0};
  for (int i = 0; i < 4; ++i) {
    pal[200 + i] = {static_cast<std::uint8_t>((table[3 * i] * 63 + 127) / 255),
                    static_cast<std::uint8_t>((table[3 * i + 1] * 63 + 127) / 255),
                    static_cast<std::uint8_t>((table[3 * i + 2] * 63 + 127) / 255)};
  }
  CGIFImage image;
  image.LoadGIFFromFile(dir_.Write("b.gif", file).c_str());
  image.ConvertGifPaletteToSystem(pal);
  Bytes frame(64000, 0);
  image.BlitImageToBuffer(frame.data());
  for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], 200 + p.pixels[i]) << "pixel " << i;
}

}  // namespace
