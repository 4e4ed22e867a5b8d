#include "gfx/gif_decoder.h"

#include <cstring>

#include "gfx/fatal_error.h"
#include "gfx/vga.h"

namespace {

// The string table: codes 0..4095.
constexpr unsigned kTableSize = 4096;

// Pushes the string of code, last byte first, and leaves its first (root) byte in code.
// The chain cannot loop or overrun the stack: every entry's prefix is a code below the
// entry, so a string has at most 4091 bytes.
inline void DecodeCode(std::uint8_t* stack, int& sp, const std::uint16_t* prefix, const std::uint8_t* suffix,
                       unsigned& code, unsigned high) {
  while (code > high) {
    stack[sp++] = suffix[code];
    code = prefix[code];
  }
  stack[sp++] = static_cast<std::uint8_t>(code);
}

}  // namespace

// The code reader's position in the data, held apart from the members while decoding: the
// bits not yet taken sit at the bottom of a 64-bit word. Above them the word may hold part
// of the next byte of the same sub-block, exactly as the file has it, so filling in more
// bytes at the top never disturbs it.
struct GifDecoder::Bits {
  std::uint64_t word;
  int count;       // bits of word not yet taken
  int bytes_left;  // bytes of the sub-block not yet in word
  int next_byte;
};

GifDecoder::GifDecoder(const GifMessages& messages, SizeRule rule) : messages_(messages), rule_(rule) {
  for (int n = 0; n <= 12; ++n) CodeMask[n] = (1 << n) - 1;
}

GifDecoder::~GifDecoder() { CloseFile(); }

void GifDecoder::CloseFile() {
  if (fr != nullptr) std::fclose(fr);
  fr = nullptr;
}

// Error unwinds through the loader, so the file is closed on the way out as well; closing it
// first keeps a survivor of the exit (a test) from holding it.
void GifDecoder::Fail(const char* message) {
  CloseFile();
  Error(message);
}

void GifDecoder::Open(const char* file) {
  const GifMessages& m = messages_;
  GIF = file;
  fr = std::fopen(GIF.c_str(), "rb");
  if (fr == nullptr) Fail(m.open);

  if (std::fread(&Header, sizeof(Header), 1, fr) != 1) Fail(m.header);
  if ((Header.Packed & 0x80) != 0) {
    TableSize = static_cast<std::uint16_t>(1u << ((Header.Packed & 7) + 1));
    for (int i = 0; i < TableSize; ++i) {
      if (std::fread(&GCTable[i], sizeof(GCTable[i]), 1, fr) != 1) Fail(m.gctable);
    }
  }
  Conv8bitTo6bitPal(&GCTable[0].Red);

  if (std::fread(&ImageDesc, sizeof(ImageDesc), 1, fr) != 1) Fail(m.descriptor);
  if ((ImageDesc.Packed & 0x80) != 0) Fail(m.local_table);
  InterLaced = (ImageDesc.Packed & 0x40) != 0;

  if (std::fread(&LZWCodeSize, 1, 1, fr) != 1) Fail(m.code_size_missing);
  if (LZWCodeSize < 2 || LZWCodeSize > 9) Fail(m.code_size);

  const unsigned width = ImageDesc.ImageWidth;
  const unsigned height = ImageDesc.ImageHeight;
  if (rule_ == SizeRule::kFitsTheScreen) {
    if (width < 1 || width > 320 || height < 1 || height > 200) Fail(m.picture_size);
  } else {
    if (width != 320 || height != 200) Fail(m.picture_size);
  }
}

void GifDecoder::Decode(std::uint8_t* pixels) {
  pixels_ = pixels;
  BytesLeft = BitsLeft = 0;
  CurrentY = OldCode = TempOldCode = SP = BufCnt = CurrBuf = 0;
  Slot = 0;
  InterlacePass = 0;
  NextByte = -1;
  CurrCodeSize = static_cast<std::int16_t>(LZWCodeSize + 1);
  ClearCode = static_cast<std::int16_t>(1 << LZWCodeSize);
  EndingCode = static_cast<std::int16_t>(ClearCode + 1);
  HighCode = static_cast<std::int16_t>(ClearCode - 1);

  C = NextCode();
  BufCnt = static_cast<std::int16_t>(ImageDesc.ImageWidth);
  DecodeLoop();
  CloseFile();
  pixels_ = nullptr;
}

