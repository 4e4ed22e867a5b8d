// The game's one palette (vexalune.pal) and the index ranges the pictures are painted in.
//
// Every picture's colour table is this palette itself, so each pixel maps onto the system
// palette exactly. That needs all 256 entries to be distinct in 6-bit DAC units (the game
// compares colours on the DAC scale, and of equal colours the lowest index wins), which
// MakePalette guarantees.
//
// Who calls: make_data (to write the file and to colour the GIFs), the picture makers (for
// the ranges), the tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace maker {

struct Colour {
  std::uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};
using Palette = std::array<Colour, 256>;

// A ramp is `count` entries from dark to bright starting at `first`.
struct Ramp {
  int first;
  int count;
  int At(int level) const {  // level clamped to the ramp
    return first + (level < 0 ? 0 : (level >= count ? count - 1 : level));
  }
};

namespace pal {
constexpr int kBlack = 0;
constexpr Ramp kSpace{1, 23};       // black-navy to dim violet: the sky itself
constexpr Ramp kTeal{24, 8};        // the cold side of the nebula
constexpr Ramp kStar{32, 16};       // grey-blue to white
constexpr int kStarWarm = 48;       // an orange giant
constexpr int kStarBlue = 49;       // a hot blue star
constexpr int kText = 50;           // score, bullets and "Game over": bright yellow
constexpr Ramp kNebula{51, 13};     // violet to rose
constexpr Ramp kPlanet{64, 32};     // the gas giant's blue bands
constexpr Ramp kPlanetBand{96, 16}; // its pale green-cyan bands
constexpr Ramp kNebulaBlue{112, 16};// blue glow of the nebula's core
constexpr Ramp kMetal{128, 32};     // the ship's hull
constexpr Ramp kAccent{160, 16};    // the ship's red trim
constexpr Ramp kGlow{176, 16};      // cockpit glass and engine flame, cyan to white
constexpr Ramp kRock{192, 32};      // meteor stone
constexpr Ramp kFire{224, 24};      // dark red through orange and yellow to white
constexpr Ramp kGrey{248, 7};       // neutral greys
constexpr int kKey = 255;           // magenta: the sprites' transparent colour, used nowhere else
}  // namespace pal

// 8-bit intensity to DAC units, as the game converts it: round(v * 63 / 255).
inline std::uint8_t To6(std::uint8_t v) { return static_cast<std::uint8_t>((v * 63 + 127) / 255); }

// The palette in 8-bit intensities; every entry's DAC value is distinct.
Palette MakePalette();

// The 768-byte file: red, green, blue of each entry in index order.
std::vector<std::uint8_t> PaletteFile(const Palette& palette);

}  // namespace maker
