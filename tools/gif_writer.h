// A GIF87a writer shaped for the game's reader: header, a 256-entry global colour table, the
// image descriptor straight after it (no extension block: the reader takes the ten bytes after
// the table as the descriptor), no local table, not interlaced, minimum code size 8, LZW data
// in 255-byte sub-blocks, the zero block and the trailer.
//
// Who calls: make_data, once per picture; pure (pixels in, bytes out).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/palette_maker.h"

namespace maker {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // palette indices, width per row, rows from the top
  std::uint8_t background = 0;       // header's background index: the sprites' transparent one
};

std::vector<std::uint8_t> EncodeGif(const Picture& picture, const Palette& palette);

}  // namespace maker
