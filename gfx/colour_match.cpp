#include "gfx/colour_match.h"

#include <cmath>

namespace {

int ColourDistanceSquared(RGB e1, RGB e2) {
  const int rmean = (e1.r + e2.r) / 2;
  const int r = e1.r - e2.r;
  const int g = e1.g - e2.g;
  const int b = e1.b - e2.b;
  return (((512 + rmean) * r * r) >> 8) + 4 * g * g + (((767 - rmean) * b * b) >> 8);
}

}  // namespace

double ColourDistanceOf(RGB e1, RGB e2) { return std::sqrt(static_cast<double>(ColourDistanceSquared(e1, e2))); }

// The search compares the distances before their square root: for these small integers the
// root keeps both order and ties, so the same index wins, and every distance is below the
// 1024 a search by the root would start from.
void NearestColours(const T_PALENTRY* table, const T_PALENTRY* system, std::uint8_t nearest[256]) {
  // Laid out for the compiler to compute a whole row of distances at once.
  int sr[256], sg[256], sb[256];
  for (int j = 0; j < 256; ++j) {
    sr[j] = system[j].Red;
    sg[j] = system[j].Green;
    sb[j] = system[j].Blue;
  }
  for (int i = 0; i < 256; ++i) {
    const int cr = table[i].Red, cg = table[i].Green, cb = table[i].Blue;
    int distance[256];
    for (int j = 0; j < 256; ++j) {
      const int rmean = (cr + sr[j]) / 2;
      const int r = cr - sr[j], gr = cg - sg[j], b = cb - sb[j];
      distance[j] = (((512 + rmean) * r * r) >> 8) + 4 * gr * gr + (((767 - rmean) * b * b) >> 8);
    }
    int MinDistance = 1024 * 1024;
    for (int j = 0; j < 256; ++j) MinDistance = distance[j] < MinDistance ? distance[j] : MinDistance;
    int MinIndex = 0;
    while (distance[MinIndex] != MinDistance) ++MinIndex;
    nearest[i] = static_cast<std::uint8_t>(MinIndex);
  }
}
