// Shared by the data-file tests: reading the files the build made, and the game's colour rule.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace data_test {

using Bytes = std::vector<std::uint8_t>;

inline std::string RunPath(const std::string& name) { return std::string(VEXALUNE_RUN_DIR) + "/" + name; }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline Bytes ReadRunFile(const std::string& name) { return ReadFile(RunPath(name)); }

struct Dac {
  int r, g, b;
  bool operator==(const Dac&) const = default;
};

// 8-bit intensity to the DAC's 6 bits, round(v * 63 / 255).
inline int To6(int v) { return (v * 63 + 127) / 255; }

inline Dac DacOf(const Bytes& table, int index) {
  return {To6(table[static_cast<std::size_t>(index) * 3]), To6(table[static_cast<std::size_t>(index) * 3 + 1]),
          To6(table[static_cast<std::size_t>(index) * 3 + 2])};
}

// The game's weighted distance, squared (the game takes the root, which keeps the order).
inline int Distance2(Dac a, Dac b) {
  const int rmean = (a.r + b.r) / 2;
  const int r = a.r - b.r, g = a.g - b.g, b2 = a.b - b.b;
  return (((512 + rmean) * r * r) >> 8) + 4 * g * g + (((767 - rmean) * b2 * b2) >> 8);
}

// The system index the game maps a colour to: the nearest, ties to the lowest index.
inline int Nearest(Dac c, const Bytes& palette) {
  int best = 0, best_d = -1;
  for (int j = 0; j < 256; ++j) {
    const int d = Distance2(c, DacOf(palette, j));
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = j;
    }
  }
  return best;
}

}  // namespace data_test
