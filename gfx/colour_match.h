// Matching a picture's colours to the system palette, for the background and the sprites.
//
// Who calls: CGIFImage and CSprite, in ColourDistance and ConvertGifPaletteToSystem (once,
// before the game starts). Pure arithmetic: nothing here allocates, waits or touches a port.
#pragma once

#include <cstdint>

#include "gfx/gfx_types.h"

// The weighted ("redmean") distance of two colours in DAC units, from 32-bit integer
// arithmetic; below 189 for any two colours.
double ColourDistanceOf(RGB e1, RGB e2);

// For each of the 256 entries of table, the index of the nearest colour of system (the
// lowest index on a tie).
void NearestColours(const T_PALENTRY* table, const T_PALENTRY* system, std::uint8_t nearest[256]);
