#include "gfx/sprite.h"

#include <cstring>

#include "gfx/colour_match.h"
#include "gfx/gif_decoder.h"

namespace {

constexpr GifMessages kMessages = {
    "Can't open image file",
    "Error reading header.",
    "Errorreading Global Color TAble.",
    "Error reading local image descriptor",
    "Local color table is not supported.",
    "Error reading LZWCodeSize",
    "Wrong size LZWCodeSize",
    "Wrong sprite size.",
    "Error wrong code",
    "Wrong code value.",
    "LZWCodeSIze overflow.",
    "Error empty image block!!",
    "Error reading header.",
    "Error reading header",
};

constexpr std::uint32_t kScreenWidth = 320;
constexpr std::uint32_t kScreenHeight = 200;

// One row of a sprite over the frame, transparent pixels left out. Eight pixels at a time in
// a 64-bit word: each byte of the source that differs from the transparent value replaces
// the frame's byte, the others keep it.
void DrawRow(std::uint8_t* dest, const std::uint8_t* source, std::uint32_t count, std::uint8_t transparent) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t t = kOnes * transparent;
  std::uint32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    std::uint64_t s, d;
    std::memcpy(&s, source + j, 8);
    std::memcpy(&d, dest + j, 8);
    const std::uint64_t x = s ^ t;
    // Bit 7 of each byte: set where that byte of x is not zero, without carries across bytes.
    const std::uint64_t high = (((x & kLow7) + kLow7) | x) & ~kLow7;
    const std::uint64_t opaque = (high >> 7) * 0xFF;
    d = (s & opaque) | (d & ~opaque);
    std::memcpy(dest + j, &d, 8);
  }
  for (; j < count; ++j) {
    if (source[j] != transparent) dest[j] = source[j];
  }
}

}  // namespace

CSprite::CSprite()
    : LastMoveFrame(0),
      cX(80),
      cY(170),
      BackgroundSet(false),
      iImageWidth(0),
      iImageHeight(0),
      SpriteBuffer(nullptr),
      TempBuffer(nullptr),
      BColor(0),
      TempBColor(0) {
  std::memset(SystemPalette, 0, sizeof(SystemPalette));
  std::memset(SpritePalette, 0, sizeof(SpritePalette));
}

CSprite::CSprite(const CSprite& X) : CSprite() {
  cX = X.cX;
  cY = X.cY;
  iImageWidth = X.iImageWidth;
  iImageHeight = X.iImageHeight;
  TempBColor = X.TempBColor;
  LastMoveFrame = X.LastMoveFrame;
  const std::size_t size = std::size_t{iImageWidth} * iImageHeight;
  SpriteBuffer = new std::uint8_t[size]();
  if (X.SpriteBuffer != nullptr) std::memcpy(SpriteBuffer, X.SpriteBuffer, size);
}

void CSprite::operator=(const CSprite& X) {
  if (&X == this) return;
  cX = X.cX;
  cY = X.cY;
  iImageWidth = X.iImageWidth;
  iImageHeight = X.iImageHeight;
  TempBColor = X.TempBColor;
  LastMoveFrame = X.LastMoveFrame;
  delete[] SpriteBuffer;
  const std::size_t size = std::size_t{iImageWidth} * iImageHeight;
  SpriteBuffer = new std::uint8_t[size]();
  if (X.SpriteBuffer != nullptr) std::memcpy(SpriteBuffer, X.SpriteBuffer, size);
}

bool CSprite::LoadSpriteFromFile(const char* sfile) {
  GifDecoder decoder(kMessages, GifDecoder::SizeRule::kFitsTheScreen);
  decoder.Open(sfile);
  BColor = decoder.Header.BGColor;
  iImageWidth = decoder.ImageDesc.ImageWidth;
  iImageHeight = decoder.ImageDesc.ImageHeight;
  // Cleared, so rows a short stream never delivers are colour 0 rather than leftovers.
  delete[] SpriteBuffer;
  SpriteBuffer = nullptr;
  SpriteBuffer = new std::uint8_t[std::size_t{iImageWidth} * iImageHeight]();
  std::memcpy(SpritePalette, decoder.GCTable, sizeof(SpritePalette));
  decoder.Decode(SpriteBuffer);
  return true;
}

void CSprite::SetCoords(signed int ax, signed int ay) {
  cX = ax;
  cY = ay;
}

void CSprite::DrawSpriteToBuffer(std::uint8_t* BuffPtr) {
  if (SpriteBuffer == nullptr) return;
  // Unsigned comparisons, as the game has always drawn: a negative coordinate is a huge one
  // and lands at the right or bottom edge, never at 0.
  std::uint32_t x = static_cast<std::uint32_t>(cX);
  std::uint32_t y = static_cast<std::uint32_t>(cY);
  if (x > kScreenWidth - iImageWidth) x = kScreenWidth - iImageWidth;
  if (y > kScreenHeight - iImageHeight) y = kScreenHeight - iImageHeight;
  const std::uint8_t transparent = TempBColor;
  for (std::uint32_t i = 0; i < iImageHeight; ++i) {
    DrawRow(BuffPtr + (i + y) * kScreenWidth + x, SpriteBuffer + i * iImageWidth, iImageWidth, transparent);
  }
}

// As the background's, over the sprite's own pixels; the transparent value becomes the system
// index nearest the file's background colour.
void CSprite::ConvertGifPaletteToSystem(T_PALETA aPal) {
  std::memcpy(SystemPalette, aPal, sizeof(SystemPalette));
  delete[] TempBuffer;
  TempBuffer = nullptr;
  TempBuffer = new std::uint8_t[64000]();
  std::uint8_t nearest[256];
  NearestColours(SpritePalette, SystemPalette, nearest);
  TempBColor = nearest[BColor];
  if (SpriteBuffer == nullptr) return;
  const std::size_t count = std::size_t{iImageWidth} * iImageHeight;
  for (std::size_t p = 0; p < count; ++p) TempBuffer[p] = nearest[SpriteBuffer[p]];
  std::memcpy(SpriteBuffer, TempBuffer, count);
}

double CSprite::ColourDistance(RGB e1, RGB e2) { return ColourDistanceOf(e1, e2); }

unsigned int CSprite::GetImageWidth() { return iImageWidth; }

unsigned int CSprite::GetImageHeight() { return iImageHeight; }

bool CSprite::CheckHit(signed int ax, signed int ay) {
  // 32-bit arithmetic that wraps as the PC's did, without signed overflow.
  auto add = [](std::int32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
  };
  const std::int32_t left1 = cX;
  const std::int32_t right1 = add(cX, iImageWidth);
  const std::int32_t top1 = cY;
  const std::int32_t bottom1 = add(cY, iImageHeight);
  const std::int32_t left2 = ax;
  const std::int32_t right2 = add(ax, 4);
  const std::int32_t top2 = ay;
  const std::int32_t bottom2 = add(ay, 4);
  if (bottom1 < top2) return false;
  if (top1 > bottom2) return false;
  if (right1 < left2) return false;
  if (left1 > right2) return false;
  return true;
}

CSprite::~CSprite() {
  delete[] SpriteBuffer;
  delete[] TempBuffer;
}
