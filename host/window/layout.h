// Where the 320x200 picture goes in the window, for each filter. Pure arithmetic, called by
// the picture (host/window/picture.h) on the window thread whenever the window's size in
// pixels may have changed, and by the tests.
#pragma once

#include "host/window/window_settings.h"

namespace host::window {

struct Layout {
  // The picture's rectangle in the window's pixels; the rest of the window is black.
  int x = 0, y = 0, w = 0, h = 0;
};

Layout ComputeLayout(int window_w, int window_h, Aspect aspect, Filter filter);

}  // namespace host::window
