#include "host/runs/snapshot.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/replace_file.h"
#include "output/report.h"

namespace host {
namespace {

// libpng's own handler would print its text; the caller reports the file and the reason.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

bool WritePng(std::FILE* f, const machine::ScanOut& frame) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  static std::array<std::uint8_t, machine::kScreenBytes> blank{};
  // Only mode 13h shows the graphics window; a text-mode frame is written black.
  const bool graphics = frame.mode == 0x13;
  const std::uint8_t* pixels = graphics ? frame.pixels.data() : blank.data();
  std::array<png_color, 256> palette{};
  if (graphics) {
    for (int i = 0; i < 256; ++i) {
      palette[i].red = machine::DacTo8Bit(frame.dac[3 * i]);
      palette[i].green = machine::DacTo8Bit(frame.dac[3 * i + 1]);
      palette[i].blue = machine::DacTo8Bit(frame.dac[3 * i + 2]);
    }
  }
  std::array<png_bytep, machine::kScreenHeight> rows{};
  for (int y = 0; y < machine::kScreenHeight; ++y)
    rows[y] = const_cast<png_bytep>(pixels + y * machine::kScreenWidth);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, machine::kScreenWidth, machine::kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), 256);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteSnapshotPng(const std::string& path, const machine::ScanOut& frame, bool* taken) {
  const output::Replace replace = taken != nullptr ? output::Replace::kNever : output::Replace::kAlways;
  const int error = output::ReplaceFile(path, replace, [&](std::FILE* f) { return WritePng(f, frame); });
  if (error == 0) return true;
  if (taken != nullptr && error == EEXIST) {
    *taken = true;
    return false;
  }
  output::ReportFailure("the snapshot", path, std::strerror(error));
  return false;
}

}  // namespace host
