// The three pictures, painted in code: the starfield behind everything, the player's ship and
// the meteor. All are in palette indices (palette_maker.h); the sprites' unused pixels hold
// the magenta key pal::kKey, which is also their header's background (transparent) index.
//
// Who calls: make_data, once each; pure and deterministic.
#pragma once

#include "tools/gif_writer.h"

namespace maker {

// 320x200. The band under the score line (rows 0-15, columns 76-227) is kept dark and empty.
Picture MakeStars();

// 40x30, drawn at y 170 and x 0..280; its nose sits over columns 18-21, where shots leave.
Picture MakeShip();

// 40x20, falling in columns 55 apart.
Picture MakeMeteor();

}  // namespace maker
