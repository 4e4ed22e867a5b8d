// make_icons: writes the desktop's icons of the game, the player's ship, as PNG files.
//
//   make_icons <folder> <size>...
//
// Writes <folder>/<size>x<size>/apps/vexalune.png for each size, the layout of the hicolor
// icon theme, so that the folder installs as it stands. The same bytes on every machine. The
// status is 0, 2 for a bad command line, or 1 with a message if a file cannot be written.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/icon_maker.h"
#include "tools/palette_maker.h"
#include "tools/picture_maker.h"

namespace {

bool WritePng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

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
    if (ec || !WritePng(path, static_cast<int>(size), maker::MakeIcon(ship, palette, static_cast<int>(size)))) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
