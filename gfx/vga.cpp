#include "gfx/vga.h"

#include <array>

#include "machine/pc.h"

namespace {

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kInputStatus1 = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 8;  // bit 3 of input status 1
constexpr std::uint32_t kVideoMemory = 0xA0000;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// round(v * 63 / 255): never exactly half-way, so the direction of rounding never matters.
// A shift by two would be wrong at both ends (3 gives 1, not 0; 253 gives 63, not 62).
constexpr std::array<std::uint8_t, 256> MakeConvTable() {
  std::array<std::uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>((v * 63 + 127) / 255);
  return t;
}
constexpr std::array<std::uint8_t, 256> kConv8to6 = MakeConvTable();

bool InRetrace() { return (pc::inp(kInputStatus1) & kVerticalRetrace) != 0; }

}  // namespace

void SetVideoMode(unsigned int mode) { pc::bios_set_video_mode(static_cast<std::uint8_t>(mode)); }

unsigned int GetVideoMode() { return pc::bios_get_video_mode(); }

void PutPixel(int x, int y, unsigned int colour) {
  if (x > kWidth - 1 || y > kHeight - 1 || x < 0 || y < 0) return;
  pc::phys(kVideoMemory)[y * kWidth + x] = static_cast<std::uint8_t>(colour);
}

void SetRGBColor(unsigned int index, unsigned int red, unsigned int green, unsigned int blue) {
  pc::outp(kDacWriteIndex, static_cast<std::uint8_t>(index));
  pc::outp(kDacData, static_cast<std::uint8_t>(red));
  pc::outp(kDacData, static_cast<std::uint8_t>(green));
  pc::outp(kDacData, static_cast<std::uint8_t>(blue));
}

void GetRGBColor(unsigned int index, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  pc::outp(kDacReadIndex, static_cast<std::uint8_t>(index));
  *red = pc::inp(kDacData);
  *green = pc::inp(kDacData);
  *blue = pc::inp(kDacData);
}

void VgaWaitVR() {
  while (!InRetrace()) {
  }
}

void VgaWaitNoVR() {
  while (InRetrace()) {
  }
}

unsigned int Conv8bitTo6bit(unsigned int value) { return kConv8to6[value & 0xFF]; }

void Conv8bitTo6bitPal(std::uint8_t* block) {
  for (int i = 0; i < 768; ++i) block[i] = kConv8to6[block[i]];
}

void SetPalette(const std::uint8_t* block) {
  // The DAC moves to the next entry by itself after each blue byte, so one index write
  // serves all 256 entries. Each half is one burst begun inside a retrace, while the beam
  // shows nothing; the second wait passes at once if the first retrace is still running.
  pc::outp(kDacWriteIndex, 0);
  VgaWaitVR();
  for (int i = 0; i < 384; ++i) pc::outp(kDacData, block[i]);
  VgaWaitVR();
  for (int i = 384; i < 768; ++i) pc::outp(kDacData, block[i]);
}
