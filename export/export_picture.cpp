/*
 * Redraws only what changed between two frames. Set compares each game row with the last frame's,
 * runs the frame through the DAC, widens the changed rows and redraws the scaler rows that read
 * them, copying each into the output. The buffers keep the rest from earlier calls, so rows not
 * redrawn still show the right picture.
 */
#include "export/export_picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/window/picture.h"

namespace exporting {

namespace {
constexpr int kW = machine::kScreenWidth;
constexpr int kH = machine::kScreenHeight;
}  // namespace

ExportPicture::ExportPicture(int width, int height)
    : w_(width), h_(height), src_(kW * kH), changed_(static_cast<std::size_t>(height), true) {
  sharp_.Resize(width, height);
  tw_ = sharp_.width();
  th_ = sharp_.height();
  tex_.resize(static_cast<std::size_t>(tw_) * th_);
  out_.resize(static_cast<std::size_t>(w_) * h_);
}

bool ExportPicture::Set(const machine::ScanOut& frame) {
  // Which game rows differ from the last frame's: all of them when the DAC or the mode did.
  std::array<bool, kH> rows{};
  bool any = false;
  const bool text = frame.mode != 0x13;
  // Outside mode 0x13 neither pixels nor DAC is compared, so a second frame in the same such mode
  // counts as unchanged.
  const bool same_dac = have_ && frame.mode == last_.mode && (text || frame.dac == last_.dac);
  for (int y = 0; y < kH; ++y) {
    rows[y] = !same_dac || (!text && std::memcmp(&frame.pixels[y * kW], &last_.pixels[y * kW], kW) != 0);
    any = any || rows[y];
  }
  // Cleared before the early return, so an unchanged frame reports no changed row.
  std::fill(changed_.begin(), changed_.end(), false);
  if (!any) return false;
  last_ = frame;
  have_ = true;
  host::window::ExpandFrame(frame, src_.data(), kW * 4);
  for (int y = 0; y < kH;) {
    if (!rows[y]) {
      ++y;
      continue;
    }
    int end = y;
    while (end < kH && rows[end]) ++end;
    sharp_.Widen(src_.data(), y, end);
    y = end;
  }
  // The scaler's rows that read a changed game row, then the output rows that copy them.
  const int fx = w_ / tw_, fy = h_ / th_;
  for (int ty = 0; ty < th_; ++ty) {
    const host::window::Tap t = sharp_.Sources(ty);
    if (!rows[t.a] && !rows[t.b]) continue;
    std::uint32_t* tex_row = tex_.data() + static_cast<std::size_t>(ty) * tw_;
    sharp_.Draw(src_.data(), ty, ty + 1, tex_row, tw_ * 4);
    // At 640x400 the scaler works at 320x200 and fx and fy are 2, so its row 10 fills output rows
    // 20 and 21.
    for (int k = 0; k < fy; ++k) {
      const int y = ty * fy + k;
      std::uint32_t* out = out_.data() + static_cast<std::size_t>(y) * w_;
      if (fx == 1) {
        std::memcpy(out, tex_row, static_cast<std::size_t>(w_) * 4);
      } else {
        for (int x = 0; x < tw_; ++x)
          for (int j = 0; j < fx; ++j) *out++ = tex_row[x];
      }
      changed_[y] = true;
    }
  }
  return true;
}

}  // namespace exporting
