// Where the 320x200 picture goes in the window, for each filter, and how large the window
// opens on a display. Pure arithmetic, called by the picture (host/window/picture.h) on the
// window thread whenever the window's size in pixels may have changed, by the window when it
// opens, and by the tests.
#pragma once

#include "host/window/window_settings.h"

namespace host::window {

struct Layout {
  // The picture's rectangle in the window's pixels; the rest of the window is black.
  int x = 0, y = 0, w = 0, h = 0;
};

Layout ComputeLayout(int window_w, int window_h, Aspect aspect, Filter filter);

struct WindowSize {
  int scale = 1;         // the window is scale x 320x240 (4:3) or scale x 320x200 (square)
  int w = 0, h = 0;      // its inside, in pixels
  bool reduced = false;  // the scale asked for did not fit and was brought down
};

// The window for a display whose usable area (the desktop less its panels) is usable_w x
// usable_h, with frame_w x frame_h taken by the window manager's borders and title bar.
// asked 0: the largest whole scale that fits; otherwise that scale, reduced to the largest
// that fits. Scale 1 when not even that fits.
WindowSize ChooseWindowSize(int usable_w, int usable_h, int frame_w, int frame_h,
                            Aspect aspect, int asked);

}  // namespace host::window
