// F12's picture as the player saw it: the frame through the window's filter at a size of its
// own (the picture's size in the window, or a fixed one), written as an RGB PNG. The
// overlay's text is never in it: the picture is drawn again, alone, into a texture of that
// size and read back.
//
// Who calls: the window thread (host/window/window_front_end.cpp) for F12, with the
// picture it presents; SDL render calls there only.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/picture.h"
#include "host/window/window_settings.h"

namespace host::window {

// The size F12 writes at for `size` (not kExact), the picture's rectangle in the window
// being shown_w x shown_h: that, or 1280x960 (1280x800 square). Pure.
void ShotDimensions(ShotSize size, Aspect aspect, int shown_w, int shown_h, int* w, int* h);

struct RgbImage {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;  // w * h * 3, rows top down
};

// Draws `picture`'s frame into a w x h texture on `renderer` and reads it back; the window's
// next present draws for the window again. Empty on a renderer failure.
RgbImage RenderShot(SDL_Renderer* renderer, Picture& picture, int w, int h);

// Writes the image as an 8-bit RGB PNG at path (never over an existing file: false with
// *taken set then, nothing reported); any other failure is reported (output/report.h).
bool WriteRgbPng(const std::string& path, const RgbImage& image, bool* taken);

}  // namespace host::window
