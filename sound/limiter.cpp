#include "sound/limiter.h"

#include <algorithm>
#include <cmath>

namespace sound {

Limiter::Limiter(int rate_hz)
    : release_(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * std::max(rate_hz, 1))))) {}

void Limiter::Process(float* stereo, std::size_t frames) {
  float g = gain_;
  for (std::size_t i = 0; i < frames; ++i) {
    float& l = stereo[2 * i];
    float& r = stereo[2 * i + 1];
    // Back towards 1, then down to what this frame needs (one gain for both sides, so that
    // a loud sound on one side does not pull the picture of the stereo towards the other).
    g = 1.0f - (1.0f - g) * release_;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    if (peak * g > kThreshold) g = kThreshold / peak;
    // The product may round a hair above the threshold; nothing may pass it.
    l = std::clamp(l * g, -kThreshold, kThreshold);
    r = std::clamp(r * g, -kThreshold, kThreshold);
  }
  gain_ = g;
}

}  // namespace sound
