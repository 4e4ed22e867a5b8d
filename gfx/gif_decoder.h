// The GIF reader behind CGIFImage and CSprite: the two classes carry the same decoder state
// under the same names and differ only in their messages, their size rule, their pixel
// buffer and the transparent colour. Included by giflib.cpp and sprite.cpp only.
//
// The reader takes exactly: the 13-byte header, the global colour table if the header
// announces one, the 10-byte image descriptor directly after it (no extension block may stand
// between them), the minimum code size and the data sub-blocks up to the End code. Nothing
// after the End code is read.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "gfx/fatal_error.h"
#include "gfx/giflib.h"
#include "gfx/gfx_types.h"
#include "gfx/vga.h"

class CSprite;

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

// The redmean colour distance in DAC units, in 32-bit integers; below 189 for any two colours.
inline int ColourDistanceSquared(RGB e1, RGB e2) {
  const int rmean = (e1.r + e2.r) / 2;
  const int r = e1.r - e2.r;
  const int g = e1.g - e2.g;
  const int b = e1.b - e2.b;
  return (((512 + rmean) * r * r) >> 8) + 4 * g * g + (((767 - rmean) * b * b) >> 8);
}

inline double ColourDistanceOf(RGB e1, RGB e2) {
  return std::sqrt(static_cast<double>(ColourDistanceSquared(e1, e2)));
}

template <typename Image>
class GifDecoder {
 public:
  static constexpr bool kSprite = std::is_same_v<Image, CSprite>;

  // The decoder members as a fresh object has them.
  static void Reset(Image& g) {
    g.GIF = nullptr;
    g.fr = nullptr;
    std::memset(&g.Header, 0, sizeof(g.Header));
    std::memset(g.GCTable, 0, sizeof(g.GCTable));
    std::memset(&g.ImageDesc, 0, sizeof(g.ImageDesc));
    std::memset(&g.ImageData, 0, sizeof(g.ImageData));
    g.TableSize = 0;
    for (int n = 0; n <= 12; ++n) g.CodeMask[n] = (1 << n) - 1;
    g.BytesLeft = g.BitsLeft = 0;
    g.CurrCodeSize = g.EndingCode = g.ClearCode = g.HighCode = 0;
    g.CurrentX = g.CurrentY = g.OldCode = g.TempOldCode = g.SP = g.BufCnt = g.CurrBuf = 0;
    g.LZWCodeSize = g.CurrByte = 0;
    g.C = g.Code = g.Slot = g.TopSlot = 0;
    g.NextByte = -1;
    std::memset(g.Prefix, 0, sizeof(g.Prefix));
    std::memset(g.Suffix, 0, sizeof(g.Suffix));
    std::memset(g.LineBuffer, 0, sizeof(g.LineBuffer));
    std::memset(g.DecodeStack, 0, sizeof(g.DecodeStack));
    g.InterLaced = false;
    g.InterlacePass = 0;
  }

  // Closes the file first, so that a caller that survives the exit (a test) leaks nothing.
  [[noreturn]] static void Fail(Image& g, const char* message) {
    CloseFile(g);
    Error(message);
  }

  static void CloseFile(Image& g) {
    if (g.fr != nullptr) std::fclose(g.fr);
    g.fr = nullptr;
  }

  static std::uint8_t*& Pixels(Image& g) {
    if constexpr (kSprite) {
      return g.SpriteBuffer;
    } else {
      return g.ImageBuffer;
    }
  }

