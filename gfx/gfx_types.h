// Types shared by the graphics code: palettes and the GIF file's records.
//
// The GIF records mirror the file byte for byte (no padding, little-endian 16-bit numbers, as
// on the PC), so a loader reads each one whole with a single fread.
#pragma once

#include <cstdint>

// One palette entry. In memory every palette holds DAC units (0..63); files hold 8-bit
// intensities and are converted on loading (Conv8bitTo6bitPal).
struct T_PALENTRY {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;
};

// 256 entries in index order, 768 bytes. Being an array, it is passed by address: a function
// taking a T_PALETA reads or fills the caller's storage.
using T_PALETA = T_PALENTRY[256];

// One colour, the argument type of the colour distance.
struct RGB {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

#pragma pack(push, 1)

// The 13-byte header: signature, version and the logical screen.
struct GIF_HEAD {
  char Signature[3];
  char Version[3];
  std::uint16_t ScreenWidth;
  std::uint16_t ScreenHeight;
  std::uint8_t Packed;  // bit 7: a global colour table follows; bits 0-2: its size
  std::uint8_t BGColor;
  std::uint8_t AspectRatio;
};

// The global colour table: 256 entries of three bytes; a file supplies 2^(n+1) of them.
using GIF_GCT = T_PALENTRY[256];

// The 10-byte image descriptor.
struct GIF_IMAGE_DESC {
  std::uint8_t ImageSeparator;
  std::uint16_t ImageLeft;
  std::uint16_t ImageTop;
  std::uint16_t ImageWidth;
  std::uint16_t ImageHeight;
  std::uint8_t Packed;  // bit 7: a local colour table follows; bit 6: interlaced
};

// One data sub-block: a size byte and up to 255 bytes of packed codes.
struct GIF_DATA_BLOCK {
  std::uint8_t Size;
  std::uint8_t Data[255];
};

#pragma pack(pop)

static_assert(sizeof(T_PALETA) == 768);
static_assert(sizeof(GIF_HEAD) == 13);
static_assert(sizeof(GIF_GCT) == 768);
static_assert(sizeof(GIF_IMAGE_DESC) == 10);
static_assert(sizeof(GIF_DATA_BLOCK) == 256);
