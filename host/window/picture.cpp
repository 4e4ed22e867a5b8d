/*
 * Turns scanned-out frames into a texture and draws it into the window, redoing only what changed.
 * SetFrame compares a frame with the last one and expands what differs into argb_; Upload, which
 * every Draw runs first, fits the texture to the window and copies either the whole picture or,
 * through UploadRows, the marked rows. dirty_, whole_ and rows_ carry the pending work between the
 * two, so several SetFrame calls may come before one upload. They are cleared only after the copy,
 * so a failed lock is tried again at the next Draw.
 */
#include "host/window/picture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host::window {

namespace {

// A texture run may take in this many unchanged rows to join the next one.
constexpr int kMergeGapRows = 16;

// Widens the palette once per frame, so that a pixel costs one table lookup. Red goes in the
// lowest byte to suit kPixelFormat: red 255 with no green or blue gives 0xFF0000FF.
std::array<std::uint32_t, 256> DacColours(const std::array<std::uint8_t, 768>& dac) {
  std::array<std::uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t r = machine::DacTo8Bit(dac[i * 3]);
    const std::uint32_t g = machine::DacTo8Bit(dac[i * 3 + 1]);
    const std::uint32_t b = machine::DacTo8Bit(dac[i * 3 + 2]);
    colour[i] = 0xFF000000u | b << 16 | g << 8 | r;
  }
  return colour;
}

void ExpandRow(const std::array<std::uint32_t, 256>& colour, const std::uint8_t* src,
               std::uint32_t* row) {
  for (int x = 0; x < machine::kScreenWidth; ++x) row[x] = colour[src[x]];
}

}  // namespace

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
  const std::array<std::uint32_t, 256> colour = DacColours(frame.dac);
  const std::uint8_t* src = frame.pixels.data();
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    ExpandRow(colour, src, reinterpret_cast<std::uint32_t*>(out + y * pitch_bytes));
    src += machine::kScreenWidth;
  }
}

// argb_ starts as opaque black, so a Draw before the first SetFrame shows black. The texture
// starts at the game's size for either filter; Upload replaces it when the sharp filter wants
// another.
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

// The renderer is not owned here and must outlive the picture: SDL_DestroyRenderer frees its
// textures, which would leave texture_ dangling.
Picture::~Picture() {
  if (texture_) SDL_DestroyTexture(texture_);
}

bool Picture::SetFrame(const machine::ScanOut& frame) {
  const bool text = frame.mode != 0x13;
  // Both frames must be in mode 13h with equal DACs, because only then do colour_ and the
  // untouched rows of argb_ still hold. A changed DAC can recolour any row, so it takes the
  // whole-frame path below.
  if (have_frame_ && !text && last_.mode == 0x13 && last_.dac == frame.dac) {
    // The same colours: only the rows that differ need the DAC again.
    constexpr int kW = machine::kScreenWidth;
    bool any = false;
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      const std::uint8_t* src = frame.pixels.data() + y * kW;
      std::uint8_t* kept = last_.pixels.data() + y * kW;
      if (std::memcmp(src, kept, kW) == 0) continue;
      // last_ and argb_ must change together: a row updated in only one of them would be compared
      // wrongly with the next frame.
      std::memcpy(kept, src, kW);
      ExpandRow(colour_, src, argb_.data() + y * kW);
      rows_[y] = true;
      any = true;
    }
    // dirty_ is left alone here, since an earlier frame may still be waiting for its upload.
    if (!any) return false;
    dirty_ = true;
    return true;
  }
  if (have_frame_ && text && last_.mode != 0x13) return false;
  last_.mode = frame.mode;
  last_.pixels = frame.pixels;
  last_.dac = frame.dac;
  have_frame_ = true;
  if (!text) colour_ = DacColours(frame.dac);
  ExpandFrame(frame, argb_.data(), machine::kScreenWidth * 4);
  dirty_ = true;
  whole_ = true;
  return true;
}

