#include "host/window/layout.h"

#include <algorithm>

#include "machine/scanout.h"

namespace host::window {
namespace {

constexpr int kW = machine::kScreenWidth;
constexpr int kH = machine::kScreenHeight;

// The largest rectangle of the picture's shape that fits, centred. On the 4:3 monitor the
// 200 lines filled the height a 320x240 square-pixel picture would: each pixel 1.2 tall.
Layout Fit(int window_w, int window_h, Aspect aspect) {
  const int shape_w = kW;
  const int shape_h = aspect == Aspect::kFourThree ? 240 : kH;
  Layout l;
  if (static_cast<long>(window_w) * shape_h <= static_cast<long>(window_h) * shape_w) {
    l.w = window_w;
    l.h = static_cast<int>((static_cast<long>(window_w) * shape_h + shape_w / 2) / shape_w);
  } else {
    l.h = window_h;
    l.w = static_cast<int>((static_cast<long>(window_h) * shape_w + shape_h / 2) / shape_h);
  }
  l.w = std::max(l.w, 1);
  l.h = std::max(l.h, 1);
  l.x = (window_w - l.w) / 2;
  l.y = (window_h - l.h) / 2;
  return l;
}

}  // namespace

Layout ComputeLayout(int window_w, int window_h, Aspect aspect, Filter filter) {
  window_w = std::max(window_w, 1);
  window_h = std::max(window_h, 1);
  if (filter == Filter::kInteger) {
    // Every pixel the same whole number of screen pixels on each axis. For 4:3 the height's
    // factor is the whole number nearest 1.2 times the width's, the closest a grid of whole
    // pixels comes to the tube's shape (exact at multiples of 5: 5x6, 10x12).
    for (int sx = window_w / kW; sx >= 1; --sx) {
      const int sy = aspect == Aspect::kFourThree ? (sx * 12 + 5) / 10 : sx;
      if (kH * sy <= window_h) {
        Layout l;
        l.w = kW * sx;
        l.h = kH * sy;
        l.x = (window_w - l.w) / 2;
        l.y = (window_h - l.h) / 2;
        return l;
      }
    }
    // A window smaller than the picture: no whole factor fits, so shrink it like nearest.
    return Fit(window_w, window_h, aspect);
  }
  // Sharp and nearest fill the same rectangle; they differ in how they scale into it.
  return Fit(window_w, window_h, aspect);
}

}  // namespace host::window
