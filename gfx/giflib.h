// The full-screen background picture (a 320x200 GIF decoded by our own LZW reader).
//
// Who calls: the playfield holds one CGIFImage. The main program calls LoadGIFFromFile
// ("stars.gif") once, after the system palette is loaded, and ConvertGifPaletteToSystem once,
// after both sprites are loaded; the frame composition calls BlitImageToBuffer first in every
// frame. NextCode, ReadSubBlock, AddLineToBuffer and DecodeCode are steps of the load. A load
// never returns a failure: a bad file ends the program inside the call through Error
// (gfx/fatal_error.h). Nothing here waits or touches a port, except Error's switch to text mode.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/gfx_types.h"

class CGIFImage {
 public:
  CGIFImage();
  ~CGIFImage();
  CGIFImage(const CGIFImage&) = delete;
  CGIFImage& operator=(const CGIFImage&) = delete;

  // Reads the picture into ImageBuffer (colour-table indices); returns true.
  bool LoadGIFFromFile(const char* afile);
  unsigned short NextCode();
  void ReadSubBlock();
  void AddLineToBuffer();
  // Copies the 64000 bytes of the picture to a frame buffer.
  void BlitImageToBuffer(std::uint8_t* BuffPtr);
  void DecodeCode();
  // Rewrites every pixel as the index of the nearest colour of aPal (ties: the lowest index).
  // Once, after the load.
  void ConvertGifPaletteToSystem(T_PALETA aPal);
  double ColourDistance(RGB e1, RGB e2);
  unsigned int GetImageWidth();
  unsigned int GetImageHeight();

 private:
  friend class GifDecoder<CGIFImage>;

  T_PALETA SystemPalette;
  T_PALETA GifPalette;
  std::uint32_t iImageWidth;
  std::uint32_t iImageHeight;
  std::uint8_t* ImageBuffer;
  std::uint8_t* TempBuffer;
  char* GIF;
  std::FILE* fr;
  GIF_HEAD Header;
  GIF_GCT GCTable;
  GIF_IMAGE_DESC ImageDesc;
  GIF_DATA_BLOCK ImageData;
  std::uint16_t TableSize;
  std::int32_t CodeMask[13];
  std::int16_t BytesLeft;
  std::int16_t BitsLeft;
  std::int16_t CurrCodeSize;
  std::int16_t EndingCode;
  std::int16_t ClearCode;
  std::int16_t HighCode;
  std::int16_t CurrentX;
  std::int16_t CurrentY;
  std::int16_t OldCode;
  std::int16_t TempOldCode;
  std::int16_t SP;
  std::int16_t BufCnt;
  std::int16_t CurrBuf;
  std::uint8_t LZWCodeSize;
  std::uint8_t CurrByte;
  std::uint16_t C;
  std::uint16_t Code;
  std::uint16_t Slot;
  std::uint16_t TopSlot;
  std::int16_t NextByte;
  std::uint16_t Prefix[4096];
  std::uint8_t Suffix[4096];
  std::uint8_t LineBuffer[800];
  std::uint8_t DecodeStack[4096];
  bool InterLaced;
  std::int16_t InterlacePass;
};