  static void Load(Image& g, const char* file, const GifMessages& m) {
    CloseFile(g);
    delete[] g.GIF;
    g.GIF = new char[std::strlen(file) + 1];
    std::strcpy(g.GIF, file);
    g.fr = std::fopen(g.GIF, "rb");
    if (g.fr == nullptr) Fail(g, m.open);

    if (std::fread(&g.Header, sizeof(g.Header), 1, g.fr) != 1) Fail(g, m.header);
    if constexpr (kSprite) g.BColor = g.Header.BGColor;

    // Entries the file does not supply are black, whatever an earlier load left there.
    std::memset(g.GCTable, 0, sizeof(g.GCTable));
    if ((g.Header.Packed & 0x80) != 0) {
      g.TableSize = static_cast<std::uint16_t>(1u << ((g.Header.Packed & 7) + 1));
      for (int i = 0; i < g.TableSize; ++i) {
        if (std::fread(&g.GCTable[i], sizeof(g.GCTable[i]), 1, g.fr) != 1) Fail(g, m.gctable);
      }
    }
    Conv8bitTo6bitPal(&g.GCTable[0].Red);

    if (std::fread(&g.ImageDesc, sizeof(g.ImageDesc), 1, g.fr) != 1) Fail(g, m.descriptor);
    if ((g.ImageDesc.Packed & 0x80) != 0) Fail(g, m.local_table);
    g.InterLaced = (g.ImageDesc.Packed & 0x40) != 0;

    if (std::fread(&g.LZWCodeSize, 1, 1, g.fr) != 1) Fail(g, m.code_size_missing);
    if (g.LZWCodeSize < 2 || g.LZWCodeSize > 9) Fail(g, m.code_size);

    const unsigned width = g.ImageDesc.ImageWidth;
    const unsigned height = g.ImageDesc.ImageHeight;
    if constexpr (kSprite) {
      // Anything larger could not be drawn whole, and would overrun the line and the scratch.
      if (width < 1 || width > 320 || height < 1 || height > 200) Fail(g, m.picture_size);
    } else {
      if (width != 320 || height != 200) Fail(g, m.picture_size);
    }
    g.iImageWidth = width;
    g.iImageHeight = height;

    // Cleared, so rows a short stream never delivers are colour 0 rather than leftovers.
    delete[] Pixels(g);
    Pixels(g) = nullptr;
    Pixels(g) = new std::uint8_t[width * height]();
    if constexpr (kSprite) {
      std::memcpy(g.SpritePalette, g.GCTable, sizeof(g.SpritePalette));
    } else {
      std::memcpy(g.GifPalette, g.GCTable, sizeof(g.GifPalette));
    }

    g.BytesLeft = g.BitsLeft = 0;
    g.CurrentX = g.CurrentY = g.OldCode = g.TempOldCode = g.SP = g.BufCnt = g.CurrBuf = 0;
    g.Slot = 0;
    g.InterlacePass = 0;
    g.NextByte = -1;
    g.CurrCodeSize = static_cast<std::int16_t>(g.LZWCodeSize + 1);
    g.ClearCode = static_cast<std::int16_t>(1 << g.LZWCodeSize);
    g.EndingCode = static_cast<std::int16_t>(g.ClearCode + 1);
    g.HighCode = static_cast<std::int16_t>(g.ClearCode - 1);

    g.C = g.NextCode();
    g.BufCnt = static_cast<std::int16_t>(width);
    Decode(g, m);
    CloseFile(g);
  }

