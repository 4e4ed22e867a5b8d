// The system palette: the one set of 256 colours the DAC shows for the whole run.
//
// Who calls: the main program owns one instance. It calls LoadFromFile("vexalune.pal") once
// (a failure ends the program through Error inside the call), GetPalette into its own T_PALETA
// (handed on to every picture's ConvertGifPaletteToSystem), and after the switch to mode 13h
// SetUniversalPalette (which polls the retrace bit, so machine time passes in it). The dumps
// and Draw are tools; the game does not call them.
#pragma once

#include <cstdint>

#include "gfx/gfx_types.h"

class CUniversalPalette {
 public:
  CUniversalPalette();
  ~CUniversalPalette();  // deliberately not virtual: nothing is ever deleted through a base

  // Draws nothing.
  virtual void Draw(std::uint8_t* aBuffer);
  // LoadPalette(aFileName), its result dropped.
  virtual void LoadFromFile(const char* aFileName);

  // Reads 768 bytes of 8-bit RGB, stores them in DAC units and returns 1; a missing or short
  // file ends the program through Error.
  signed int LoadPalette(const char* APalFile);
  // Copies the 768 bytes of the palette into the caller's storage.
  void GetPalette(T_PALETA aPaleta);
  // Loads the DAC from the palette (SetPalette).
  void SetUniversalPalette();
  // 256 lines "Index:%03d || Red: %03d G: %03d B: %03d" of the values held (DAC units).
  void DumpPaletteToTextFile(const char* ATextDump);
  // The 768 bytes as held, in the palette file's layout.
  void DumpPaletteToBinaryFile(const char* ABinDump);

 private:
  [[maybe_unused]] std::uint8_t PalFile[256];  // never read or written; kept for the layout
  T_PALETA MainPal;
};
