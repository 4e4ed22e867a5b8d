// The 8x16 bitmap font: short one-line texts drawn into the off-screen frame buffer.
//
// Who calls: the score display and the playfield each own one. Each calls LoadFont
// ("standard.fnt") once and answers false with Error("Can't open file: standard.fnt");
// PrintString then draws while a frame is composed. Nothing here touches the hardware.
#pragma once

#include <cstdint>

class CFont {
 public:
  CFont();
  ~CFont();

  // Reads the first 4096 bytes of the file (256 glyphs of 16 rows, bit 7 leftmost). False when
  // the file cannot be opened or is shorter; prints nothing.
  bool LoadFont(const char* AFontName);
  // Draws the set pixels of each glyph of the NUL-terminated aStr in aColor; the first cell
  // starts at column aX + 1, row aY, and the pen moves 8 columns a character. Every byte is a
  // glyph, control codes included. Pixels that would fall outside the 320x200 frame are left
  // out.
  void PrintString(std::uint8_t* aBuffer, signed int aX, signed int aY, const char* aStr,
                   std::uint8_t aColor);

 private:
  std::uint8_t mFont[4096];
};
