// Composing a frame with a full field (three rows of three meteors and a bullet per 200 ticks in
// flight) and copying it to video memory. The sprites have the largest sizes the playfield
// takes: a 40x30 ship and 45x20 meteors.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "game/screen.h"
#include "gfx/palettes.h"
#include "machine/machine.h"
#include "tests/game/fixtures.h"

namespace {

// Both benchmarks construct one of these before their timed loop, so writing the files, decoding
// them and matching palettes stay out of the measurement. Members are destroyed in reverse order:
// the screen goes first, while the machine is still bound, and the folder last.
struct Field {
  TempDir dir;
  machine::Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  machine::Machine::Bind bind{m};
  std::unique_ptr<CScreen> screen;

  Field() {
    // The files below are written and loaded by bare name, so the working directory must change
    // first. It stays changed for the whole process.
    if (chdir(dir.path().c_str()) != 0) std::abort();
    std::vector<Rgb8> colours(256);
    std::vector<std::uint8_t> pal;
    for (int i = 0; i < 256; ++i) {
      // The blue value wraps at 256: entry 37 gives 259, stored as 3.
      colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                              static_cast<std::uint8_t>(i * 7)};
      pal.insert(pal.end(), {colours[static_cast<std::size_t>(i)].r, colours[static_cast<std::size_t>(i)].g,
                             colours[static_cast<std::size_t>(i)].b});
    }
    WriteBytes("vexalune.pal", pal);
    std::vector<std::uint8_t> bg(64000), ship(40 * 30), meteor(45 * 20);
    // 251 does not divide the 320-pixel width, so rows differ: row 1 starts at 320 % 251 = 69.
    for (std::size_t i = 0; i < bg.size(); ++i) bg[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < ship.size(); ++i) ship[i] = static_cast<std::uint8_t>(i % 3 ? 60 : 0);
    for (std::size_t i = 0; i < meteor.size(); ++i) meteor[i] = static_cast<std::uint8_t>(i % 5 ? 70 : 0);
    WriteGif("stars.gif", 320, 200, bg, colours, 0);
    WriteGif("ship.gif", 40, 30, ship, colours, 0);
    WriteGif("meteor.gif", 45, 20, meteor, colours, 0);
    WriteBytes("standard.fnt", std::vector<std::uint8_t>(4096, 0x5A));
    screen = std::make_unique<CScreen>();
    CUniversalPalette palette;
    palette.LoadFromFile("vexalune.pal");
    T_PALETA system;
    palette.GetPalette(system);
    screen->Background.LoadGIFFromFile("stars.gif");
    screen->Ship.LoadSpriteFromFile("ship.gif");
    screen->Ship.SetCoords(140, 170);
    screen->MeteorTemplate.LoadSpriteFromFile("meteor.gif");
    // Conversion comes before the copying below, so one pass over the template serves all nine
    // meteors.
    screen->Background.ConvertGifPaletteToSystem(system);
    screen->Ship.ConvertGifPaletteToSystem(system);
    screen->MeteorTemplate.ConvertGifPaletteToSystem(system);
    // The last meteor lands at 220,112 and ends at row 131, clear of the ship at 170.
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) {
        screen->MeteorTemplate.SetCoords(c * 110, row * 56);
        screen->Meteors.push_back(screen->MeteorTemplate);
      }
    // Bullets climb rightwards from 18,165 to 268,30.
    for (int b = 0; b < 6; ++b) screen->Bullets.push_back(CBullet(18 + b * 50, 165 - b * 27, 0));
    screen->GameOver = true;  // the text too
  }
};

void BM_UpdateFrame(benchmark::State& state) {
  Field f;
  for (auto _ : state) {
    f.screen->UpdateFrame();
    // Byte 32000 starts row 100 of the 320-wide buffer.
    benchmark::DoNotOptimize(f.screen->ScreenBuffer[32000]);
  }
}
BENCHMARK(BM_UpdateFrame);

void BM_FlipPage(benchmark::State& state) {
  Field f;
  for (auto _ : state) {
    // No UpdateFrame runs here, so composing is not timed.
    f.screen->FlipPage();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FlipPage);

}  // namespace

BENCHMARK_MAIN();
