#include "gfx/giflib.h"

#include <cstring>

#include "gfx/colour_match.h"
#include "gfx/gif_decoder.h"

namespace {

constexpr GifMessages kMessages = {
    "Error opening gif image file.",
    "Error reading header of file.",
    "Error reading GCTable",
    "Error reading image descriptor",
    "Local color table is not supported",
    "Invalid LZWCodeSize.Not supported compression method.Maybe too new file format.Only GIF "
    "87a supported.",
    "Invalid LZWCodeSize",
    "Only supported resolution is 320x200.",
    "Error bad code.",
    "Wrong code size.",
    "LZWCodeSIze overflow.",
    "Error empty picture block !!",
    "Error reading header",
    "Error reading header",
};

}  // namespace

CGIFImage::CGIFImage()
    : iImageWidth(0), iImageHeight(0), ImageBuffer(nullptr), TempBuffer(nullptr) {
  std::memset(SystemPalette, 0, sizeof(SystemPalette));
  std::memset(GifPalette, 0, sizeof(GifPalette));
}

CGIFImage::~CGIFImage() {
  delete[] ImageBuffer;
  delete[] TempBuffer;
}

bool CGIFImage::LoadGIFFromFile(const char* afile) {
  GifDecoder decoder(kMessages, GifDecoder::SizeRule::kScreen);
  decoder.Open(afile);
  iImageWidth = decoder.ImageDesc.ImageWidth;
  iImageHeight = decoder.ImageDesc.ImageHeight;
  // Cleared, so rows a short stream never delivers are colour 0 rather than leftovers.
  delete[] ImageBuffer;
  ImageBuffer = nullptr;
  ImageBuffer = new std::uint8_t[64000]();
  std::memcpy(GifPalette, decoder.GCTable, sizeof(GifPalette));
  decoder.Decode(ImageBuffer);
  return true;
}

void CGIFImage::BlitImageToBuffer(std::uint8_t* BuffPtr) {
  if (ImageBuffer != nullptr) std::memcpy(BuffPtr, ImageBuffer, 64000);
}

// Every pixel p becomes the system index nearest the file's colour p, the lowest on a tie:
// the nearest index of each of the 256 table colours is found once, then the picture is
// rewritten in one pass.
void CGIFImage::ConvertGifPaletteToSystem(T_PALETA aPal) {
  std::memcpy(SystemPalette, aPal, sizeof(SystemPalette));
  delete[] TempBuffer;
  TempBuffer = nullptr;
  TempBuffer = new std::uint8_t[64000]();
  std::uint8_t nearest[256];
  NearestColours(GifPalette, SystemPalette, nearest);
  if (ImageBuffer == nullptr) return;
  for (std::size_t p = 0; p < 64000; ++p) TempBuffer[p] = nearest[ImageBuffer[p]];
  std::memcpy(ImageBuffer, TempBuffer, 64000);
}

double CGIFImage::ColourDistance(RGB e1, RGB e2) { return ColourDistanceOf(e1, e2); }

unsigned int CGIFImage::GetImageWidth() { return iImageWidth; }

unsigned int CGIFImage::GetImageHeight() { return iImageHeight; }
