// The background loader on arbitrary files, then the colour mapping and the copy of what it
// decoded.
#include <cstring>

#include "fuzz/gfx/fuzz_input.h"
#include "gfx/giflib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_gfx::WriteInput(data, size);
  static std::uint8_t frame[64000];
  fuzz_gfx::RunLoad([&] {
    CGIFImage image;
    image.LoadGIFFromFile(path);
    T_PALETA pal;
    for (int i = 0; i < 256; ++i) pal[i] = {static_cast<std::uint8_t>(i & 63),
                                            static_cast<std::uint8_t>((i >> 2) & 63),
                                            static_cast<std::uint8_t>((i * 7) & 63)};
    image.ConvertGifPaletteToSystem(pal);
    image.BlitImageToBuffer(frame);
  });
  return 0;
}
