// A picture written as an 8-bit PNG, indexed with a 256-entry palette or RGB, through libpng
// and output/replace_file (a unique temporary, synced, then renamed), so a reader never sees
// half a file and no link is ever followed. The snapshots (host/runs/snapshot) and the
// window's F12 picture (host/window/picture_shot) both write through here.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct PngPicture {
  int w = 0, h = 0;
  const std::uint8_t* pixels = nullptr;   // rows top down, unpadded: w bytes each, 3 * w for RGB
  const std::uint8_t* palette = nullptr;  // 256 entries of red, green, blue; null for RGB pixels
};

// Writes path, replacing what is there. When it cannot, reports it (one line on standard
// error naming it "the snapshot", output/report.h), leaves no partial file and returns false.
// With taken given, an existing path is never replaced: the result is then false with *taken
// set, and nothing is reported (the caller picks another name).
bool WritePngFile(const std::string& path, const PngPicture& picture, bool* taken = nullptr);

}  // namespace host
