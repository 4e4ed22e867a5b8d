// The picture: a scanned-out frame through the DAC, scaled with the chosen filter, onto the
// window. Lives on the window thread and makes SDL render calls only there (SDL's renderer
// belongs to the thread that made it).
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/window/layout.h"
#include "host/window/overlay.h"
#include "host/window/sharp_scaler.h"
#include "host/window/window_settings.h"
#include "machine/scanout.h"

namespace host::window {

// The texture's pixel format: 0xAABBGGRR words, that is bytes R, G, B, A in memory on this
// little-endian PC. OpenGL takes that order (GL_RGBA, GL_UNSIGNED_BYTE) as it stands;
// llvmpipe uploads it about fifteen times faster than SDL's usual ARGB8888, which it must
// swizzle on every upload.
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ABGR8888;

// The frame as kPixelFormat words, `pitch_bytes` apart per row, each DAC entry's 6-bit values
// widened with DacTo8Bit. Text mode shows black: the window has no text renderer, and the
// game leaves text mode only for mode 13h. Pure; the benchmark and tests call it directly.
void ExpandFrame(const machine::ScanOut& frame, void* argb, int pitch_bytes);

class Picture {
 public:
  // Makes the texture on `renderer`. ok() says whether that worked.
  Picture(SDL_Renderer* renderer, Aspect aspect, Filter filter);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return texture_ != nullptr; }
  // A new frame to show: through the DAC now, onto the texture at the next Upload. Returns
  // false, and does nothing, when it looks exactly like the one before (the same pixels
  // through the same DAC, or text mode again): the game redraws every frame, and a still
  // picture, Game over above all, need not be drawn again.
  bool SetFrame(const machine::ScanOut& frame);
  // The texture must be filled again (the renderer lost it).
  void Invalidate() { dirty_ = true; }
  // Fits the texture to the window's present size and uploads the frame if it or the size
  // changed. Present calls it; the benchmark times it alone. While the DAC and the window
  // stay as they were, only the texture rows the changed game rows reach are drawn and
  // uploaded: a game frame moves a ship, a few meteors and a score, and the upload is what
  // llvmpipe charges for by the byte.
  void Upload();
  // Draws the picture to the whole window (letterbox black) and presents it; paused: dimmed,
  // with a pause sign over it; then the overlay's text, if one is given, over the picture's
  // rectangle (the frame itself stays as the game drew it).
  void Present(bool paused = false, Overlay* overlay = nullptr);
  // The same without the present: into the renderer's target (a snapshot's texture).
  void Draw(bool paused, Overlay* overlay);
  // Where the picture was last drawn in the window.
  const Layout& layout() const { return layout_; }

 private:
  SDL_Renderer* renderer_;
  Aspect aspect_;
  Filter filter_;
  SDL_Texture* texture_ = nullptr;  // nearest; 320x200, or the sharp scaler's size
  int texture_w_ = 0, texture_h_ = 0;
  // The texture rows the game rows marked in rows_ reach, as row runs merged across small
  // gaps (each lock is one upload call, and its fixed cost outweighs a few rows), drawn and
  // uploaded one locked run at a time.
  void UploadRows();

  std::vector<std::uint32_t> argb_;  // the frame through the DAC, 320x200
  bool have_frame_ = false;          // last_ holds the frame argb_ was made from
  machine::ScanOut last_;
  std::array<std::uint32_t, 256> colour_{};  // last_.dac widened, while in mode 13h
  SharpScaler sharp_;
  Layout layout_;
  int out_w_ = -1, out_h_ = -1;  // the window size the texture was last drawn for
  bool dirty_ = true;  // something to upload
  bool whole_ = true;  // ... and it is the whole texture, not just the rows in rows_
  std::array<bool, machine::kScreenHeight> rows_{};  // game rows changed since the upload
};

}  // namespace host::window
