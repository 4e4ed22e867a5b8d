// Integer arithmetic for the data makers. Every byte the makers write must be the same on
// every machine and every build, so nothing written to a file may come from floating point
// or from the standard library's random distributions (both vary between implementations).
// Sines, square roots, noise and random numbers are therefore done here in integers.
//
// Who calls: the picture, sound and music makers; pure functions, no state but Rng's own.
#pragma once

#include <cstdint>

namespace maker {

// xorshift32 (Marsaglia): tiny, fixed and the same everywhere. Seed must not be 0.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0 .. n-1 (n > 0); the slight bias of the modulo does not matter for art.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  // -32768 .. 32767, for noise signals.
  std::int32_t Signed16() { return static_cast<std::int32_t>(Next() >> 16) - 32768; }

 private:
  std::uint32_t state_;
};

// sin(2*pi*phase/2^32) in Q15 (-32767..32767), from a fixed-point Taylor series.
std::int32_t Sine(std::uint32_t phase);

// floor(sqrt(v)).
std::uint32_t Isqrt(std::uint64_t v);

// A hash of a lattice point: the same 0..255 value for the same (x, y, seed).
std::uint32_t Hash2(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Smooth value noise, 0..255, with a lattice step of 2^shift pixels.
std::int32_t ValueNoise(std::int32_t x, std::int32_t y, int shift, std::uint32_t seed);

// Several octaves of ValueNoise from a lattice of 2^shift down, each half the weight: 0..255.
std::int32_t FractalNoise(std::int32_t x, std::int32_t y, int shift, int octaves,
                          std::uint32_t seed);

// 4x4 ordered-dither threshold for pixel (x, y): 0..15.
int Bayer4(int x, int y);

inline std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace maker
