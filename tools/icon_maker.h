// The desktop's icons: the player's ship (picture_maker.h) through the palette, centred on a
// transparent square of any size, its shape kept. Resampled by averaging 8x8 samples a pixel
// in integers, colour weighted by coverage, so small icons stay solid and large ones smooth.
//
// Who calls: make_icons, once a size; pure and deterministic.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gif_writer.h"
#include "tools/palette_maker.h"

namespace maker {

// size x size pixels, 4 bytes each (R, G, B, A), rows from the top. The sprite's key colour
// is transparent. The ship fills the width less a margin of size / 16 each side.
std::vector<std::uint8_t> MakeIcon(const Picture& sprite, const Palette& palette, int size);

}  // namespace maker