  // The decoding loop. Its state lives in locals while it runs and goes back into the
  // members whenever the loop leaves or calls out (a store through a byte pointer, such as a
  // pixel, could otherwise alias any member and force it to be read again).
  static void Decode(Image& g, const GifMessages& m) {
    const unsigned clear = static_cast<std::uint16_t>(g.ClearCode);
    const unsigned ending = static_cast<std::uint16_t>(g.EndingCode);
    const unsigned high = static_cast<std::uint16_t>(g.HighCode);
    const int line_width = g.ImageDesc.ImageWidth;
    std::uint16_t* const prefix = g.Prefix;
    std::uint8_t* const suffix = g.Suffix;
    std::uint8_t* const stack = g.DecodeStack;
    std::uint8_t* const line = g.LineBuffer;
    Bits bits = LoadBits(g);
    unsigned c = g.C;
    unsigned code = g.Code;
    unsigned slot = g.Slot;
    unsigned top_slot = g.TopSlot;
    int code_size = g.CurrCodeSize;
    int old_code = g.OldCode;
    int sp = g.SP;
    int cur = g.CurrBuf;
    int left = g.BufCnt;
    auto store = [&] {
      StoreBits(g, bits);
      g.C = static_cast<std::uint16_t>(c);
      g.Code = static_cast<std::uint16_t>(code);
      g.Slot = static_cast<std::uint16_t>(slot);
      g.TopSlot = static_cast<std::uint16_t>(top_slot);
      g.CurrCodeSize = static_cast<std::int16_t>(code_size);
      g.OldCode = static_cast<std::int16_t>(old_code);
      g.SP = static_cast<std::int16_t>(sp);
      g.CurrBuf = static_cast<std::int16_t>(cur);
      g.BufCnt = static_cast<std::int16_t>(left);
    };
    auto fail = [&](const char* message) {
      store();
      Fail(g, message);
    };
    auto expand = [&] { Expand(stack, sp, prefix, suffix, code, high); };
    while (c != ending) {
      if (c == clear) {
        code_size = g.LZWCodeSize + 1;
        slot = ending + 1;
        top_slot = 1u << code_size;
        while (c == clear) c = ReadCode(g, m, bits, code_size);
        if (c == ending) fail(m.end_after_clear);
        if (c >= slot) c = 0;
        old_code = static_cast<int>(c);
        stack[sp++] = static_cast<std::uint8_t>(c);
      } else {
        code = c;
        if (code < slot) {
          expand();
          // A full table (Slot at 4096) takes no entry until the next Clear code.
          if (slot < top_slot) {
            suffix[slot] = static_cast<std::uint8_t>(code);
            prefix[slot] = static_cast<std::uint16_t>(old_code);
            ++slot;
            old_code = static_cast<int>(c);
          }
          if (slot >= top_slot && code_size < 12) {
            top_slot <<= 1;
            ++code_size;
          }
        } else if (code > slot || slot == 0) {
          // Slot 0 means no Clear code yet: the table has no roots, so the stream is refused
          // (a code of 0 would otherwise pass as "equal to Slot").
          fail(m.code_above_slot);
        } else {
          // The code names the entry about to be made: the previous string followed by its
          // own first byte. At 12 bits that may be the table's last entry, 4095; the table is
          // then full, the width stays 12 and no entry is made until the next Clear code. A
          // 12-bit code cannot name an entry past 4095, but the table's bound is kept here.
          if (slot >= 4096) fail(m.table_overflow);
          g.TempOldCode = static_cast<std::int16_t>(old_code);
          while (old_code > static_cast<int>(high)) old_code = prefix[old_code];
          suffix[slot] = static_cast<std::uint8_t>(old_code);
          prefix[slot] = static_cast<std::uint16_t>(g.TempOldCode);
          ++slot;
          if (slot >= top_slot && code_size < 12) {
            top_slot <<= 1;
            ++code_size;
          }
          expand();
          old_code = static_cast<int>(c);
        }
      }
      // Pop the string into the line, storing each line as it completes; the stack is empty
      // whenever a new code is read.
      if (sp >= 16 && sp < left) {  // a long string that fits the line: one reversed copy
        for (int k = 0; k < sp; ++k) line[cur + k] = stack[sp - 1 - k];
        cur += sp;
        left -= sp;
        sp = 0;
      }
      while (sp > 0) {
        line[cur++] = stack[--sp];
        if (--left == 0) {
          g.AddLineToBuffer();
          cur = 0;
          left = line_width;
        }
      }
      c = ReadCode(g, m, bits, code_size);
    }
    store();
  }

