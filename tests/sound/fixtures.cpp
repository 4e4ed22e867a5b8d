/*
 * Builds sound files in memory, byte by byte, for tests to load. The Put and Append helpers write
 * integers and text at the end of a growing buffer; Chunk and MakeWave nest them into a RIFF file,
 * while MakeMod lays out a module from start to end. Pcm16, SineWave and ConstantWave give bare
 * sample bytes without a header, so a caller puts them in WaveParts and sets the matching rate
 * there.
 */
#include "tests/sound/fixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace sound_test {
namespace {

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Module files store their 16-bit fields high byte first, unlike WAVE.
void PutBe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void AppendText(Bytes& b, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(s[i]));
}

}  // namespace

// The size field counts the body without its pad byte: a 3-byte body gives size 3 and 12 bytes in
// all.
Bytes Chunk(const char id[4], const Bytes& body) {
  Bytes b;
  AppendText(b, id, 4);
  Put32(b, static_cast<std::uint32_t>(body.size()));
  Append(b, body);
  if (body.size() % 2) b.push_back(0);
  return b;
}

Bytes MakeWave(const WaveParts& s) {
  Bytes fmt;
  const std::uint16_t block = static_cast<std::uint16_t>(s.channels * s.bits / 8);
  Put16(fmt, s.tag);
  Put16(fmt, s.channels);
  Put32(fmt, s.rate_hz);
  Put32(fmt, s.rate_hz * block);
  Put16(fmt, block);
  Put16(fmt, s.bits);
  Bytes data = Chunk("data", s.data);
  // Bytes 4 to 7 of the chunk are its little-endian size; overwriting them makes the header lie
  // while the samples stay as they are.
  if (s.data_size != 0) {
    data[4] = static_cast<std::uint8_t>(s.data_size);
    data[5] = static_cast<std::uint8_t>(s.data_size >> 8);
    data[6] = static_cast<std::uint8_t>(s.data_size >> 16);
    data[7] = static_cast<std::uint8_t>(s.data_size >> 24);
  }
  Bytes body;
  AppendText(body, "WAVE", 4);
  Append(body, s.before_fmt);
  if (s.data_first) Append(body, data);
  Append(body, Chunk("fmt ", fmt));
  if (!s.data_first) Append(body, data);
  Bytes file;
  AppendText(file, "RIFF", 4);
  // The true RIFF size counts "WAVE" and the chunks with their padding, but not these first 8
  // bytes.
  Put32(file, s.riff_size != 0 ? s.riff_size : static_cast<std::uint32_t>(body.size()));
  Append(file, body);
  return file;
}

Bytes Pcm16(const std::vector<std::int16_t>& values) {
  Bytes b;
  for (std::int16_t v : values) Put16(b, static_cast<std::uint16_t>(v));
  return b;
}

Bytes SineWave(double freq_hz, double amplitude, std::uint32_t rate_hz, std::uint32_t frames) {
  std::vector<std::int16_t> v(frames);
  for (std::uint32_t i = 0; i < frames; ++i)
    v[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * freq_hz * i / rate_hz)));
  return Pcm16(v);
}

Bytes ConstantWave(std::int16_t level, std::uint32_t rate_hz, std::uint32_t frames) {
  (void)rate_hz;
  return Pcm16(std::vector<std::int16_t>(frames, level));
}

// Only 4, 6 and 8 channels get a tag that agrees with the rows written. With 4 the file is 1084
// header bytes, 1024 of pattern and 32 of sample.
Bytes MakeMod(int channels) {
  Bytes b;
  Bytes title(20, 0);
  std::memcpy(title.data(), "fixture", 7);
  Append(b, title);
  Bytes square(32);
  // Signed 8-bit samples: 0x40 is +64 and 0xC0 is -64.
  for (int i = 0; i < 32; ++i) square[static_cast<std::size_t>(i)] = i < 16 ? 0x40 : 0xC0;
  // Sample 1: 32 bytes (16 words), volume 64, looped whole.
  Append(b, Bytes(22, 0));
  // Lengths and loop points count 16-bit words, so 16 covers the 32 bytes.
  PutBe16(b, 16);
  b.push_back(0);   // finetune
  b.push_back(64);  // volume
  PutBe16(b, 0);
  PutBe16(b, 16);
  for (int i = 1; i < 31; ++i) {
    Append(b, Bytes(22, 0));
    PutBe16(b, 0);
    b.push_back(0);
    b.push_back(0);
    PutBe16(b, 0);
    PutBe16(b, 1);
  }
  b.push_back(1);    // song length: one order
  b.push_back(127);  // restart byte
  Append(b, Bytes(128, 0));
  const char* tag = channels == 4 ? "M.K." : channels == 8 ? "8CHN" : "6CHN";
  AppendText(b, tag, 4);
  constexpr std::uint32_t kPeriodC2 = 428;
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < channels; ++c) {
      if (c == 0 && row % 16 == 0) {
        // Period 428 is 0x1AC, giving the bytes 0x01 and 0xAC.
        b.push_back(static_cast<std::uint8_t>(kPeriodC2 >> 8));  // sample 1: high nibble 0
        b.push_back(static_cast<std::uint8_t>(kPeriodC2 & 0xFF));
        b.push_back(0x10);  // sample 1 low nibble, no effect
        b.push_back(0);
      } else {
        Append(b, Bytes(4, 0));
      }
    }
  }
  Append(b, square);
  return b;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace sound_test
