// The 8x16 console font (standard.fnt): 256 glyphs of 16 row bytes in code page 437 order,
// the most significant bit the leftmost pixel. Drawn here: every printable ASCII glyph by
// hand, the box-drawing and block characters and the accented letters built from parts.
//
// Who calls: make_data; pure.
#pragma once

#include <array>
#include <cstdint>

namespace maker {

using FontFile = std::array<std::uint8_t, 4096>;

FontFile MakeFont();

}  // namespace maker