void Picture::Upload() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // A new window size forces a whole upload even if the texture keeps its size.
  if (out_w != out_w_ || out_h != out_h_) {
    out_w_ = out_w;
    out_h_ = out_h;
    dirty_ = whole_ = true;
  }
  layout_ = ComputeLayout(out_w, out_h, aspect_, filter_);
  int want_w = machine::kScreenWidth, want_h = machine::kScreenHeight;
  if (filter_ == Filter::kSharp) {
    sharp_.Resize(layout_.w, layout_.h);
    want_w = sharp_.width();
    want_h = sharp_.height();
  }
  if (want_w != texture_w_ || want_h != texture_h_) {
    // The new texture is made before the old one is destroyed, so a failure leaves something to
    // draw. The sizes then still differ, and the next Upload tries again.
    SDL_Texture* t = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING,
                                       want_w, want_h);
    if (!t) return;  // keep the old one: a stretched picture beats none
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    SDL_DestroyTexture(texture_);
    texture_ = t;
    texture_w_ = want_w;
    texture_h_ = want_h;
    // A new texture's contents are undefined, so the marked rows alone would not do.
    dirty_ = whole_ = true;
  }
  if (!dirty_) return;
  if (!whole_) {
    UploadRows();
    return;
  }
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
  dirty_ = whole_ = false;
  rows_.fill(false);
}

// Called with dirty_ set and whole_ clear, when the texture already holds the previous picture at
// the right size.
void Picture::UploadRows() {
  const bool sharp = filter_ == Filter::kSharp;
  if (sharp) {
    // The changed game rows go to Widen in unbroken runs, all of them before the first Draw below.
    for (int y = 0; y < machine::kScreenHeight;) {
      if (!rows_[y]) {
        ++y;
        continue;
      }
      int end = y;
      while (end < machine::kScreenHeight && rows_[end]) ++end;
      sharp_.Widen(argb_.data(), y, end);
      y = end;
    }
  }
  // With the sharp filter a texture row draws on two game rows, and a change in either makes it
  // needed. Otherwise texture and game rows are the same.
  const auto needed = [&](int y) {
    if (!sharp) return rows_[y];
    const Tap t = sharp_.Sources(y);
    return rows_[t.a] || rows_[t.b];
  };
  for (int y = 0; y < texture_h_;) {
    if (!needed(y)) {
      ++y;
      continue;
    }
    // A run ends after kMergeGapRows unneeded rows in a row (or at the bottom).
    int end = y + 1, gap = 0;
    // end moves only on a needed row, so trailing unneeded rows are left out. If only rows 10 and
    // 27 are needed, the 16 rows between them are bridged and one run covers 10 to 27; rows 10 and
    // 28 would make two runs.
    for (int i = end; i < texture_h_ && gap <= kMergeGapRows; ++i) {
      if (needed(i)) {
        end = i + 1;
        gap = 0;
      } else {
        ++gap;
      }
    }
    const SDL_Rect rect{0, y, texture_w_, end - y};
    void* pixels = nullptr;
    int pitch = 0;
    // A locked area's old contents are not kept, so the bridged rows are written again too. pixels
    // points at the run's first row, not at the texture's.
    if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) != 0) {
      // Try the whole texture again at the next upload.
      whole_ = true;
      return;
    }
    if (sharp) {
      sharp_.Draw(argb_.data(), y, end, pixels, pitch);
    } else {
      for (int r = y; r < end; ++r)
        std::memcpy(static_cast<std::uint8_t*>(pixels) + (r - y) * pitch,
                    argb_.data() + r * machine::kScreenWidth, machine::kScreenWidth * 4);
    }
    SDL_UnlockTexture(texture_);
    y = end;
  }
  dirty_ = false;
  rows_.fill(false);
}

void Picture::Present(bool paused, Overlay* overlay) {
  Draw(paused, overlay);
  SDL_RenderPresent(renderer_);
}

void Picture::Draw(bool paused, Overlay* overlay) {
  Upload();
  const SDL_Rect dst{layout_.x, layout_.y, layout_.w, layout_.h};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  if (paused) {
    // Drawn over the picture in the window only: the frame itself, and every snapshot of
    // it, stays the game's. The picture dimmed, and the pause sign, two bars, in its middle.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 144);
    SDL_RenderFillRect(renderer_, &dst);
    // A picture 960 lines high gets bars 192 high and 64 wide, from mid - 96 to mid - 32 and from
    // mid + 32 to mid + 96. The minimums keep the sign visible in a tiny window.
    const int bar_h = std::max(dst.h / 5, 6), bar_w = std::max(bar_h / 3, 2);
    const int top = dst.y + (dst.h - bar_h) / 2, mid = dst.x + dst.w / 2;
    const SDL_Rect bars[2] = {{mid - bar_w - bar_w / 2, top, bar_w, bar_h},
                              {mid + bar_w / 2, top, bar_w, bar_h}};
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 224);
    SDL_RenderFillRects(renderer_, bars, 2);
  }
  // The overlay comes after the dimming, so its text keeps full brightness during a pause.
  if (overlay) overlay->Draw(renderer_, dst);
}

}  // namespace host::window
