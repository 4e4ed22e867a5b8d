// What the VGA publishes at the start of each vertical retrace: a copy of video memory and
// of the DAC. This is what a front end shows and what a snapshot writes.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

struct ScanOut {
  std::uint64_t frame = 0;    // retrace number since power-on, from 0
  std::uint64_t time_us = 0;  // machine time of the retrace start
  std::uint8_t mode = 3;      // BIOS mode in force; only 0x13 shows pixels, text mode shows black
  std::array<std::uint8_t, kScreenBytes> pixels{};
  std::array<std::uint8_t, 768> dac{};  // 256 entries of red, green, blue in 6-bit DAC units
};

// The DAC's 6-bit value as an 8-bit intensity on a modern display: round(v * 255 / 63).
constexpr std::uint8_t DacTo8Bit(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 63) * 255 + 31) / 63);
}

}  // namespace machine
