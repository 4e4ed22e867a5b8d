// Reads back an indexed PNG as the tests need it: size, palette and the index of each pixel.
#pragma once

#include <png.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Decodes an 8-bit palette PNG with libpng into one row-major array of palette indices, so pixel
// (x, y) is pixels[y * width + x]; a file that does not open, a libpng error or another pixel
// format gives nullopt.
struct IndexedPng {
  int width = 0, height = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

inline std::optional<IndexedPng> ReadIndexedPng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  IndexedPng out;
  // libpng reports an error by longjmp, so a failure below, the png_error call included, lands
  // here to release the reader and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return std::nullopt;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
    png_error(png, "not indexed 8-bit");
  png_colorp plte = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &plte, &n);
  out.palette.assign(plte, plte + n);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  std::vector<png_bytep> rows(out.height);
  // The row pointers aim into pixels, so the image is decoded in place: in a 320-wide picture row
  // 2 starts at index 640.
  for (int y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}
