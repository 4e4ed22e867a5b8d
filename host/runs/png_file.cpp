/*
 * Encodes a picture with libpng into a stream that output::ReplaceFile provides, and turns the
 * outcome into a result or a report. libpng signals errors by a long jump, so what the encoder
 * needs is set up before the jump point.
 */
#include "host/runs/png_file.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/replace_file.h"
#include "output/report.h"

namespace host {
namespace {

// libpng's own handler would print its text; the caller reports the file and the reason.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

bool WritePng(std::FILE* f, const PngPicture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool indexed = picture.palette != nullptr;
  std::array<png_color, 256> palette{};
  if (indexed) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
      palette[i].red = picture.palette[3 * i];
      palette[i].green = picture.palette[3 * i + 1];
      palette[i].blue = picture.palette[3 * i + 2];
    }
  }
  const std::size_t row_bytes = static_cast<std::size_t>(picture.w) * (indexed ? 1 : 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.h));
  // libpng's row type is not const, though writing leaves the pixels alone.
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(picture.pixels + y * row_bytes);
  // A libpng error in the calls below lands here with a nonzero value. The palette and rows are
  // built above this point because a jump over their construction would skip their destructors;
  // declared here, they are released normally on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.w), static_cast<png_uint_32>(picture.h), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // image data.
  if (indexed) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const PngPicture& picture, bool* taken) {
  // Passing taken does double duty: it forbids replacing and asks for EEXIST to be told apart from
  // other errors.
  const output::Replace replace = taken != nullptr ? output::Replace::kNever : output::Replace::kAlways;
  const int error = output::ReplaceFile(path, replace, [&](std::FILE* f) { return WritePng(f, picture); });
  if (error == 0) return true;
  if (taken != nullptr && error == EEXIST) {
    *taken = true;
    return false;
  }
  output::ReportFailure("the snapshot", path, std::strerror(error));
  return false;
}

}  // namespace host
