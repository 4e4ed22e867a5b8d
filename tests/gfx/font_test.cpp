// The bitmap font: loading and where each glyph bit lands.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/font.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::ScratchDir;

TEST(Font, LoadsTheFirst4096Bytes) {
  ScratchDir dir;
  const struct {
    std::size_t size;
    bool ok;
  } cases[] = {{4096, true}, {4097, true}, {9000, true}, {4095, false}, {0, false}};
  for (const auto& c : cases) {
    CFont font;
    EXPECT_EQ(font.LoadFont(dir.Write("f.fnt", Bytes(c.size, 0xFF)).c_str()), c.ok) << c.size;
  }
  CFont font;
  EXPECT_FALSE(font.LoadFont(dir.Path("missing.fnt").c_str()));
}

class FontTest : public ::testing::Test {
 protected:
  // A font whose glyph c has row byte `rows[c][i]` in row i (unset glyphs blank).
  void Load(const std::vector<std::pair<int, Bytes>>& glyphs) {
    Bytes file(4096, 0);
    for (const auto& [c, rows] : glyphs)
      for (std::size_t i = 0; i < rows.size(); ++i) file[16 * c + i] = rows[i];
    ASSERT_TRUE(font_.LoadFont(dir_.Write("f.fnt", file).c_str()));
  }
  // The columns of row y set to colour in the frame.
  std::vector<int> Columns(const Bytes& frame, int y, std::uint8_t colour) {
    std::vector<int> xs;
    for (int x = 0; x < 320; ++x)
      if (frame[y * 320 + x] == colour) xs.push_back(x);
    return xs;
  }
  CFont font_;
  ScratchDir dir_;
};

TEST_F(FontTest, BitSevenIsLeftmostOneColumnIn) {
  Load({{'A', {128, 1, 255, 0x81}}, {200, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}}, {10, {0x40}}});
  Bytes frame(64000, 3);
  font_.PrintString(frame.data(), 75, 0, "A\xC8\nA", 50);
  using V = std::vector<int>;
  // Cell a starts at column 75 + 8a + 1.
  EXPECT_EQ(Columns(frame, 0, 50), (V{76, 93, 100}));  // 'A' row 0 (128); glyph 10 row 0 (64)
  EXPECT_EQ(Columns(frame, 1, 50), (V{83, 107}));      // row byte 1: the cell's eighth column
  EXPECT_EQ(Columns(frame, 2, 50), (V{76, 77, 78, 79, 80, 81, 82, 83, 100, 101, 102, 103, 104, 105, 106, 107}));
  EXPECT_EQ(Columns(frame, 3, 50), (V{76, 83, 100, 107}));
  EXPECT_EQ(Columns(frame, 15, 50), (V{87}));  // code 200 draws glyph 200: 0x10 is the fourth
  // Nothing else changed.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 3), 64000 - 3 - 2 - 16 - 4 - 1);
}

TEST_F(FontTest, BlankFontAndEmptyTextDrawNothing) {
  Bytes frame(64000, 3);
  CFont blank;
  blank.PrintString(frame.data(), 100, 100, "Game over", 50);
  Load({{'x', Bytes(16, 0xFF)}});
  font_.PrintString(frame.data(), 100, 100, "", 50);
  EXPECT_EQ(frame, Bytes(64000, 3));
}

TEST_F(FontTest, PixelsOffTheFrameAreLeftOut) {
  Load({{'#', Bytes(16, 0xFF)}});
  Bytes frame(64000 + 640, 3);  // room to see a stray write past the frame
  font_.PrintString(frame.data(), 316, 190, "##", 50);
  font_.PrintString(frame.data(), -5, -10, "#", 50);
  EXPECT_EQ(Columns(frame, 199, 50), (std::vector<int>{317, 318, 319}));
  EXPECT_EQ(Columns(frame, 5, 50), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(std::count(frame.begin() + 64000, frame.end(), 3), 640);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 50), 10 * 3 + 6 * 4);
}

}  // namespace
