// F12's file names: vexalune0000.png, vexalune0001.png, ... the next number free in the
// snapshot folder, so a new session never overwrites an old one's pictures. Called on the
// window thread when F12 goes down.
#pragma once

#include <optional>
#include <string>

namespace host::window {

// The path of the first free name numbered `*next` or later in `dir`; moves *next past it.
// nullopt when 0000 to 9999 are all taken. The GIF key's clips are named the same way with
// their own extension (vexalune0000.gif).
std::optional<std::string> NextSnapshotPath(const std::string& dir, int* next, const char* extension = ".png");

}  // namespace host::window
