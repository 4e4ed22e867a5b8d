// Small sound files written by the tests themselves: WAVE files with any header, and a tiny
// 4-channel "M.K." module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

struct WaveParts {
  std::uint16_t tag = 1;  // PCM
  std::uint16_t channels = 1;
  std::uint32_t rate_hz = 22050;
  std::uint16_t bits = 16;
  Bytes data;
  Bytes before_fmt;  // whole chunks put ahead of "fmt "
  bool data_first = false;
  std::uint32_t riff_size = 0;       // 0: the true size
  std::uint32_t data_size = 0;       // 0: the true size
};

Bytes Chunk(const char id[4], const Bytes& body);
Bytes MakeWave(const WaveParts& parts);
Bytes Pcm16(const std::vector<std::int16_t>& values);
// A sine of freq_hz, amplitude in 16-bit units, frames long, at rate_hz, mono 16-bit.
Bytes SineWave(double freq_hz, double amplitude, std::uint32_t rate_hz, std::uint32_t frames);
// A constant level, mono 16-bit, at rate_hz.
Bytes ConstantWave(std::int16_t level, std::uint32_t rate_hz, std::uint32_t frames);

// One pattern of 64 rows: a looped square wave note on channel 0 every 16 rows; the song
// lasts 64 rows x 6 ticks x 20 ms = 7.68 s at its default speed and tempo.
Bytes MakeMod(int channels = 4);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace sound_test
