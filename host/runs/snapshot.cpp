#include "host/runs/snapshot.h"

#include <array>
#include <cstdint>

#include "host/runs/png_file.h"

namespace host {

bool WriteSnapshotPng(const std::string& path, const machine::ScanOut& frame, bool* taken) {
  static const std::array<std::uint8_t, machine::kScreenBytes> blank{};
  // Only mode 13h shows the graphics window; a text-mode frame is written black.
  const bool graphics = frame.mode == 0x13;
  std::array<std::uint8_t, 256 * 3> palette{};
  if (graphics) {
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = machine::DacTo8Bit(frame.dac[i]);
  }
  PngPicture picture;
  picture.w = machine::kScreenWidth;
  picture.h = machine::kScreenHeight;
  picture.pixels = graphics ? frame.pixels.data() : blank.data();
  picture.palette = palette.data();
  return WritePngFile(path, picture, taken);
}

}  // namespace host
