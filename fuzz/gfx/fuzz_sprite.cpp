// The sprite loader on arbitrary files, then the colour mapping, drawing at edge positions,
// copying and assignment of what it decoded.
#include "fuzz/gfx/fuzz_input.h"
#include "gfx/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_gfx::WriteInput(data, size);
  static std::uint8_t frame[64000];
  fuzz_gfx::RunLoad([&] {
    CSprite sprite;
    sprite.LoadSpriteFromFile(path);
    T_PALETA pal{};
    for (int i = 0; i < 256; ++i) pal[i].Green = static_cast<std::uint8_t>(i & 63);
    sprite.ConvertGifPaletteToSystem(pal);
    const int positions[][2] = {{0, 0}, {319, 199}, {-1, -1}, {100, 50}};
    for (const auto& p : positions) {
      sprite.SetCoords(p[0], p[1]);
      sprite.DrawSpriteToBuffer(frame);
    }
    CSprite copy(sprite);
    CSprite other;
    other = copy;
    other.DrawSpriteToBuffer(frame);
  });
  return 0;
}
