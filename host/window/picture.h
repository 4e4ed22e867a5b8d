// The picture: a scanned-out frame through the DAC into a streaming texture, then onto the
// window with the chosen filter. Lives on the window thread and makes SDL render calls only
// there (SDL's renderer belongs to the thread that made it).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "host/window/layout.h"
#include "host/window/window_settings.h"
#include "machine/scanout.h"

namespace host::window {

// The frame as 0xAARRGGBB words, `pitch_bytes` apart per row, each DAC entry's 6-bit values
// widened with DacTo8Bit. Text mode shows black: the window has no text renderer, and the
// game leaves text mode only for mode 13h. Pure; the benchmark and tests call it directly.
void ExpandFrame(const machine::ScanOut& frame, void* argb, int pitch_bytes);

class Picture {
 public:
  // Makes the textures on `renderer`. ok() says whether that worked.
  Picture(SDL_Renderer* renderer, Aspect aspect, Filter filter);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return frame_ != nullptr; }
  // A new frame into the streaming texture.
  void Upload(const machine::ScanOut& frame);
  // Draws the last uploaded frame to the whole window (letterbox black) and presents it.
  void Present();

 private:
  bool EnsurePrescaled(int w, int h);

  SDL_Renderer* renderer_;
  Aspect aspect_;
  Filter filter_;
  SDL_Texture* frame_ = nullptr;      // 320x200, streaming, nearest
  SDL_Texture* prescaled_ = nullptr;  // sharp only: render target, linear
  int prescaled_w_ = 0, prescaled_h_ = 0;
};

}  // namespace host::window
