/*
 * Streams 8-bit pixels through libpng into a stdio file, gathering libpng's write errors in one
 * clean-up branch.
 */
#include "tools/png_file.h"

#include <png.h>

#include <cstdio>

namespace maker {

bool WritePng(const std::string& path, int w, int h, int channels, const std::uint8_t* pixels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must precede the writing calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding: at 100 RGB pixels, row 2 starts at byte 600.
  for (int y = 0; y < h; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * w * channels);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show only here.
  return std::fclose(f) == 0;
}

}  // namespace maker
