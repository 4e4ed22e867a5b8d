#include "host/window/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/scanout.h"

namespace host::window {
namespace {

constexpr int kW = machine::kScreenWidth;
constexpr int kH = machine::kScreenHeight;

inline std::uint32_t Blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  if (w == 0) return p;
  // Bytes 0 and 2 in one multiply, 1 and 3 in another: 8 bits of room between.
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return ag | rb;
}

// A whole row at one weight. On x86-64 (SSE2 always there) four pixels at a time in 16-bit
// lanes: the plain loop's 32-bit multiplies do not vectorise without SSE4.1.
void BlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w,
              std::uint32_t* out, int pixels) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i vw = _mm_set1_epi16(static_cast<short>(w));
  const __m128i viw = _mm_set1_epi16(static_cast<short>(256 - w));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= pixels; i += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // x * (256 - w) + y * w is at most 255 * 256: it fits an unsigned 16-bit lane.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), viw),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), vw));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), viw),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), vw));
    lo = _mm_srli_epi16(lo, 8);
    hi = _mm_srli_epi16(hi, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < pixels; ++i) out[i] = Blend(a[i], b[i], w);
}

}  // namespace

std::vector<Tap> SharpTaps(int in, int out) {
  std::vector<Tap> taps(out);
  // The prescaled copy has in * k samples; output pixel i samples it linearly at its
  // centre, and a prescaled sample j is game pixel j / k. Exact in 1/256ths with integers.
  const long k = std::max(1, out / in);
  const long samples = in * k;
  for (int i = 0; i < out; ++i) {
    // Position in prescaled samples, times 256 * 2 * out, of the centre of output pixel i
    // less half a sample.
    const long num = (2L * i + 1) * samples * 256 - 256L * out;
    const long den = 2L * out;
    long pos = num >= 0 ? num / den : -((-num + den - 1) / den);  // floor, in 1/256 samples
    pos = std::clamp(pos, 0L, (samples - 1) * 256);
    const long j = pos / 256;
    const long frac = pos % 256;
    Tap t;
    t.a = static_cast<std::uint16_t>(j / k);
    t.b = static_cast<std::uint16_t>(std::min(j + 1, samples - 1) / k);
    t.weight = t.a == t.b ? 0 : static_cast<std::uint16_t>(frac);
    taps[i] = t;
  }
  return taps;
}

void SharpScaler::Resize(int screen_w, int screen_h) {
  screen_w = std::max(screen_w, 1);
  screen_h = std::max(screen_h, 1);
  const bool whole_x = screen_w % kW == 0;
  const bool whole_y = screen_h % kH == 0;
  const int w = whole_x ? kW : screen_w;
  const int h = whole_y ? kH : screen_h;
  if (w == w_ && h == h_ && x_taps_.empty() == whole_x && y_taps_.empty() == whole_y) return;
  w_ = w;
  h_ = h;
  x_taps_ = whole_x ? std::vector<Tap>{} : SharpTaps(kW, w);
  y_taps_ = whole_y ? std::vector<Tap>{} : SharpTaps(kH, h);
  wide_.assign(static_cast<std::size_t>(w_) * kH, 0);
}

void SharpScaler::Scale(const std::uint32_t* src, void* dst, int pitch_bytes) {
  Widen(src, 0, kH);
  Draw(src, 0, h_, dst, pitch_bytes);
}

void SharpScaler::Widen(const std::uint32_t* src, int row0, int row1) {
  if (x_taps_.empty()) return;
  for (int y = row0; y < row1; ++y) {
    const std::uint32_t* s = src + y * kW;
    std::uint32_t* d = wide_.data() + static_cast<std::size_t>(y) * w_;
    for (int x = 0; x < w_; ++x) {
      const Tap t = x_taps_[x];
      d[x] = Blend(s[t.a], s[t.b], t.weight);
    }
  }
}

Tap SharpScaler::Sources(int y) const {
  if (y_taps_.empty()) {
    Tap t;
    t.a = t.b = static_cast<std::uint16_t>(y);
    return t;
  }
  return y_taps_[y];
}

void SharpScaler::Draw(const std::uint32_t* src, int y0, int y1, void* dst,
                       int pitch_bytes) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  const std::uint32_t* rows = x_taps_.empty() ? src : wide_.data();
  const std::size_t row_bytes = static_cast<std::size_t>(w_) * 4;
  for (int y = y0; y < y1; ++y, out += pitch_bytes) {
    const Tap t = Sources(y);
    const std::uint32_t* a = rows + static_cast<std::size_t>(t.a) * w_;
    auto* d = reinterpret_cast<std::uint32_t*>(out);
    if (t.weight == 0) {
      std::memcpy(d, a, row_bytes);
      continue;
    }
    BlendRow(a, rows + static_cast<std::size_t>(t.b) * w_, t.weight, d, w_);
  }
}

}  // namespace host::window
