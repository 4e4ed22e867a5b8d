#include "gfx/font.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// For each glyph row byte, the 8 bytes of the cell that it sets, as they lie in memory from the
// cell's left column: bit 7 is the leftmost pixel. A whole row is then one masked 8-byte store.
constexpr std::array<std::uint64_t, 256> MakeRowMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits)
    for (unsigned k = 0; k < 8; ++k)
      if (bits & (0x80u >> k)) masks[bits] |= std::uint64_t{0xFF} << (8 * k);
  return masks;
}
constexpr std::array<std::uint64_t, 256> kRowMasks = MakeRowMasks();
static_assert(std::endian::native == std::endian::little, "row masks are laid out little-endian");
}  // namespace

CFont::CFont() { std::memset(mFont, 0, sizeof(mFont)); }

CFont::~CFont() = default;

bool CFont::LoadFont(const char* AFontName) {
  std::FILE* f = std::fopen(AFontName, "rb");
  if (f == nullptr) return false;
  if (std::fread(mFont, sizeof(mFont), 1, f) != 1) {
    std::fclose(f);
    return false;
  }
  std::fclose(f);
  return true;
}

void CFont::PrintString(std::uint8_t* aBuffer, signed int aX, signed int aY, const char* aStr,
                        std::uint8_t aColor) {
  const std::uint64_t colour8 = 0x0101010101010101ull * aColor;
  for (int a = 0; aStr[a] != 0; ++a) {
    const std::uint8_t* CharPtr = mFont + 16 * static_cast<unsigned char>(aStr[a]);
    // Bit j of a row lands in column aX + 8a + 8 - j: bit 7 leftmost, one column in.
    const int left = aX + 8 * a + 1;
    const bool whole_cell = left >= 0 && left + 7 < kWidth;
    for (int i = 0; i < 16; ++i) {
      const int y = aY + i;
      if (CharPtr[i] == 0 || y < 0 || y >= kHeight) continue;
      std::uint8_t* line = aBuffer + y * kWidth;
      if (whole_cell) {
        std::uint8_t* row = line + left;
        const std::uint64_t mask = kRowMasks[CharPtr[i]];
        std::uint64_t pixels;
        std::memcpy(&pixels, row, 8);
        pixels = (pixels & ~mask) | (colour8 & mask);
        std::memcpy(row, &pixels, 8);
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        const int x = left + k;
        if ((CharPtr[i] & (0x80 >> k)) != 0 && x >= 0 && x < kWidth) line[x] = aColor;
      }
    }
  }
}
