#include "host/window/picture.h"

#include <array>

namespace host::window {

void ExpandFrame(const machine::ScanOut& frame, void* argb, int pitch_bytes) {
  auto* out = static_cast<std::uint8_t*>(argb);
  if (frame.mode != 0x13) {
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      // Opaque black: the alpha byte set, so a blend mode never shows through.
      auto* row = reinterpret_cast<std::uint32_t*>(out + y * pitch_bytes);
      for (int x = 0; x < machine::kScreenWidth; ++x) row[x] = 0xFF000000u;
    }
    return;
  }
  std::array<std::uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t r = machine::DacTo8Bit(frame.dac[i * 3]);
    const std::uint32_t g = machine::DacTo8Bit(frame.dac[i * 3 + 1]);
    const std::uint32_t b = machine::DacTo8Bit(frame.dac[i * 3 + 2]);
    colour[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  const std::uint8_t* src = frame.pixels.data();
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + y * pitch_bytes);
    for (int x = 0; x < machine::kScreenWidth; ++x) row[x] = colour[src[x]];
    src += machine::kScreenWidth;
  }
}

Picture::Picture(SDL_Renderer* renderer, Aspect aspect, Filter filter)
    : renderer_(renderer), aspect_(aspect), filter_(filter) {
  frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                             machine::kScreenWidth, machine::kScreenHeight);
  if (frame_) SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
}

Picture::~Picture() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (frame_) SDL_DestroyTexture(frame_);
}

void Picture::Upload(const machine::ScanOut& frame) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return;
  ExpandFrame(frame, pixels, pitch);
  SDL_UnlockTexture(frame_);
}

bool Picture::EnsurePrescaled(int w, int h) {
  if (prescaled_ && prescaled_w_ == w && prescaled_h_ == h) return true;
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 w, h);
  if (!prescaled_) return false;
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  prescaled_w_ = w;
  prescaled_h_ = h;
  return true;
}

void Picture::Present() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const Layout l = ComputeLayout(out_w, out_h, aspect_, filter_);
  const SDL_Rect dst{l.x, l.y, l.w, l.h};

  SDL_Texture* source = frame_;
  const int pw = machine::kScreenWidth * l.prescale_x;
  const int ph = machine::kScreenHeight * l.prescale_y;
  // A prescale that already is the final size needs no second pass.
  if (filter_ == Filter::kSharp && (pw != l.w || ph != l.h) && EnsurePrescaled(pw, ph)) {
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = prescaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace host::window
