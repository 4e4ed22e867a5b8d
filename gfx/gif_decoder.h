// The LZW reader behind CGIFImage and CSprite. One lives while a load runs: the loader makes
// it with its own messages and size rule, calls Open, takes the picture's size, background
// colour and colour table from Header, GCTable and ImageDesc, allocates its pixel buffer and
// calls Decode. A bad file ends the program inside Open or Decode through Error
// (gfx/fatal_error.h); the file is closed when the reader is dropped, however it ends.
//
// The reader takes exactly: the 13-byte header, the global colour table if the header
// announces one, the 10-byte image descriptor directly after it (no extension block may stand
// between them), the minimum code size and the data sub-blocks up to the End code. Nothing
// after the End code is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "gfx/gfx_types.h"

// A loader's messages, one per way its file can fail.
struct GifMessages {
  const char* open;
  const char* header;
  const char* gctable;
  const char* descriptor;
  const char* local_table;
  const char* code_size_missing;
  const char* code_size;
  const char* picture_size;
  const char* end_after_clear;
  const char* code_above_slot;
  const char* table_overflow;
  const char* empty_block;
  const char* read_size;  // a plain line, then the load ends with it through Error
  const char* read_data;  // the same
};

class GifDecoder {
 public:
  // The background must be exactly the screen; a sprite may be any size that fits on it
  // (anything larger could not be drawn whole, and would overrun the line).
  enum class SizeRule { kScreen, kFitsTheScreen };

  GifDecoder(const GifMessages& messages, SizeRule rule);
  ~GifDecoder();
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  // Opens the file and reads everything before the code stream, with every check in order:
  // the header, the colour table (then converted to DAC units; entries the file does not
  // supply are black), the descriptor, the minimum code size and the picture's size.
  void Open(const char* file);
  // Decodes the code stream into pixels, ImageDesc.ImageWidth x ImageHeight bytes, row by
  // row from the top (interlaced rows where their pass puts them), and closes the file.
  void Decode(std::uint8_t* pixels);

  // What Open read.
  GIF_HEAD Header{};
  GIF_GCT GCTable{};
  GIF_IMAGE_DESC ImageDesc{};

 private:
  struct Bits;

  [[noreturn]] void Fail(const char* message);
  void CloseFile();
  void DecodeLoop();
  unsigned short NextCode();
  unsigned short ReadCode(Bits& b, int size);
  void ReadSubBlock();
  [[noreturn]] void ReadFailed(const char* line);
  void AddLineToBuffer();
  Bits LoadBits() const;
  void StoreBits(Bits b);

  const GifMessages& messages_;
  const SizeRule rule_;
  std::uint8_t* pixels_ = nullptr;

  std::string GIF;  // the file's name, the reader's own copy
  std::FILE* fr = nullptr;
  GIF_DATA_BLOCK ImageData{};
  std::uint16_t TableSize = 0;
  std::int32_t CodeMask[13]{};
  std::int16_t BytesLeft = 0;
  std::int16_t BitsLeft = 0;
  std::int16_t CurrCodeSize = 0;
  std::int16_t EndingCode = 0;
  std::int16_t ClearCode = 0;
  std::int16_t HighCode = 0;
  std::int16_t CurrentY = 0;
  std::int16_t OldCode = 0;
  std::int16_t TempOldCode = 0;
  std::int16_t SP = 0;
  std::int16_t BufCnt = 0;
  std::int16_t CurrBuf = 0;
  std::uint8_t LZWCodeSize = 0;
  std::uint8_t CurrByte = 0;
  std::uint16_t C = 0;
  std::uint16_t Code = 0;
  std::uint16_t Slot = 0;
  std::uint16_t TopSlot = 0;
  std::int16_t NextByte = -1;
  std::uint16_t Prefix[4096]{};
  std::uint8_t Suffix[4096]{};
  std::uint8_t LineBuffer[800]{};
  std::uint8_t DecodeStack[4096]{};
  bool InterLaced = false;
  std::int16_t InterlacePass = 0;
};
