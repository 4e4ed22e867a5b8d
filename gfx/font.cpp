#include "gfx/font.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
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
  for (int a = 0; aStr[a] != 0; ++a) {
    const std::uint8_t* CharPtr = mFont + 16 * static_cast<unsigned char>(aStr[a]);
    for (int i = 0; i < 16; ++i) {
      const int y = aY + i;
      if (CharPtr[i] == 0 || y < 0 || y >= kHeight) continue;
      // Bit j of a row lands in column aX + 8a + 8 - j: bit 7 leftmost, one column in.
      for (int j = 0; j < 8; ++j) {
        const int x = aX + 8 * a + 8 - j;
        if ((CharPtr[i] & (1 << j)) != 0 && x >= 0 && x < kWidth) aBuffer[y * kWidth + x] = aColor;
      }
    }
  }
}