  // The code reader's position in the data, held apart from the object while decoding: the
  // bits not yet taken sit at the bottom of a 64-bit word. Above them the word may hold part
  // of the next byte of the same sub-block, exactly as the file has it, so filling in more
  // bytes at the top never disturbs it.
  struct Bits {
    std::uint64_t word;
    int count;       // bits of word not yet taken
    int bytes_left;  // bytes of the sub-block not yet in word
    int next_byte;
  };
  // The object keeps at most the top bits of the last byte read (BitsLeft of CurrByte); a
  // whole byte still in the word goes back to the sub-block. Only bytes of the present
  // sub-block can be in the word beyond 8 bits (see ReadCode).
  static Bits LoadBits(const Image& g) {
    const int left = g.BitsLeft;
    const std::uint64_t word = left > 0 ? static_cast<std::uint64_t>(g.CurrByte >> (8 - left)) : 0;
    return {word, left, g.BytesLeft, g.NextByte};
  }
  static void StoreBits(Image& g, Bits b) {
    while (b.count > 8) {
      b.count -= 8;
      --b.next_byte;
      ++b.bytes_left;
    }
    g.BitsLeft = static_cast<std::int16_t>(b.count);
    g.BytesLeft = static_cast<std::int16_t>(b.bytes_left);
    g.NextByte = static_cast<std::int16_t>(b.next_byte);
    if (b.count > 0) g.CurrByte = static_cast<std::uint8_t>(b.word << (8 - b.count));
  }

  static unsigned short NextCode(Image& g, const GifMessages& m) {
    Bits bits = LoadBits(g);
    const unsigned short code = ReadCode(g, m, bits, g.CurrCodeSize);
    StoreBits(g, bits);
    return code;
  }

  // Codes are packed least significant bit first and may span up to three bytes and any
  // sub-block boundary. Sub-blocks are read only when a code needs their bytes, as a byte-
  // at-a-time reader would; inside one, eight bytes are taken in at a time.
  static unsigned short ReadCode(Image& g, const GifMessages& m, Bits& b, int size) {
    if (b.count < size) {
      if (b.bytes_left >= 8) {
        std::uint64_t w;
        std::memcpy(&w, g.ImageData.Data + b.next_byte, 8);
        b.word |= w << b.count;  // the bits already above count are these same bits
        const int whole = (63 - b.count) >> 3;
        b.next_byte += whole;
        b.bytes_left -= whole;
        b.count += 8 * whole;
      } else {
        do {
          if (b.bytes_left <= 0) {
            ReadSubBlock(g, m);
            b.next_byte = g.NextByte;
            b.bytes_left = g.BytesLeft;
          }
          b.word |= static_cast<std::uint64_t>(g.ImageData.Data[b.next_byte++]) << b.count;
          --b.bytes_left;
          b.count += 8;
        } while (b.count < size);
      }
    }
    const auto code = static_cast<unsigned short>(b.word & static_cast<std::uint64_t>(g.CodeMask[size]));
    b.word >>= size;
    b.count -= size;
    return code;
  }

  static void ReadSubBlock(Image& g, const GifMessages& m) {
    if (std::fread(&g.ImageData.Size, 1, 1, g.fr) != 1) ReadFailed(g, m.read_size);
    // A zero-length block ends the data, and the End code has not come yet.
    if (g.ImageData.Size == 0) Fail(g, m.empty_block);
    if (std::fread(g.ImageData.Data, g.ImageData.Size, 1, g.fr) != 1) ReadFailed(g, m.read_data);
    g.NextByte = 0;
    g.BytesLeft = g.ImageData.Size;
  }

  // The file ends inside the data: the line is printed, and the load ends there rather than
  // decode bytes the file never delivered.
  [[noreturn]] static void ReadFailed(Image& g, const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    Fail(g, line);
  }

  // Expand on the object's own Code and stack.
  static void DecodeCode(Image& g) {
    unsigned code = g.Code;
    int sp = g.SP;
    Expand(g.DecodeStack, sp, g.Prefix, g.Suffix, code, static_cast<std::uint16_t>(g.HighCode));
    g.Code = static_cast<std::uint16_t>(code);
    g.SP = static_cast<std::int16_t>(sp);
  }

