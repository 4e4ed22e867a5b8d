// make_icons: writes the desktop's icons of the game, the player's ship, as PNG files.
//
//   make_icons <folder> <size>...
//
// Writes <folder>/<size>x<size>/apps/vexalune.png for each size, the layout of the hicolor
// icon theme, so that the folder installs as it stands. The same bytes on every machine. The
// status is 0, 2 for a bad command line, or 1 with a message if a file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/icon_maker.h"
#include "tools/palette_maker.h"
#include "tools/picture_maker.h"
#include "tools/png_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons <folder> <size>...\n");
    return 2;
  }
  const maker::Palette palette = maker::MakePalette();
  const maker::Picture ship = maker::MakeShip();
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "make_icons: %s: a size is 16 to 1024\n", argv[i]);
      return 2;
    }
    const std::string dir = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/vexalune.png";
    if (ec || !maker::WritePng(path, static_cast<int>(size), static_cast<int>(size), 4,
                                        maker::MakeIcon(ship, palette, static_cast<int>(size)).data())) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
