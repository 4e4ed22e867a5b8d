// A small transparent picture from a GIF file (the ship, the meteors), with its hit test.
//
// Who calls: the playfield holds the ship and the meteor template; the main program loads
// (LoadSpriteFromFile: a bad file ends the program through Error inside the call) and converts
// (ConvertGifPaletteToSystem, once, after the background's) both. The meteor field keeps
// copies of the template in a growing array: it copies, assigns, moves them through cX, cY and
// LastMoveFrame, and the frame composition draws them. The bullets call CheckHit. A load's
// working state lives in a GifDecoder (gfx/gif_decoder.h) while it runs, so a copy carries
// only the sprite. Nothing here waits or touches a port, except Error's switch to text mode.
#pragma once

#include <cstdint>

#include "gfx/gfx_types.h"

class CSprite {
 public:
  std::uint32_t LastMoveFrame;  // tick count (frameCount) of the last step
  std::int32_t cX;              // left edge, screen pixels
  std::int32_t cY;              // top edge

  CSprite();
  // Position, size, transparent value, LastMoveFrame and an own copy of the pixels; nothing
  // else is taken over.
  CSprite(const CSprite& X);
  // The same as the copy, into this sprite; returns nothing, so it cannot be chained.
  void operator=(const CSprite& X);
  // Reads the picture (any size from 1x1 to 320x200) into SpriteBuffer; returns true.
  bool LoadSpriteFromFile(const char* sfile);
  void SetCoords(signed int ax, signed int ay);
  // Draws into a 320x200 frame buffer, leaving out pixels equal to the transparent value; a
  // position past the right or bottom edge (a negative one included) is drawn at that edge.
  void DrawSpriteToBuffer(std::uint8_t* BuffPtr);
  // Maps the pixels onto aPal as the background does and sets the transparent value to the
  // system index nearest the file's background colour. Once, after the load.
  void ConvertGifPaletteToSystem(T_PALETA aPal);
  double ColourDistance(RGB e1, RGB e2);
  unsigned int GetImageWidth();
  unsigned int GetImageHeight();
  // Whether the 4-pixel probe square at (ax, ay) touches the sprite's rectangle, edges
  // included, transparency ignored.
  bool CheckHit(signed int ax, signed int ay);
  ~CSprite();

 private:
  bool BackgroundSet;
  T_PALETA SystemPalette;
  T_PALETA SpritePalette;  // the file's colour table in DAC units, as the load found it
  std::uint32_t iImageWidth;
  std::uint32_t iImageHeight;
  std::uint8_t* SpriteBuffer;
  std::uint8_t* TempBuffer;
  std::uint8_t BColor;      // the file's background colour index
  std::uint8_t TempBColor;  // the transparent pixel value: the system index BColor maps to
};
