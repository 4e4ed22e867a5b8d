// make_data: writes the game's eight data files into a folder.
//
//   make_data <folder>
//
// The build runs it into the folder the game is started in. Every file is made in code, the
// same bytes on every machine; the status is 0, or 1 with a message if a file cannot be
// written.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/font_maker.h"
#include "tools/gif_writer.h"
#include "tools/module_maker.h"
#include "tools/palette_maker.h"
#include "tools/picture_maker.h"
#include "tools/wave_maker.h"

namespace {

bool Write(const std::string& folder, const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_data: cannot create %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "make_data: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_data <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const maker::Palette palette = maker::MakePalette();
  const maker::FontFile font = maker::MakeFont();
  bool ok = Write(folder, "vexalune.pal", maker::PaletteFile(palette));
  ok = ok && Write(folder, "stars.gif", maker::EncodeGif(maker::MakeStars(), palette));
  ok = ok && Write(folder, "ship.gif", maker::EncodeGif(maker::MakeShip(), palette));
  ok = ok && Write(folder, "meteor.gif", maker::EncodeGif(maker::MakeMeteor(), palette));
  ok = ok && Write(folder, "standard.fnt", std::vector<std::uint8_t>(font.begin(), font.end()));
  ok = ok && Write(folder, "boom.wav", maker::EncodeWave(maker::MakeShotSound()));
  ok = ok && Write(folder, "m_exp.wav", maker::EncodeWave(maker::MakeExplosionSound()));
  ok = ok && Write(folder, "aurora.mod", maker::MakeModule());
  return ok ? 0 : 1;
}
