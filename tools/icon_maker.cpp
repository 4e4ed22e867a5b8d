/*
 * Finds each icon pixel's colour and alpha by mapping an 8x8 grid of sample points back onto the
 * sprite and taking the nearest sprite pixel at or before each, skipping the background index.
 */
#include "tools/icon_maker.h"

#include <algorithm>

namespace maker {

std::vector<std::uint8_t> MakeIcon(const Picture& sprite, const Palette& palette, int size) {
  constexpr int kSamples = 8;  // per axis, per pixel
  const int margin = size / 16;
  // The ship's box on the icon, in 1/kSamples pixels: the width less the margins, the height
  // in the sprite's proportion, centred.
  const int box_w = (size - 2 * margin) * kSamples;
  const int box_h = box_w * sprite.height / sprite.width;
  const int x0 = margin * kSamples;
  // For size 16 and a 32x16 sprite, margin is 1, box_w 112, box_h 56 and y0 36, which leaves 36
  // samples above and below.
  const int y0 = (size * kSamples - box_h) / 2;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int px = x * kSamples + sx - x0, py = y * kSamples + sy - y0;
          if (px < 0 || py < 0 || px >= box_w || py >= box_h) continue;
          const int u = px * sprite.width / box_w, v = py * sprite.height / box_h;
          const std::uint8_t index = sprite.pixels[static_cast<std::size_t>(v) * sprite.width + u];
          if (index == sprite.background) continue;
          r += palette[index].r;
          g += palette[index].g;
          b += palette[index].b;
          ++covered;
        }
      }
      if (covered == 0) continue;
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Dividing by covered, not by 64, keeps edge pixels at the sprite's full colour; only alpha
      // carries the coverage, so 32 covered samples give 127.
      p[0] = static_cast<std::uint8_t>(r / covered);
      p[1] = static_cast<std::uint8_t>(g / covered);
      p[2] = static_cast<std::uint8_t>(b / covered);
      p[3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
    }
  }
  return rgba;
}

}  // namespace maker
