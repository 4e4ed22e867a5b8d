/*
 * Builds test inputs: indexed GIFs, raw byte files, a bitmap font and a WAVE sample. The font and
 * sample come back as bytes, so a caller can alter them before writing them out. Both writers
 * throw if the file cannot be opened.
 */
#include "tests/game/fixtures.h"

#include <gif_lib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

void WriteGif(const std::string& path, int w, int h, const std::vector<std::uint8_t>& pixels,
              const std::vector<Rgb8>& colours, int background) {
  // giflib takes only power-of-two colour tables, so the size doubles until the colours fit: 3
  // colours give 4 entries, the spare one black.
  int size = 2;
  int bits = 1;
  while (size < static_cast<int>(colours.size())) {
    size *= 2;
    ++bits;
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot write " + path);
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  for (int i = 0; i < size; ++i) {
    const Rgb8 c = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : Rgb8{0, 0, 0};
    map->Colors[i] = GifColorType{c.r, c.g, c.b};
  }
  (void)bits;
  EGifPutScreenDesc(gif, w, h, 8, background, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = pixels[static_cast<std::size_t>(y * w + x)];
    EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<std::uint8_t> CodeFont() {
  std::vector<std::uint8_t> font(4096, 0);
  for (int c = 0; c < 256; ++c) font[static_cast<std::size_t>(16 * c)] = static_cast<std::uint8_t>(c);
  return font;
}

std::vector<std::uint8_t> SquareWave(int n) {
  std::vector<std::uint8_t> w;
  auto u32 = [&w](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&w](std::uint16_t v) {
    w.push_back(static_cast<std::uint8_t>(v));
    w.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&w](const char* t) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  // Counts what follows these 8 bytes: 4 for WAVE, 24 for the format chunk, 8 for the data header,
  // then the samples.
  u32(36 + static_cast<std::uint32_t>(n));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050);
  u16(1);
  u16(8);
  tag("data");
  u32(static_cast<std::uint32_t>(n));
  // Sixteen samples low, then sixteen high, each 96 away from the 0x80 midpoint.
  for (int i = 0; i < n; ++i) w.push_back((i / 16) % 2 ? 0xE0 : 0x20);
  if (n % 2) w.push_back(0);
  return w;
}

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char name[] = "/tmp/vx-game-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
