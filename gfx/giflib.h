// The full-screen background picture (a 320x200 GIF decoded by our own LZW reader).
//
// Who calls: the playfield holds one CGIFImage. The main program calls LoadGIFFromFile
// ("stars.gif") once, after the system palette is loaded, and ConvertGifPaletteToSystem once,
// after both sprites are loaded; the frame composition calls BlitImageToBuffer first in every
// frame. The load's working state lives in a GifDecoder (gfx/gif_decoder.h) while it runs. A
// load never returns a failure: a bad file ends the program inside the call through Error
// (gfx/fatal_error.h). Nothing here waits or touches a port, except Error's switch to text mode.
#pragma once

#include <cstdint>

#include "gfx/gfx_types.h"

class CGIFImage {
 public:
  CGIFImage();
  ~CGIFImage();
  CGIFImage(const CGIFImage&) = delete;
  CGIFImage& operator=(const CGIFImage&) = delete;

  // Reads the picture into ImageBuffer (colour-table indices); returns true.
  bool LoadGIFFromFile(const char* afile);
  // Copies the 64000 bytes of the picture to a frame buffer.
  void BlitImageToBuffer(std::uint8_t* BuffPtr);
  // Rewrites every pixel as the index of the nearest colour of aPal (ties: the lowest index).
  // Once, after the load.
  void ConvertGifPaletteToSystem(T_PALETA aPal);
  double ColourDistance(RGB e1, RGB e2);
  unsigned int GetImageWidth();
  unsigned int GetImageHeight();

 private:
  T_PALETA SystemPalette;
  T_PALETA GifPalette;  // the file's colour table in DAC units, as the load found it
  std::uint32_t iImageWidth;
  std::uint32_t iImageHeight;
  std::uint8_t* ImageBuffer;
  std::uint8_t* TempBuffer;
};
