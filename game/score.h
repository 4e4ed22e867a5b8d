// The score and the speed level shown, drawn as one line at the top of every frame.
//
// Who calls: the playfield owns the one instance (constructed with it: the font is loaded
// then, and a missing or short "standard.fnt" ends the program through Error). The bullet
// update adds 10 points a hit and passes on each new speed level; the frame composition draws
// the line after the playfield and before "Game over".
#pragma once

#include <cstdint>

#include "gfx/font.h"

class CScore {
 public:
  CScore();
  ~CScore();

  void AddToScore(signed int inc);
  void SetSpeed(signed int aspeed);
  signed int GetScore();
  // "Score: %04d Speed:%d" in colour 50, first cell at column 76, rows 0..15.
  void DrawScore(std::uint8_t* BuffPtr);

 private:
  std::int32_t m_Score;
  std::int32_t m_Speed;
  CFont ScoreFont;
};
