/*
 * Works out sines, roots and noise with shifts, multiplication and integer division, holding
 * fractions as Q8, Q15 or Q30. FractalNoise sums octaves of ValueNoise, which hashes the four
 * lattice corners around a point with Hash2 and blends them by weights from Smooth. Sine, Isqrt
 * and Bayer4 stand alone.
 */
#include "tools/fixed_math.h"

namespace maker {

std::int32_t Sine(std::uint32_t phase) {
  // Fold to the first quarter, then x in radians as Q30: x = q * (pi/2), q in [0, 1).
  const std::uint32_t quadrant = phase >> 30;
  std::uint32_t q = phase & 0x3FFFFFFFu;  // Q30 fraction of a quarter turn
  // Odd quarters run backwards. At phase 0x40000000, q goes from 0 to 0x40000000, a whole quarter
  // turn, so x is pi/2 and the sine peaks.
  if (quadrant & 1u) q = 0x40000000u - q;
  constexpr std::int64_t kHalfPiQ30 = 1686629713;  // pi/2 * 2^30
  const std::int64_t x = (static_cast<std::int64_t>(q) * kHalfPiQ30) >> 30;
  const std::int64_t x2 = (x * x) >> 30;
  // sin x = x (1 - x^2/6 (1 - x^2/20 (1 - x^2/42 (1 - x^2/72)))), Horner form.
  constexpr std::int64_t kOne = 1LL << 30;
  std::int64_t t = kOne - x2 / 72;
  t = kOne - ((x2 * t) >> 30) / 42;
  t = kOne - ((x2 * t) >> 30) / 20;
  t = kOne - ((x2 * t) >> 30) / 6;
  std::int64_t s = (x * t) >> 30;  // Q30, 0..1
  std::int32_t r = static_cast<std::int32_t>((s * 32767 + (1LL << 29)) >> 30);
  if (r > 32767) r = 32767;
  return (quadrant & 2u) ? -r : r;
}

std::uint32_t Isqrt(std::uint64_t v) {
  std::uint64_t r = 0;
  // bit steps down the powers of four, one per result bit. For v = 10 it starts at 4, leaving v =
  // 6 and r = 4, then at 1 gives r = 3. For v = 0 it drops to 0 and the result is 0.
  std::uint64_t bit = 1ULL << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<std::uint32_t>(r);
}

std::uint32_t Hash2(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                    static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h & 0xFFu;
}

namespace {
// 3t^2 - 2t^3 on t in 0..256 (Q8), the ease that hides the lattice.
std::int32_t Smooth(std::int32_t t) { return (t * t * (768 - 2 * t)) >> 16; }
}  // namespace

std::int32_t ValueNoise(std::int32_t x, std::int32_t y, int shift, std::uint32_t seed) {
  const std::int32_t cx = x >> shift, cy = y >> shift;
  // The offset inside the cell becomes Q8: x = 24 with shift 4 is cell 1, offset 8, fraction 128,
  // which Smooth leaves at 128.
  const std::int32_t fx = Smooth(((x - (cx << shift)) << 8) >> shift);
  const std::int32_t fy = Smooth(((y - (cy << shift)) << 8) >> shift);
  const std::int32_t a = static_cast<std::int32_t>(Hash2(cx, cy, seed));
  const std::int32_t b = static_cast<std::int32_t>(Hash2(cx + 1, cy, seed));
  const std::int32_t c = static_cast<std::int32_t>(Hash2(cx, cy + 1, seed));
  const std::int32_t d = static_cast<std::int32_t>(Hash2(cx + 1, cy + 1, seed));
  const std::int32_t top = a * 256 + (b - a) * fx;
  const std::int32_t bottom = c * 256 + (d - c) * fx;
  return (top * 256 + (bottom - top) * fy) >> 16;
}

std::int32_t FractalNoise(std::int32_t x, std::int32_t y, int shift, int octaves,
                          std::uint32_t seed) {
  std::int32_t sum = 0, weight = 0, w = 256;
  for (int o = 0; o < octaves && shift >= 0; ++o, --shift, w >>= 1) {
    sum += ValueNoise(x, y, shift, seed + static_cast<std::uint32_t>(o) * 7919u) * w;
    // Only octaves that ran are counted, so the quotient stays in 0..255 when shift runs out
    // early.
    weight += w;
  }
  return weight ? sum / weight : 0;
}

int Bayer4(int x, int y) {
  static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kMatrix[y & 3][x & 3];
}

}  // namespace maker