// The decoding loop. Its state lives in locals while it runs and goes back into the members
// whenever the loop leaves or calls out (a store through a byte pointer, such as a pixel,
// could otherwise alias any member and force it to be read again).
void GifDecoder::DecodeLoop() {
  const GifMessages& m = messages_;
  const unsigned clear = static_cast<std::uint16_t>(ClearCode);
  const unsigned ending = static_cast<std::uint16_t>(EndingCode);
  const unsigned high = static_cast<std::uint16_t>(HighCode);
  const int line_width = ImageDesc.ImageWidth;
  std::uint16_t* const prefix = Prefix;
  std::uint8_t* const suffix = Suffix;
  std::uint8_t* const stack = DecodeStack;
  std::uint8_t* const line = LineBuffer;
  Bits bits = LoadBits();
  unsigned c = C;
  unsigned code = Code;
  unsigned slot = Slot;
  unsigned top_slot = TopSlot;
  int code_size = CurrCodeSize;
  int old_code = OldCode;
  int sp = SP;
  int cur = CurrBuf;
  int left = BufCnt;
  auto store = [&] {
    StoreBits(bits);
    C = static_cast<std::uint16_t>(c);
    Code = static_cast<std::uint16_t>(code);
    Slot = static_cast<std::uint16_t>(slot);
    TopSlot = static_cast<std::uint16_t>(top_slot);
    CurrCodeSize = static_cast<std::int16_t>(code_size);
    OldCode = static_cast<std::int16_t>(old_code);
    SP = static_cast<std::int16_t>(sp);
    CurrBuf = static_cast<std::int16_t>(cur);
    BufCnt = static_cast<std::int16_t>(left);
  };
  auto fail = [&](const char* message) {
    store();
    Fail(message);
  };
  auto expand = [&] { DecodeCode(stack, sp, prefix, suffix, code, high); };
  while (c != ending) {
    if (c == clear) {
      code_size = LZWCodeSize + 1;
      slot = ending + 1;
      top_slot = 1u << code_size;
      while (c == clear) c = ReadCode(bits, code_size);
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
        if (slot >= kTableSize) fail(m.table_overflow);
        TempOldCode = static_cast<std::int16_t>(old_code);
        while (old_code > static_cast<int>(high)) old_code = prefix[old_code];
        suffix[slot] = static_cast<std::uint8_t>(old_code);
        prefix[slot] = static_cast<std::uint16_t>(TempOldCode);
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
        AddLineToBuffer();
        cur = 0;
        left = line_width;
      }
    }
    c = ReadCode(bits, code_size);
  }
  store();
}

// The members keep at most the top bits of the last byte read (BitsLeft of CurrByte); a
// whole byte still in the word goes back to the sub-block. Only bytes of the present
// sub-block can be in the word beyond 8 bits (see ReadCode).
GifDecoder::Bits GifDecoder::LoadBits() const {
  const int left = BitsLeft;
  const std::uint64_t word = left > 0 ? static_cast<std::uint64_t>(CurrByte >> (8 - left)) : 0;
  return {word, left, BytesLeft, NextByte};
}

void GifDecoder::StoreBits(Bits b) {
  while (b.count > 8) {
    b.count -= 8;
    --b.next_byte;
    ++b.bytes_left;
  }
  BitsLeft = static_cast<std::int16_t>(b.count);
  BytesLeft = static_cast<std::int16_t>(b.bytes_left);
  NextByte = static_cast<std::int16_t>(b.next_byte);
  if (b.count > 0) CurrByte = static_cast<std::uint8_t>(b.word << (8 - b.count));
}

unsigned short GifDecoder::NextCode() {
  Bits bits = LoadBits();
  const unsigned short code = ReadCode(bits, CurrCodeSize);
  StoreBits(bits);
  return code;
}

// Codes are packed least significant bit first and may span up to three bytes and any
// sub-block boundary. Sub-blocks are read only when a code needs their bytes, as a byte-at-a-
// time reader would; inside one, eight bytes are taken in at a time.
inline unsigned short GifDecoder::ReadCode(Bits& b, int size) {
  if (b.count < size) {
    if (b.bytes_left >= 8) {
      std::uint64_t w;
      std::memcpy(&w, ImageData.Data + b.next_byte, 8);
      b.word |= w << b.count;  // the bits already above count are these same bits
      const int whole = (63 - b.count) >> 3;
      b.next_byte += whole;
      b.bytes_left -= whole;
      b.count += 8 * whole;
    } else {
      do {
        if (b.bytes_left <= 0) {
          ReadSubBlock();
          b.next_byte = NextByte;
          b.bytes_left = BytesLeft;
        }
        b.word |= static_cast<std::uint64_t>(ImageData.Data[b.next_byte++]) << b.count;
        --b.bytes_left;
        b.count += 8;
      } while (b.count < size);
    }
  }
  const auto code = static_cast<unsigned short>(b.word & static_cast<std::uint64_t>(CodeMask[size]));
  b.word >>= size;
  b.count -= size;
  return code;
}

void GifDecoder::ReadSubBlock() {
  if (std::fread(&ImageData.Size, 1, 1, fr) != 1) ReadFailed(messages_.read_size);
  // A zero-length block ends the data, and the End code has not come yet.
  if (ImageData.Size == 0) Fail(messages_.empty_block);
  if (std::fread(ImageData.Data, ImageData.Size, 1, fr) != 1) ReadFailed(messages_.read_data);
  NextByte = 0;
  BytesLeft = ImageData.Size;
}

// The file ends inside the data: the line is printed, and the load ends there rather than
// decode bytes the file never delivered.
void GifDecoder::ReadFailed(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  Fail(line);
}

void GifDecoder::AddLineToBuffer() {
  const int width = ImageDesc.ImageWidth;
  const int height = ImageDesc.ImageHeight;
  // A line past the last row has nowhere to go; CurrentY stays put so it can never wrap.
  if (CurrentY < 0 || CurrentY >= height) return;
  std::memcpy(pixels_ + CurrentY * width, LineBuffer, static_cast<std::size_t>(width));
  if (!InterLaced) {
    ++CurrentY;
    return;
  }
  // The four passes of an interlaced GIF: every 8th row from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1.
  static constexpr std::int16_t kStep[4] = {8, 8, 4, 2};
  static constexpr std::int16_t kStart[4] = {0, 4, 2, 1};
  CurrentY = static_cast<std::int16_t>(CurrentY + kStep[InterlacePass]);
  while (CurrentY >= height && InterlacePass < 3) {
    ++InterlacePass;
    CurrentY = kStart[InterlacePass];
  }
}
