// The system palette: loading and converting the file, the copy out, the DAC and the dumps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gfx/palettes.h"
#include "gfx/vga.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::MachineTest;
using gfx_test::ScratchDir;

// Supplies the bound machine for the test that goes through the DAC; the other palette tests do
// without one.
class PaletteDacTest : public MachineTest {};

Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Reads the 256 entries as 768 consecutive bytes from the first Red on, which relies on entries of
// three bytes without padding.
Bytes Copied(CUniversalPalette& p) {
  T_PALETA out;
  p.GetPalette(out);
  const auto* b = &out[0].Red;
  return Bytes(b, b + 768);
}

TEST(UniversalPalette, IsBlackUntilLoaded) {
  CUniversalPalette p;
  EXPECT_EQ(Copied(p), Bytes(768, 0));
}

TEST(UniversalPalette, LoadsTheFirst768BytesInDacUnits) {
  ScratchDir dir;
  const struct {
    std::size_t size;
    std::uint8_t fill;
  } cases[] = {{768, 255}, {768, 2}, {769, 128}, {5000, 3}};
  // The first entry is checked against fixed numbers, 255 to 63, 128 to 32 and 0 to 0; the rest go
  // through the conversion function. Sizes above 768 show that extra bytes are ignored.
  for (const auto& c : cases) {
    Bytes file(c.size, c.fill);
    file[0] = 255, file[1] = 128, file[2] = 0;
    CUniversalPalette p;
    EXPECT_EQ(p.LoadPalette(dir.Write("v.pal", file).c_str()), 1);
    Bytes want(768, static_cast<std::uint8_t>(Conv8bitTo6bit(c.fill)));
    want[0] = 63, want[1] = 32, want[2] = 0;
    EXPECT_EQ(Copied(p), want) << c.size << " bytes of " << int(c.fill);
  }
}

TEST_F(PaletteDacTest, SetUniversalPaletteShowsEntryIAtDacEntryI) {
  ScratchDir dir;
  Bytes file(768);
  // Multiplying by 5 modulo 256 passes through all 256 byte values before repeating, so
  // neighbouring entries and channels differ and a shifted or swapped one is noticed.
  for (int i = 0; i < 768; ++i) file[i] = static_cast<std::uint8_t>(i * 5);
  CUniversalPalette p;
  p.LoadFromFile(dir.Write("v.pal", file).c_str());
  p.SetUniversalPalette();
  const Bytes held = Copied(p);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t r, g, b;
    GetRGBColor(static_cast<unsigned>(i), &r, &g, &b);
    ASSERT_EQ((Bytes{r, g, b}), (Bytes{held[3 * i], held[3 * i + 1], held[3 * i + 2]})) << i;
  }
}

TEST(UniversalPalette, DumpsHoldTheValuesAsHeld) {
  ScratchDir dir;
  Bytes file(768, 0);
  file[0] = 255, file[1] = 128, file[2] = 0;
  // Byte 765 = 3 * 255 is the red of the last entry; 3 converts to 1, the value expected in the
  // last line.
  file[765] = 3;
  CUniversalPalette p;
  p.LoadPalette(dir.Write("v.pal", file).c_str());

  p.DumpPaletteToTextFile(dir.Path("dump.txt").c_str());
  std::ifstream text(dir.Path("dump.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "Index:000 || Red: 063 G: 032 B: 000");
  EXPECT_EQ(lines[1], "Index:001 || Red: 000 G: 000 B: 000");
  EXPECT_EQ(lines[255], "Index:255 || Red: 001 G: 000 B: 000");

  p.DumpPaletteToBinaryFile(dir.Path("dump.pal").c_str());
  const Bytes bin = ReadAll(dir.Path("dump.pal"));
  // The binary dump is just the 768 held bytes, with no header and no conversion back to 8 bits.
  EXPECT_EQ(bin, Copied(p));
  // Loading a dump back converts it a second time: 63 becomes 16.
  CUniversalPalette again;
  again.LoadPalette(dir.Path("dump.pal").c_str());
  // 63 * 63 / 255 is about 15.6, hence 16.
  EXPECT_EQ(Copied(again)[0], 16);
}

TEST(UniversalPalette, DrawLeavesTheBufferAlone) {
  CUniversalPalette p;
  // A nonzero fill, so that clearing the buffer would be noticed too.
  Bytes buffer(64000, 0x5A);
  p.Draw(buffer.data());
  EXPECT_EQ(buffer, Bytes(64000, 0x5A));
}

}  // namespace
