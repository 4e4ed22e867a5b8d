/*
 * Keeps 256 colours in MainPal, black until a load fills it. Loading scales the file's 8-bit
 * values in place to DAC units, and the copy, the DAC setting and both dumps work from those
 * scaled values. A load must therefore come before them.
 */
#include "gfx/palettes.h"

#include <cstdio>
#include <cstring>

#include "gfx/fatal_error.h"
#include "gfx/vga.h"

CUniversalPalette::CUniversalPalette() { std::memset(MainPal, 0, sizeof(MainPal)); }

CUniversalPalette::~CUniversalPalette() = default;

void CUniversalPalette::Draw(std::uint8_t* /*aBuffer*/) {}

void CUniversalPalette::LoadFromFile(const char* aFileName) { LoadPalette(aFileName); }

signed int CUniversalPalette::LoadPalette(const char* APalFile) {
  std::FILE* f = std::fopen(APalFile, "rb");
  if (f == nullptr) Error("Can't open the palette file.");
  // One 768-byte item is asked for, so a short file yields 0; bytes past 768 are ignored.
  if (std::fread(MainPal, sizeof(MainPal), 1, f) != 1) {
    // Error never returns, so the file is closed first.
    std::fclose(f);
    Error("Error reading palette.");
  }
  std::fclose(f);
  Conv8bitTo6bitPal(&MainPal[0].Red);
  return 1;
}

void CUniversalPalette::GetPalette(T_PALETA aPaleta) {
  std::memcpy(aPaleta, MainPal, sizeof(MainPal));
}

void CUniversalPalette::SetUniversalPalette() { SetPalette(&MainPal[0].Red); }

void CUniversalPalette::DumpPaletteToTextFile(const char* ATextDump) {
  // Text mode: on this system a line ends in a plain line feed.
  std::FILE* f = std::fopen(ATextDump, "w");
  if (f == nullptr) Error("Can't opem text file for output from palette.");
  for (int i = 0; i < 256; ++i) {
    std::fprintf(f, "Index:%03d || Red: %03d G: %03d B: %03d\n", i, MainPal[i].Red,
                 MainPal[i].Green, MainPal[i].Blue);
  }
  std::fclose(f);
}

void CUniversalPalette::DumpPaletteToBinaryFile(const char* ABinDump) {
  std::FILE* f = std::fopen(ABinDump, "wb");
  if (f == nullptr) Error("Can't opem text file for output from palette.");
  for (int i = 0; i < 256; ++i) {
    // Entry i starts at byte 3 * i: entry 10 at byte 30.
    std::fputc(MainPal[i].Red, f);
    std::fputc(MainPal[i].Green, f);
    std::fputc(MainPal[i].Blue, f);
  }
  std::fclose(f);
}
