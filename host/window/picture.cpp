#include "host/window/picture.h"

#include <array>
#include <cstring>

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
    colour[i] = 0xFF000000u | b << 16 | g << 8 | r;
  }
  const std::uint8_t* src = frame.pixels.data();
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + y * pitch_bytes);
    for (int x = 0; x < machine::kScreenWidth; ++x) row[x] = colour[src[x]];
    src += machine::kScreenWidth;
  }
}

Picture::Picture(SDL_Renderer* renderer, Aspect aspect, Filter filter)
    : renderer_(renderer),
      aspect_(aspect),
      filter_(filter),
      argb_(machine::kScreenBytes, 0xFF000000u) {
  texture_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING,
                               machine::kScreenWidth, machine::kScreenHeight);
  if (!texture_) return;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  texture_w_ = machine::kScreenWidth;
  texture_h_ = machine::kScreenHeight;
}

Picture::~Picture() {
  if (texture_) SDL_DestroyTexture(texture_);
}

bool Picture::SetFrame(const machine::ScanOut& frame) {
  const bool text = frame.mode != 0x13;
  if (have_frame_ && (text ? last_.mode != 0x13
                           : last_.mode == 0x13 && last_.pixels == frame.pixels &&
                                 last_.dac == frame.dac))
    return false;
  last_.mode = frame.mode;
  last_.pixels = frame.pixels;
  last_.dac = frame.dac;
  have_frame_ = true;
  ExpandFrame(frame, argb_.data(), machine::kScreenWidth * 4);
  dirty_ = true;
  return true;
}

void Picture::Upload() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  layout_ = ComputeLayout(out_w, out_h, aspect_, filter_);
  int want_w = machine::kScreenWidth, want_h = machine::kScreenHeight;
  if (filter_ == Filter::kSharp) {
    sharp_.Resize(layout_.w, layout_.h);
    want_w = sharp_.width();
    want_h = sharp_.height();
  }
  if (want_w != texture_w_ || want_h != texture_h_) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING,
                                       want_w, want_h);
    if (!t) return;  // keep the old one: a stretched picture beats none
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    SDL_DestroyTexture(texture_);
    texture_ = t;
    texture_w_ = want_w;
    texture_h_ = want_h;
    dirty_ = true;
  }
  if (!dirty_) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  if (filter_ == Filter::kSharp) {
    sharp_.Scale(argb_.data(), pixels, pitch);
  } else {
    for (int y = 0; y < machine::kScreenHeight; ++y)
      std::memcpy(static_cast<std::uint8_t*>(pixels) + y * pitch,
                  argb_.data() + y * machine::kScreenWidth, machine::kScreenWidth * 4);
  }
  SDL_UnlockTexture(texture_);
  dirty_ = false;
}

void Picture::Present() {
  Upload();
  const SDL_Rect dst{layout_.x, layout_.y, layout_.w, layout_.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace host::window
