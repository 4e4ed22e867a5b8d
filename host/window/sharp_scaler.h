// "Sharp bilinear" on the CPU: the picture enlarged by the largest whole factor with
// nearest pixels, then smoothed linearly to the final size, in one step per axis. The
// smoothing stretches by less than two, so an edge between two game pixels blends over at
// most two screen pixels (plain bilinear smears it across a whole game pixel): the pixels
// stay crisp and all the same size however the window's size divides by 320 and 200.
//
// It is done here and not as a second GPU pass because where the GPU is llvmpipe (no GPU,
// or Xvfb) linear sampling and render targets cost several times the plain copy; this way
// the renderer only ever copies with nearest at a whole factor or one to one, the cheapest
// draw there is. An axis whose factor is whole needs no work here: the renderer scales it.
//
// Called on the window thread by the picture (host/window/picture.h); pure otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace host::window {

// One output pixel along an axis: (source a * (256 - weight) + source b * weight) / 256.
struct Tap {
  std::uint16_t a = 0, b = 0;
  std::uint16_t weight = 0;  // 0..256; 0 is a plain copy of a
};

// The taps for `out` pixels from `in` (out >= 1, in >= 1).
std::vector<Tap> SharpTaps(int in, int out);

class SharpScaler {
 public:
  // The size the picture must reach on screen; the texture size follows from it: 320 (200)
  // on an axis whose factor is whole, the screen size otherwise.
  void Resize(int screen_w, int screen_h);
  int width() const { return w_; }
  int height() const { return h_; }

  // src: 320x200 32-bit pixels of one byte a channel (any order), rows packed.
  // dst: width() x height(), rows pitch_bytes apart.
  void Scale(const std::uint32_t* src, void* dst, int pitch_bytes);

  // The same in two steps, so that a frame that changed in a few rows costs only those:
  // Widen scales game rows [row0, row1) across (kept until the next Widen of those rows);
  // Draw then writes output rows [y0, y1) to dst, which points at row y0. Draw reads the
  // widened rows, or src itself on an axis left to the renderer, so every game row an
  // output row reads (Sources) must have been widened since it last changed.
  void Widen(const std::uint32_t* src, int row0, int row1);
  void Draw(const std::uint32_t* src, int y0, int y1, void* dst, int pitch_bytes) const;
  // The two game rows output row y blends (the same row twice where it is a plain copy).
  Tap Sources(int y) const;

 private:
  int w_ = 320, h_ = 200;
  std::vector<Tap> x_taps_, y_taps_;       // empty on an axis left to the renderer
  std::vector<std::uint32_t> wide_;         // rows scaled across, before the vertical pass
};

}  // namespace host::window
