// A PNG file of 8-bit RGB or RGBA pixels, for the tools that show the game's data to a person
// (make_previews) or to the desktop (make_icons). The game itself writes no PNG; its snapshots
// are the host's (host/runs/snapshot.h), indexed through the DAC.
#pragma once

#include <cstdint>
#include <string>

namespace maker {

// Writes w x h pixels of `channels` bytes each (3: RGB, 4: RGBA), row after row, to path.
// Returns false if the file cannot be written whole.
bool WritePng(const std::string& path, int w, int h, int channels, const std::uint8_t* pixels);

}  // namespace maker
