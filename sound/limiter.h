// The last stage of the mix: a peak limiter, so that where the music, a shot and an explosion
// meet the sum never reaches full scale (a clipped sample is a click). Below its threshold it
// passes the mix unchanged; a louder frame turns the gain down at once, just enough, and the
// gain comes back over about a tenth of a second. It looks at nothing ahead, so it adds no
// delay: a sound is still heard from the exact machine time it was started.
//
// Who calls: the mixer, at the end of every Render (SDL's audio thread, or the main thread when
// the mix goes to a WAV file), so the card and the capture get the same sound. Never allocates
// or locks. The same frames in give the same frames out.
#pragma once

#include <cstddef>

namespace sound {

class Limiter {
 public:
  // -1 dBFS: a 16-bit sample stays at or below 29204 of 32767.
  static constexpr float kThreshold = 0.891f;
  static constexpr double kReleaseSeconds = 0.1;

  explicit Limiter(int rate_hz);
  // In place, stereo frames (2 * frames floats, left first).
  void Process(float* stereo, std::size_t frames);
  // The gain applied to the last frame, 1 when the limiter is at rest.
  float gain() const { return gain_; }

 private:
  float release_;  // per frame: how much of the gain's distance to 1 is kept
  float gain_ = 1.0f;
};

}  // namespace sound
