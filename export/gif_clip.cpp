#include "export/gif_clip.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace exporting {
namespace {

// A machine frame lasts 359200 / 25175000 s (800 dots by 449 lines at 25.175 MHz), which
// is 7184 / 5035 centiseconds.
constexpr std::uint64_t kCsNum = 7184;
constexpr std::uint64_t kCsDen = 5035;
// Browsers show a delay of 0 or 1 cs as 10 cs.
constexpr std::uint64_t kMinDelayCs = 2;
constexpr std::uint64_t kMaxDelayCs = 65535;  // the field's 16 bits

int Output(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* write = static_cast<GifClip::Writer*>(gif->UserData);
  return (*write)(bytes, static_cast<std::size_t>(n)) ? n : 0;
}

}  // namespace

void Shown(const machine::ScanOut& frame, ShownFrame* out) {
  if (frame.mode != 0x13) {
    out->pixels.fill(0);
    out->rgb.fill(0);
    return;
  }
  out->pixels = frame.pixels;
  for (int i = 0; i < 768; ++i) out->rgb[i] = machine::DacTo8Bit(frame.dac[i]);
}

std::uint64_t FrameStartCs(std::uint64_t frame) { return (frame * kCsNum + kCsDen - 1) / kCsDen; }
std::uint64_t FrameOnScreen(std::uint64_t cs) { return cs * kCsDen / kCsNum; }
std::uint64_t LengthCs(std::uint64_t frames) { return (2 * frames * kCsNum + kCsDen) / (2 * kCsDen); }

GifClip::GifClip(Writer write, int scale_x, int scale_y)
    : write_(std::move(write)), sx_(scale_x), sy_(scale_y),
      canvas_(3 * machine::kScreenBytes), line_(static_cast<std::size_t>(machine::kScreenWidth * scale_x)) {}

GifClip::~GifClip() {
  if (gif_ != nullptr) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

bool GifClip::Fail(const std::string& what) {
  if (!failed_) error_ = what;
  failed_ = true;
  return false;
}

bool GifClip::Add(const ShownFrame& frame) {
  if (failed_) return false;
  const std::uint64_t n = frames_++;
  last_ = frame;
  if (n == 0) {
    Emit(frame, 0);
    return true;
  }
  const std::uint64_t at = std::max(pending_.empty() ? 0 : pending_.back().start_cs + kMinDelayCs, FrameStartCs(n));
  if (FrameOnScreen(at) != n) return true;  // gone before the GIF may change again
  Emit(frame, at);
  if (pending_.size() > 2) {
    const Pending& first = pending_.front();
    if (!WriteFrame(first, pending_[1].start_cs - first.start_cs)) return false;
    pending_.pop_front();
  }
  return !failed_;
}

// The frame at start_cs, against the canvas: its rectangle, transparent where it keeps the
// canvas's colour. Nothing when it changes no colour.
void GifClip::Emit(const ShownFrame& frame, std::uint64_t start_cs) {
  constexpr int W = machine::kScreenWidth, H = machine::kScreenHeight;
  const bool first = frames_ == 1;
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  std::array<bool, 256> used{};
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* row = frame.pixels.data() + y * W;
    const std::uint8_t* old = canvas_.data() + 3 * y * W;
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* c = frame.rgb.data() + 3 * row[x];
      if (!first && std::memcmp(c, old + 3 * x, 3) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return;
  before_ = canvas_;
  Pending p;
  p.start_cs = start_cs;
  p.x = x0;
  p.y = y0;
  p.w = x1 - x0 + 1;
  p.h = y1 - y0 + 1;
  p.rgb = frame.rgb;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) used[frame.pixels[y * W + x]] = true;
  if (!first) {
    for (int i = 0; i < 256 && p.transparent < 0; ++i)
      if (!used[i]) p.transparent = i;
  }
  p.indices.resize(static_cast<std::size_t>(p.w) * p.h);
  std::uint8_t* out = p.indices.data();
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::uint8_t i = frame.pixels[y * W + x];
      std::uint8_t* old = canvas_.data() + 3 * (y * W + x);
      const std::uint8_t* c = frame.rgb.data() + 3 * i;
      const bool same = !first && std::memcmp(c, old, 3) == 0;
      *out++ = same && p.transparent >= 0 ? static_cast<std::uint8_t>(p.transparent) : i;
      std::memcpy(old, c, 3);
    }
  }
  pending_.push_back(std::move(p));
}

