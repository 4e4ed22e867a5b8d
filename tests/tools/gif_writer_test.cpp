// The maker's GIF writer against two readers: giflib and the game's own sprite decoder (the
// stricter one: it refuses a full 12-bit table reached through a code naming the entry being
// made). The pictures are chosen for the LZW edges: one pixel, noise that fills the table
// and forces Clear codes, and long runs that make the code-equals-next-entry case common.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "gfx/sprite.h"
#include "machine/machine.h"
#include "tools/fixed_math.h"
#include "tools/gif_writer.h"
#include "tools/palette_maker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* name;
  int width, height;
  int kind;  // 0 noise, 1 runs, 2 one colour
};

maker::Picture Make(const Case& c) {
  maker::Picture p{c.width, c.height, {}, 255};
  maker::Rng rng(12345);
  std::uint8_t run_value = 0;
  for (int i = 0; i < c.width * c.height; ++i) {
    if (c.kind == 0) p.pixels.push_back(static_cast<std::uint8_t>(rng.Below(255)));
    if (c.kind == 1) {
      if (rng.Below(40) == 0) run_value = static_cast<std::uint8_t>(rng.Below(4));
      p.pixels.push_back(run_value);
    }
    if (c.kind == 2) p.pixels.push_back(7);
  }
  return p;
}

Bytes GiflibDecode(const std::string& path, int* w, int* h) {
  int error = 0;
  GifFileType* f = DGifOpenFileName(path.c_str(), &error);
  if (!f) return {};
  Bytes out;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    *w = f->SavedImages[0].ImageDesc.Width;
    *h = f->SavedImages[0].ImageDesc.Height;
    out.assign(f->SavedImages[0].RasterBits, f->SavedImages[0].RasterBits + *w * *h);
  }
  DGifCloseFile(f, &error);
  return out;
}

TEST(GifWriter, BothReadersGetBackEveryPixel) {
  machine::Machine machine{{machine::ClockMode::kFast, 0}};
  machine::Machine::Bind bind{machine};
  const maker::Palette palette = maker::MakePalette();
  T_PALETA system{};
  for (int i = 0; i < 256; ++i)
    system[i] = {maker::To6(palette[static_cast<std::size_t>(i)].r), maker::To6(palette[static_cast<std::size_t>(i)].g),
                 maker::To6(palette[static_cast<std::size_t>(i)].b)};
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vexalune-gif-" + std::to_string(getpid()) + ".gif");
  const Case cases[] = {
      {"one pixel", 1, 1, 2},
      {"noise fills the table again and again", 320, 200, 0},
      {"long runs of four colours", 320, 200, 1},
      {"a flat sprite", 40, 30, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const maker::Picture picture = Make(c);
    const Bytes gif = maker::EncodeGif(picture, palette);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()),
                                                 static_cast<std::streamsize>(gif.size()));
    int w = 0, h = 0;
    EXPECT_EQ(GiflibDecode(file.string(), &w, &h), picture.pixels);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // The game's reader: background 255 is in no picture here, so every pixel is drawn.
    CSprite sprite;
    sprite.LoadSpriteFromFile(file.string().c_str());
    sprite.ConvertGifPaletteToSystem(system);
    sprite.SetCoords(0, 0);
    Bytes frame(64000, 0xEE);
    sprite.DrawSpriteToBuffer(frame.data());
    Bytes drawn;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) drawn.push_back(frame[static_cast<std::size_t>(y * 320 + x)]);
    EXPECT_EQ(drawn, picture.pixels);
  }
  std::filesystem::remove(file);
}

}  // namespace
