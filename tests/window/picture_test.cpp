// The DAC's 6-bit colours as the window shows them.
#include "host/window/picture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace host::window {
namespace {

constexpr int kPitchWords = 330;  // a texture row wider than the picture, as SDL may give

struct Expand : ::testing::Test {
  machine::ScanOut frame;
  std::vector<std::uint32_t> out = std::vector<std::uint32_t>(kPitchWords * 200, 0x12345678u);

  std::uint32_t at(int x, int y) const { return out[y * kPitchWords + x]; }
  void Run() { ExpandFrame(frame, out.data(), kPitchWords * 4); }
};

TEST_F(Expand, WidensEachDacEntryAndMapsEveryPixel) {
  frame.mode = 0x13;
  const std::uint8_t entries[][3] = {{63, 0, 1}, {32, 31, 62}, {0x7F, 0xC0, 0x40}};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) frame.dac[(10 + i) * 3 + c] = entries[i][c];
  frame.pixels[0] = 10;                 // top left
  frame.pixels[319] = 11;               // end of the first row
  frame.pixels[199 * 320 + 319] = 12;   // bottom right
  Run();
  // Words are 0xAABBGGRR.
  EXPECT_EQ(at(0, 0), 0xFF0400FFu);     // 63 -> 255, 1 -> 4
  EXPECT_EQ(at(319, 0), 0xFFFB7D82u);   // 32 -> 130, 31 -> 125, 62 -> 251
  // Only the DAC's six bits count, as on the card: 0x7F is 63, 0xC0 is 0, 0x40 is 0.
  EXPECT_EQ(at(319, 199), 0xFF0000FFu);
  EXPECT_EQ(at(1, 0), 0xFF000000u);     // index 0, all-zero DAC entry: opaque black
  EXPECT_EQ(at(320, 0), 0x12345678u);   // the row's padding is left alone
}

TEST_F(Expand, TextModeIsBlackWhateverMemoryHolds) {
  frame.mode = 3;
  frame.pixels.fill(10);
  frame.dac.fill(63);
  Run();
  EXPECT_EQ(at(0, 0), 0xFF000000u);
  EXPECT_EQ(at(319, 199), 0xFF000000u);
  EXPECT_EQ(at(325, 199), 0x12345678u);
}

}  // namespace
}  // namespace host::window

namespace host::window {
namespace {

// The whole picture path on SDL's software renderer, which needs no display.
struct OnSoftwareRenderer : ::testing::Test {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 1000, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  machine::ScanOut frame;

  OnSoftwareRenderer() {
    frame.mode = 0x13;
    frame.pixels.fill(1);
    frame.dac[3] = 63;  // entry 1: bright red
  }
  ~OnSoftwareRenderer() override {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  std::uint32_t at(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
  }
};

TEST_F(OnSoftwareRenderer, DrawsOnlyWhatChangedLetterboxed) {
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  Picture picture(renderer, Aspect::kFourThree, Filter::kSharp);
  ASSERT_TRUE(picture.ok());
  EXPECT_TRUE(picture.SetFrame(frame));
  picture.Present();
  // 1280x960 of picture in a 1280x1000 window: 20 black lines above and below.
  EXPECT_EQ(at(640, 500) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(at(640, 10) & 0xFFFFFFu, 0u);
  EXPECT_EQ(at(640, 990) & 0xFFFFFFu, 0u);

  EXPECT_FALSE(picture.SetFrame(frame));  // the same again: nothing to draw
  frame.dac[3] = 0;
  frame.dac[4] = 63;  // the same pixels through another DAC do change
  EXPECT_TRUE(picture.SetFrame(frame));
  picture.Present();
  EXPECT_EQ(at(640, 500) & 0xFFFFFFu, 0x00FF00u);

  frame.mode = 3;
  EXPECT_TRUE(picture.SetFrame(frame));
  frame.pixels.fill(7);  // text mode shows black whatever memory holds
  EXPECT_FALSE(picture.SetFrame(frame));
  picture.Present();
  EXPECT_EQ(at(640, 500) & 0xFFFFFFu, 0u);
}

}  // namespace
}  // namespace host::window

namespace host::window {
namespace {

// A frame that changed in a few rows is drawn into the texture row by row; the picture must
// come out exactly as if the whole frame had been drawn afresh.
struct Surface {
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  Surface(int w, int h)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer(SDL_CreateSoftwareRenderer(surface)) {}
  ~Surface() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  std::vector<std::uint8_t> Pixels() const {
    const auto* p = static_cast<const std::uint8_t*>(surface->pixels);
    return {p, p + static_cast<std::size_t>(surface->pitch) * surface->h};
  }
};

TEST(IncrementalPicture, LooksExactlyLikeAFullRedrawAfterEveryChange) {
  machine::ScanOut frame;
  frame.mode = 0x13;
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (auto& p : frame.pixels) p = static_cast<std::uint8_t>(next());
  for (auto& c : frame.dac) c = static_cast<std::uint8_t>(next() & 63);
  const auto poke = [&](int x, int y) {
    frame.pixels[y * 320 + x] = static_cast<std::uint8_t>(frame.pixels[y * 320 + x] + 1);
  };
  const auto band = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 100; x < 145; ++x) poke(x, y);
  };
  // Each step changes the frame; some change it twice before a single present.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool present_between = true;
  };
  const std::vector<Step> steps = {
      {"first game row", [&] { poke(0, 0); }},
      {"last game row", [&] { poke(319, 199); }},
      {"rows just apart", [&] { poke(5, 50), poke(5, 52), poke(5, 55); }},
      {"rows far apart", [&] { poke(7, 10), poke(8, 90), poke(9, 180); }},
      {"a falling meteor", [&] { band(60, 80); }},
      {"ship and score", [&] { band(170, 200), band(0, 8); }},
      {"two frames, one present", [&] { poke(1, 30); }, false},
      {"... the second", [&] { poke(2, 120); }},
      {"a new DAC", [&] { frame.dac[frame.pixels[0] * 3] ^= 1; }},
      {"rows after it", [&] { band(100, 101), poke(3, 140); }},
      {"text mode", [&] { frame.mode = 3; }},
      {"back in mode 13h", [&] { frame.mode = 0x13; }},
      {"and a row", [&] { poke(4, 199); }},
  };
  struct Case {
    int w, h;
    Filter filter;
  };
  for (const Case c : {Case{1280, 960, Filter::kSharp}, Case{1440, 1080, Filter::kSharp},
                       Case{1000, 700, Filter::kSharp}, Case{1280, 960, Filter::kNearest},
                       Case{960, 720, Filter::kInteger}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " filter "
                                    << static_cast<int>(c.filter));
    const machine::ScanOut start = frame;
    Surface kept(c.w, c.h), fresh(c.w, c.h);
    ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
    ASSERT_NE(fresh.renderer, nullptr) << SDL_GetError();
    Picture picture(kept.renderer, Aspect::kFourThree, c.filter);
    ASSERT_TRUE(picture.ok());
    picture.SetFrame(frame);
    picture.Present();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change();
      EXPECT_TRUE(picture.SetFrame(frame));
      if (!step.present_between) continue;
      picture.Present();
      Picture whole(fresh.renderer, Aspect::kFourThree, c.filter);
      ASSERT_TRUE(whole.ok());
      whole.SetFrame(frame);
      whole.Present();
      ASSERT_TRUE(kept.Pixels() == fresh.Pixels());
    }
    frame = start;
  }
}

}  // namespace
}  // namespace host::window
