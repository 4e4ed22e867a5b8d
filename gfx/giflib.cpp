#include "gfx/giflib.h"

#include <cstring>

#include "gfx/gif_decoder.h"

namespace {

using Decoder = GifDecoder<CGIFImage>;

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
  Decoder::Reset(*this);
}

CGIFImage::~CGIFImage() {
  Decoder::CloseFile(*this);
  delete[] ImageBuffer;
  delete[] TempBuffer;
  delete[] GIF;
}

bool CGIFImage::LoadGIFFromFile(const char* afile) {
  Decoder::Load(*this, afile, kMessages);
  return true;
}

unsigned short CGIFImage::NextCode() { return Decoder::NextCode(*this, kMessages); }

void CGIFImage::ReadSubBlock() { Decoder::ReadSubBlock(*this, kMessages); }

void CGIFImage::AddLineToBuffer() { Decoder::AddLineToBuffer(*this); }

void CGIFImage::BlitImageToBuffer(std::uint8_t* BuffPtr) {
  if (ImageBuffer != nullptr) std::memcpy(BuffPtr, ImageBuffer, 64000);
}

void CGIFImage::DecodeCode() { Decoder::DecodeCode(*this); }

void CGIFImage::ConvertGifPaletteToSystem(T_PALETA aPal) { Decoder::ConvertToSystem(*this, aPal); }

double CGIFImage::ColourDistance(RGB e1, RGB e2) { return ColourDistanceOf(e1, e2); }

unsigned int CGIFImage::GetImageWidth() { return iImageWidth; }

unsigned int CGIFImage::GetImageHeight() { return iImageHeight; }
