// gfx_loader KIND FILE: runs one graphics loader on a fresh machine, as the game would, so a
// test can see its message and exit status as the parent process does.
//   palette    CUniversalPalette::LoadFromFile
//   background CGIFImage::LoadGIFFromFile
//   sprite     CSprite::LoadSpriteFromFile
//   font       CFont::LoadFont, a failure answered as the score display does
//   textdump / bindump   the palette dumps into FILE
//   error      Error(FILE): FILE is the message
// Prints nothing of its own; returns 0 after a load that succeeds.
#include <cstdio>
#include <cstring>

#include "gfx/font.h"
#include "gfx/fatal_error.h"
#include "gfx/giflib.h"
#include "gfx/palettes.h"
#include "gfx/sprite.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

int Run(const char* kind, const char* file) {
  if (std::strcmp(kind, "palette") == 0) {
    CUniversalPalette palette;
    palette.LoadFromFile(file);
  } else if (std::strcmp(kind, "background") == 0) {
    CGIFImage image;
    image.LoadGIFFromFile(file);
  } else if (std::strcmp(kind, "sprite") == 0) {
    CSprite sprite;
    sprite.LoadSpriteFromFile(file);
  } else if (std::strcmp(kind, "font") == 0) {
    CFont font;
    if (!font.LoadFont(file)) Error("Can't open file: standard.fnt");
  } else if (std::strcmp(kind, "textdump") == 0) {
    CUniversalPalette palette;
    palette.DumpPaletteToTextFile(file);
  } else if (std::strcmp(kind, "bindump") == 0) {
    CUniversalPalette palette;
    palette.DumpPaletteToBinaryFile(file);
  } else if (std::strcmp(kind, "error") == 0) {
    Error(file);
  } else {
    std::fprintf(stderr, "gfx_loader: unknown kind %s\n", kind);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gfx_loader KIND FILE\n");
    return 2;
  }
  machine::Machine m({machine::ClockMode::kFast, 0});
  machine::Machine::Bind bind(m);
  try {
    return Run(argv[1], argv[2]);
  } catch (const pc::ProcessExit& e) {
    std::fflush(stdout);
    return e.status;
  }
}
