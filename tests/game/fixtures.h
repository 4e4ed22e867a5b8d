// Small data files made on the spot: GIF pictures with giflib, a raw font, a WAVE sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb8 {
  std::uint8_t r, g, b;
};

// A GIF of w x h colour indices with this colour table (padded to a power of two) and this
// background (transparent) index.
void WriteGif(const std::string& path, int w, int h, const std::vector<std::uint8_t>& pixels,
              const std::vector<Rgb8>& colours, int background);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// 256 glyphs of 16 rows; glyph c has row 0 = c and every other row empty, so a line of text
// can be read back from its first pixel row.
std::vector<std::uint8_t> CodeFont();
// An 8-bit mono PCM WAVE of n samples.
std::vector<std::uint8_t> SquareWave(int n);

// A fresh directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
