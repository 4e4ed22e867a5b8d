/*
 * Keeps the player's volume and mute in two atomics and scales each buffer by them in place. Apply
 * reads each setting once, so a change takes effect from the next buffer, for the whole of it.
 */
#include "sound/card.h"

#include <algorithm>
#include <atomic>
#include <cmath>


namespace sound::card {
namespace {

std::atomic<int> g_volume{kMaxVolume};
std::atomic<bool> g_muted{false};

}  // namespace

void SetVolume(int percent) { g_volume.store(std::clamp(percent, 0, kMaxVolume)); }
int Volume() { return g_volume.load(); }
void SetMuted(bool muted) { g_muted.store(muted); }
bool Muted() { return g_muted.load(); }

float GainFor(int percent) {
  percent = std::clamp(percent, 0, kMaxVolume);
  if (percent == 0) return 0.0f;
  // Loudness follows the cube of a fader's travel closely enough: 50% is about -18 dB,
  // 10% -60 dB.
  const float x = static_cast<float>(percent) / kMaxVolume;
  return x * x * x;
}

void Apply(float* stereo, std::size_t frames) {
  if (g_muted.load(std::memory_order_relaxed)) {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    return;
  }
  const int volume = g_volume.load(std::memory_order_relaxed);
  // At full volume the samples stay untouched; below it one gain serves the buffer: volume 50
  // gives 0.5 cubed, 0.125.
  if (volume == kMaxVolume) return;
  const float gain = GainFor(volume);
  for (std::size_t i = 0; i < 2 * frames; ++i) stereo[i] *= gain;
}

}  // namespace sound::card
