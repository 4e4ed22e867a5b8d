#include "tools/palette_maker.h"

#include <initializer_list>

namespace maker {
namespace {

struct Dac {
  int r, g, b;
  bool operator==(const Dac&) const = default;
};

Dac ToDac(Colour c) { return {To6(c.r), To6(c.g), To6(c.b)}; }

// Fills a ramp by straight lines between evenly spaced key colours, on the DAC scale so that
// the steps are the ones the screen will show.
void FillRamp(std::array<Dac, 256>& dac, Ramp ramp, std::initializer_list<Colour> keys_list) {
  std::vector<Dac> keys;
  for (Colour c : keys_list) keys.push_back(ToDac(c));
  const int segments = static_cast<int>(keys.size()) - 1;
  for (int i = 0; i < ramp.count; ++i) {
    if (segments == 0 || ramp.count == 1) {
      dac[ramp.first + i] = keys[0];
      continue;
    }
    // Position along the ramp in units of 1/(count-1), split into segment and fraction.
    const int pos = i * segments;  // over (count - 1)
    const int span = ramp.count - 1;
    int seg = pos / span;
    if (seg >= segments) seg = segments - 1;
    const int num = pos - seg * span;  // fraction num/span of this segment
    const Dac a = keys[seg], b = keys[seg + 1];
    auto lerp = [&](int x, int y) { return x + ((y - x) * num * 2 + span) / (2 * span); };
    dac[ramp.first + i] = {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
  }
}

bool TakenBefore(const std::array<Dac, 256>& dac, int i, Dac c) {
  for (int j = 0; j < i; ++j)
    if (dac[j] == c) return true;
  return false;
}

}  // namespace

Palette MakePalette() {
  std::array<Dac, 256> dac{};
  FillRamp(dac, pal::kSpace, {{2, 2, 10}, {8, 8, 34}, {22, 16, 62}, {46, 30, 96}});
  FillRamp(dac, pal::kTeal, {{4, 16, 26}, {14, 52, 70}, {40, 110, 124}});
  FillRamp(dac, pal::kStar, {{44, 48, 72}, {110, 120, 160}, {190, 200, 232}, {255, 255, 255}});
  dac[pal::kStarWarm] = ToDac({255, 196, 140});
  dac[pal::kStarBlue] = ToDac({150, 190, 255});
  dac[pal::kText] = ToDac({255, 236, 40});
  FillRamp(dac, pal::kNebula, {{28, 8, 44}, {74, 22, 96}, {150, 52, 150}, {220, 110, 180}});
  FillRamp(dac, pal::kPlanet, {{4, 8, 24}, {18, 40, 90}, {50, 100, 170}, {120, 180, 230}, {220, 244, 255}});
  FillRamp(dac, pal::kPlanetBand, {{6, 20, 26}, {40, 100, 104}, {120, 200, 190}, {210, 250, 236}});
  FillRamp(dac, pal::kNebulaBlue, {{8, 14, 50}, {30, 50, 130}, {80, 120, 220}, {170, 200, 255}});
  FillRamp(dac, pal::kMetal, {{10, 12, 20}, {50, 56, 72}, {120, 130, 150}, {196, 204, 220}, {255, 255, 255}});
  FillRamp(dac, pal::kAccent, {{40, 4, 8}, {140, 20, 24}, {230, 60, 50}, {255, 150, 130}});
  FillRamp(dac, pal::kGlow, {{0, 20, 44}, {0, 90, 160}, {40, 190, 255}, {240, 255, 255}});
  FillRamp(dac, pal::kRock, {{12, 8, 6}, {48, 32, 22}, {100, 72, 50}, {160, 126, 94}, {220, 196, 160}});
  FillRamp(dac, pal::kFire, {{44, 0, 0}, {150, 20, 0}, {230, 80, 0}, {255, 160, 20}, {255, 230, 90}, {255, 255, 220}});
  FillRamp(dac, pal::kGrey, {{36, 36, 36}, {220, 220, 220}});
  dac[pal::kKey] = ToDac({255, 0, 255});

  // Ramps that meet at white (and the greys) collide on the 6-bit scale; nudge every later
  // duplicate by the smallest step that makes it unique, so each index keeps its own colour.
  static constexpr int kNudges[][3] = {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0},
                                       {0, 1, 0},  {-1, -1, -1}, {1, 1, 1}};
  for (int i = 1; i < 256; ++i) {
    for (int step = 1; TakenBefore(dac, i, dac[i]); ++step) {
      for (const auto& n : kNudges) {
        Dac c{dac[i].r + n[0] * step, dac[i].g + n[1] * step, dac[i].b + n[2] * step};
        if (c.r < 0 || c.g < 0 || c.b < 0 || c.r > 63 || c.g > 63 || c.b > 63) continue;
        if (!TakenBefore(dac, i, c)) {
          dac[i] = c;
          break;
        }
      }
    }
  }

  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    auto up = [](int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };
    palette[i] = {up(dac[i].r), up(dac[i].g), up(dac[i].b)};
  }
  return palette;
}

std::vector<std::uint8_t> PaletteFile(const Palette& palette) {
  std::vector<std::uint8_t> out;
  out.reserve(768);
  for (const Colour& c : palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

}  // namespace maker
