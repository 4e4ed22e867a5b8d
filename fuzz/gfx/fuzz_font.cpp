// The font loader on arbitrary files, then every glyph drawn, the cells partly off the frame.
#include "fuzz/gfx/fuzz_input.h"
#include "gfx/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_gfx::WriteInput(data, size);
  static std::uint8_t frame[64000];
  CFont font;
  if (!font.LoadFont(path)) return 0;
  char text[257];
  for (int c = 1; c < 256; ++c) text[c - 1] = static_cast<char>(c);
  text[255] = 0;
  font.PrintString(frame, -4, -8, text, 50);
  font.PrintString(frame, 300, 190, text, 7);
  return 0;
}