bool GifClip::WriteHeader() {
  // The file's palette is the first frame's, unless that is text mode's black and a picture
  // follows: then most frames can do without one of their own.
  global_ = pending_.front().rgb;
  const bool black = std::all_of(global_.begin(), global_.end(), [](std::uint8_t v) { return v == 0; });
  if (black && pending_.size() > 1) global_ = pending_[1].rgb;
  int error = 0;
  gif_ = EGifOpen(&write_, Output, &error);
  if (gif_ == nullptr) return Fail(GifErrorString(error));
  EGifSetGifVersion(gif_, true);
  ColorMapObject* map = GifMakeMapObject(256, reinterpret_cast<const GifColorType*>(global_.data()));
  if (map == nullptr) return Fail("out of memory");
  const int ok = EGifPutScreenDesc(gif_, machine::kScreenWidth * sx_, machine::kScreenHeight * sy_, 8, 0, map);
  GifFreeMapObject(map);
  if (ok == GIF_ERROR) return Fail(GifErrorString(gif_->Error));
  // Loop for ever (the application extension browsers read: a count of 0).
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
    return Fail(GifErrorString(gif_->Error));
  header_written_ = true;
  return true;
}

bool GifClip::WriteFrame(const Pending& p, std::uint64_t delay_cs) {
  if (!header_written_ && !WriteHeader()) return false;
  // A still longer than the delay field can say goes on in empty frames.
  if (!WriteImage(p, static_cast<int>(std::min(delay_cs, kMaxDelayCs)))) return false;
  for (delay_cs -= std::min(delay_cs, kMaxDelayCs); delay_cs > 0; delay_cs -= std::min(delay_cs, kMaxDelayCs)) {
    Pending still;
    still.rgb = p.rgb;
    still.x = p.x;
    still.y = p.y;
    still.w = still.h = 1;
    still.indices = {p.transparent >= 0 ? static_cast<std::uint8_t>(p.transparent) : p.indices[0]};
    still.transparent = p.transparent;
    if (!WriteImage(still, static_cast<int>(std::min(delay_cs, kMaxDelayCs)))) return false;
  }
  return true;
}

bool GifClip::WriteImage(const Pending& p, int delay_cs) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = p.transparent >= 0 ? p.transparent : NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const std::size_t n = EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_ERROR)
    return Fail(GifErrorString(gif_->Error));
  ColorMapObject* local = nullptr;
  if (p.rgb != global_) {
    local = GifMakeMapObject(256, reinterpret_cast<const GifColorType*>(p.rgb.data()));
    if (local == nullptr) return Fail("out of memory");
  }
  // giflib 5.2 forgets the last frame's own colour table, without freeing it, when a frame
  // goes back to the global one: free it here first.
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const int ok = EGifPutImageDesc(gif_, p.x * sx_, p.y * sy_, p.w * sx_, p.h * sy_, false, local);
  GifFreeMapObject(local);
  if (ok == GIF_ERROR) return Fail(GifErrorString(gif_->Error));
  for (int y = 0; y < p.h; ++y) {
    const std::uint8_t* src = p.indices.data() + static_cast<std::size_t>(y) * p.w;
    GifPixelType* line = line_.data();
    for (int x = 0; x < p.w; ++x)
      for (int k = 0; k < sx_; ++k) *line++ = src[x];
    for (int k = 0; k < sy_; ++k)
      if (EGifPutLine(gif_, line_.data(), p.w * sx_) == GIF_ERROR) return Fail(GifErrorString(gif_->Error));
  }
  return true;
}

bool GifClip::Finish() {
  if (failed_) return false;
  if (frames_ == 0) return Fail("no frames");
  const std::uint64_t end = LengthCs(frames_);
  // The run's last frame, passed over for coming too soon, takes the place of the GIF's
  // last change (the first frame stays the first).
  bool ends_on_it = true;
  for (std::size_t i = 0; i < machine::kScreenBytes && ends_on_it; ++i)
    ends_on_it = std::memcmp(last_.rgb.data() + 3 * last_.pixels[i], canvas_.data() + 3 * i, 3) == 0;
  if (!ends_on_it && pending_.size() > 1 && frames_ > 1) {
    const std::uint64_t at = pending_.back().start_cs;
    canvas_ = before_;
    pending_.pop_back();
    const std::uint64_t n = frames_;
    frames_ = 2;  // not the first frame: only its changes
    Emit(last_, at);
    frames_ = n;
  }
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    const std::uint64_t next = pending_.size() > 1 ? pending_[1].start_cs : end;
    if (!WriteFrame(p, std::max<std::uint64_t>(next - p.start_cs, 1))) return false;
    pending_.pop_front();
  }
  int error = 0;
  const int ok = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (ok == GIF_ERROR) return Fail(GifErrorString(error));
  return true;
}

}  // namespace exporting
