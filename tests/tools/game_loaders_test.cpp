// The game's own loaders read the data files the build made, and the pictures come out as
// drawn: every colour exact, the sprites' key colour left out, the score line inside its band.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "gfx/font.h"
#include "gfx/giflib.h"
#include "gfx/palettes.h"
#include "gfx/sprite.h"
#include "machine/machine.h"
#include "tests/tools/data_files.h"

namespace {

using data_test::Bytes;

class GameLoaders : public ::testing::Test {
 protected:
  void SetUp() override {
    palette_.LoadFromFile(data_test::RunPath("vexalune.pal").c_str());
    palette_.GetPalette(system_);
  }
  // The picture's own pixels (file indices), decoded by the game's reader before mapping.
  static Bytes PixelsOf(CSprite& s, int w, int h) {
    Bytes frame(64000, 0xEE);
    s.SetCoords(0, 0);
    s.DrawSpriteToBuffer(frame.data());
    Bytes out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(frame[static_cast<std::size_t>(y * 320 + x)]);
    return out;
  }
  machine::Machine machine_{{machine::ClockMode::kFast, 0}};
  machine::Machine::Bind bind_{machine_};
  CUniversalPalette palette_;
  T_PALETA system_{};
};

TEST_F(GameLoaders, PaletteArrivesInDacUnits) {
  const Bytes pal = data_test::ReadRunFile("vexalune.pal");
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(system_[i].Red, data_test::To6(pal[static_cast<std::size_t>(i) * 3]));
    EXPECT_EQ(system_[i].Blue, data_test::To6(pal[static_cast<std::size_t>(i) * 3 + 2]));
  }
}

TEST_F(GameLoaders, BackgroundShowsExactlyItsOwnColours) {
  CGIFImage stars;
  stars.LoadGIFFromFile(data_test::RunPath("stars.gif").c_str());
  ASSERT_EQ(stars.GetImageWidth(), 320u);
  ASSERT_EQ(stars.GetImageHeight(), 200u);
  Bytes raw(64000);
  stars.BlitImageToBuffer(raw.data());
  stars.ConvertGifPaletteToSystem(system_);
  Bytes shown(64000);
  stars.BlitImageToBuffer(shown.data());
  // The file's table is the palette, so mapping changes nothing.
  EXPECT_EQ(raw, shown);
  EXPECT_GT(std::set<std::uint8_t>(shown.begin(), shown.end()).size(), 40u) << "a picture, not a fill";
}

TEST_F(GameLoaders, SpritesDrawTheirPixelsAndLeaveTheKeyOut) {
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"ship.gif", 40, 30}, {"meteor.gif", 40, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSprite s;
    s.LoadSpriteFromFile(data_test::RunPath(c.name).c_str());
    ASSERT_EQ(s.GetImageWidth(), static_cast<unsigned>(c.width));
    ASSERT_EQ(s.GetImageHeight(), static_cast<unsigned>(c.height));
    s.ConvertGifPaletteToSystem(system_);
    const Bytes drawn = PixelsOf(s, c.width, c.height);
    // Where the file has the key colour the frame is untouched; everywhere else it has the
    // file's own index (the table is the palette, so indices carry over unchanged).
    const Bytes file = data_test::ReadRunFile(c.name);
    const int key = file[11];
    CSprite copy;
    copy.LoadSpriteFromFile(data_test::RunPath(c.name).c_str());
    // Before mapping the transparent value is 0 (index 0, black, appears in no sprite), so
    // drawing shows the raw file indices.
    const Bytes raw = PixelsOf(copy, c.width, c.height);
    int visible = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == key) {
        EXPECT_EQ(drawn[i], 0xEE) << "pixel " << i << " should be transparent";
      } else {
        EXPECT_EQ(drawn[i], raw[i]) << "pixel " << i;
        ++visible;
      }
    }
    EXPECT_GT(visible, c.width * c.height / 3);
  }
}

TEST_F(GameLoaders, ScoreLineStaysInItsBand) {
  CFont font;
  ASSERT_TRUE(font.LoadFont(data_test::RunPath("standard.fnt").c_str()));
  Bytes frame(64000, 0);
  font.PrintString(frame.data(), 75, 0, "Score: 8888 Speed:4", 50);
  int lit = 0;
  for (int i = 0; i < 64000; ++i) {
    if (!frame[static_cast<std::size_t>(i)]) continue;
    ++lit;
    const int x = i % 320, y = i / 320;
    EXPECT_TRUE(y < 16 && x >= 76 && x <= 227) << x << "," << y;
  }
  EXPECT_GT(lit, 200);
}

}  // namespace
