#include "host/window/layout.h"

#include <algorithm>

#include "machine/scanout.h"

namespace host::window {
namespace {

constexpr int kW = machine::kScreenWidth;
constexpr int kH = machine::kScreenHeight;
constexpr int kMaxScale = 16;  // as VEXALUNE_SCALE accepts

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
    // Every line the same whole number of screen lines. Square pixels take the same whole
    // factor across; the 4:3 tube's pixels are 1.2 times as tall as wide, which no small whole
    // pair keeps (5x6 is the first), so the width is the one the shape gives for that height,
    // 4/3 of it: the picture keeps its shape, and columns differ by at most one screen pixel.
    for (int sy = window_h / kH; sy >= 1; --sy) {
      const int w = aspect == Aspect::kFourThree ? (kH * sy * 4 + 1) / 3 : kW * sy;
      if (w <= window_w) {
        Layout l;
        l.w = w;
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

WindowSize ChooseWindowSize(int usable_w, int usable_h, int frame_w, int frame_h,
                            Aspect aspect, int asked) {
  const int unit_h = aspect == Aspect::kFourThree ? 240 : kH;
  const int room_w = usable_w - frame_w, room_h = usable_h - frame_h;
  int fits = 1;
  while (fits < kMaxScale && kW * (fits + 1) <= room_w && unit_h * (fits + 1) <= room_h) ++fits;
  WindowSize s;
  s.scale = asked > 0 ? std::min(asked, fits) : fits;
  s.reduced = asked > 0 && asked > fits;
  s.w = kW * s.scale;
  s.h = unit_h * s.scale;
  return s;
}

}  // namespace host::window