  // Pushes the string of code, last byte first, and leaves its first (root) byte in code.
  // The chain cannot loop or overrun the stack: every entry's prefix is a code below the
  // entry, so a string has at most 4091 bytes.
  static void Expand(std::uint8_t* stack, int& sp, const std::uint16_t* prefix, const std::uint8_t* suffix,
                     unsigned& code, unsigned high) {
    while (code > high) {
      stack[sp++] = suffix[code];
      code = prefix[code];
    }
    stack[sp++] = static_cast<std::uint8_t>(code);
  }

  static void AddLineToBuffer(Image& g) {
    const int width = static_cast<int>(g.iImageWidth);
    const int height = g.ImageDesc.ImageHeight;
    // A line past the last row has nowhere to go; CurrentY stays put so it can never wrap.
    if (g.CurrentY < 0 || g.CurrentY >= height) return;
    std::memcpy(Pixels(g) + g.CurrentY * width, g.LineBuffer, static_cast<std::size_t>(width));
    if (!g.InterLaced) {
      ++g.CurrentY;
      return;
    }
    // The four passes of an interlaced GIF: every 8th row from 0, every 8th from 4, every
    // 4th from 2, every 2nd from 1.
    static constexpr std::int16_t kStep[4] = {8, 8, 4, 2};
    static constexpr std::int16_t kStart[4] = {0, 4, 2, 1};
    g.CurrentY = static_cast<std::int16_t>(g.CurrentY + kStep[g.InterlacePass]);
    while (g.CurrentY >= height && g.InterlacePass < 3) {
      ++g.InterlacePass;
      g.CurrentY = kStart[g.InterlacePass];
    }
  }

  // Every pixel p becomes the system index nearest GCTable[p], the lowest on a tie. The
  // nearest index of each of the 256 table colours is found once, then the picture is
  // rewritten in one pass. The search compares the distances before their square root: for
  // these small integers the root keeps both order and ties, so the same index wins, and
  // every distance is below the 1024 the search starts from.
  static void ConvertToSystem(Image& g, const T_PALENTRY* aPal) {
    std::memcpy(g.SystemPalette, aPal, sizeof(g.SystemPalette));
    delete[] g.TempBuffer;
    g.TempBuffer = nullptr;
    g.TempBuffer = new std::uint8_t[64000]();
    // Laid out for the compiler to compute a whole row of distances at once.
    int sr[256], sg[256], sb[256];
    for (int j = 0; j < 256; ++j) {
      sr[j] = g.SystemPalette[j].Red;
      sg[j] = g.SystemPalette[j].Green;
      sb[j] = g.SystemPalette[j].Blue;
    }
    std::uint8_t nearest[256];
    for (int i = 0; i < 256; ++i) {
      const int cr = g.GCTable[i].Red, cg = g.GCTable[i].Green, cb = g.GCTable[i].Blue;
      int distance[256];
      for (int j = 0; j < 256; ++j) {
        const int rmean = (cr + sr[j]) / 2;
        const int r = cr - sr[j], gr = cg - sg[j], b = cb - sb[j];
        distance[j] = (((512 + rmean) * r * r) >> 8) + 4 * gr * gr + (((767 - rmean) * b * b) >> 8);
      }
      int MinDistance = 1024 * 1024;
      for (int j = 0; j < 256; ++j) MinDistance = distance[j] < MinDistance ? distance[j] : MinDistance;
      int MinIndex = 0;
      while (distance[MinIndex] != MinDistance) ++MinIndex;
      nearest[i] = static_cast<std::uint8_t>(MinIndex);
      if constexpr (kSprite) {
        if (i == g.BColor) g.TempBColor = nearest[i];
      }
    }
    std::uint8_t* pixels = Pixels(g);
    if (pixels == nullptr) return;
    const std::size_t count = kSprite ? std::size_t{g.iImageWidth} * g.iImageHeight : 64000;
    for (std::size_t p = 0; p < count; ++p) g.TempBuffer[p] = nearest[pixels[p]];
    std::memcpy(pixels, g.TempBuffer, count);
  }
};
