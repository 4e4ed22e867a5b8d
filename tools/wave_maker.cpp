#include "tools/wave_maker.h"

#include <cstdlib>

#include "tools/fixed_math.h"

namespace maker {
namespace {

constexpr std::uint32_t PhaseStep(int hz) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(hz) << 32) / kEffectRate);
}

// Scales to the given peak, then fades the ends: in over `in` samples from exactly 0, out
// over `out` samples to exactly 0.
std::vector<std::int16_t> Finish(const std::vector<std::int32_t>& raw, int peak, int in, int out) {
  std::int32_t max = 1;
  for (std::int32_t v : raw) max = std::abs(v) > max ? std::abs(v) : max;
  const int n = static_cast<int>(raw.size());
  std::vector<std::int16_t> pcm(raw.size());
  for (int i = 0; i < n; ++i) {
    std::int64_t v = static_cast<std::int64_t>(raw[static_cast<std::size_t>(i)]) * peak / max;
    if (i < in) v = v * i / in;
    const int left = n - 1 - i;
    if (left < out) v = v * left / out;
    pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(Clamp(static_cast<std::int32_t>(v), -32767, 32767));
  }
  return pcm;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::int16_t> MakeShotSound() {
  // A laser "pew": a bright pulse wave diving from 1500 Hz to about 170 Hz, a sub-octave for
  // weight and a short burst of noise for the snap of the shot; 0.25 s.
  const int n = kEffectRate / 4;
  std::vector<std::int32_t> raw(static_cast<std::size_t>(n));
  Rng rng(0x0B00Bu);
  std::uint32_t phase = 0, sub = 0;
  std::uint64_t step = static_cast<std::uint64_t>(PhaseStep(1500)) << 16;  // Q16 extra precision
  std::int32_t lp = 0, noise_lp = 0;
  std::int64_t env = 1 << 16;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t s = static_cast<std::uint32_t>(step >> 16);
    phase += s;
    sub += s / 2;
    // Exponential fall of the pitch: 0.99962 per sample is about 1500 -> 170 Hz in 0.26 s.
    if (i < n * 9 / 10) step = step * 65511 >> 16;
    // Pulse of 30% duty, softened by a one-pole low-pass so its edges do not alias harshly.
    const std::int32_t pulse = (phase < 0x4CCCCCCCu) ? 20000 : -9000;
    lp += (pulse - lp) * 3 / 8;
    const std::int32_t body = Sine(sub) * 9 / 16;
    std::int32_t noise = 0;
    if (i < kEffectRate / 60) {
      noise_lp += (rng.Signed16() - noise_lp) / 2;
      noise = noise_lp * (kEffectRate / 60 - i) / (kEffectRate / 60);
    }
    // Loud for the first 25 ms, then a quick decay.
    if (i > kEffectRate / 40) env = env * 65490 >> 16;
    raw[static_cast<std::size_t>(i)] = static_cast<std::int32_t>((lp + body + noise) * env >> 16);
  }
  return Finish(raw, 21000, 24, 400);
}

std::vector<std::int16_t> MakeExplosionSound() {
  // A rock bursting: a falling low thump, rumbling noise whose brightness closes down, and
  // crackle from flying debris; 0.8 s.
  const int n = kEffectRate * 8 / 10;
  std::vector<std::int32_t> raw(static_cast<std::size_t>(n));
  Rng rng(0xB1A57u);
  std::uint32_t phase = 0;
  std::uint64_t step = static_cast<std::uint64_t>(PhaseStep(120)) << 16;
  std::int32_t lp1 = 0, lp2 = 0, crackle_lp = 0;
  std::int64_t cutoff = 30000;  // one-pole coefficient in Q16
  std::int64_t env = 1 << 16, thump_env = 1 << 16;
  for (int i = 0; i < n; ++i) {
    phase += static_cast<std::uint32_t>(step >> 16);
    if (step > (static_cast<std::uint64_t>(PhaseStep(38)) << 16)) step = step * 65500 >> 16;
    const std::int32_t thump = static_cast<std::int32_t>(Sine(phase) * thump_env >> 16);
    thump_env = thump_env * 65490 >> 16;

    const std::int32_t white = rng.Signed16();
    lp1 += static_cast<std::int32_t>(static_cast<std::int64_t>(white - lp1) * cutoff >> 16);
    lp2 += static_cast<std::int32_t>(static_cast<std::int64_t>(lp1 - lp2) * cutoff >> 16);
    if (cutoff > 900) cutoff = cutoff * 65522 >> 16;

    // Debris: sparse sharp clicks, thinning out over time.
    std::int32_t crackle = 0;
    const std::uint32_t chance = static_cast<std::uint32_t>(220 - i * 200 / n);
    if (i > kEffectRate / 50 && rng.Below(4000) < chance / 20) crackle = rng.Signed16() * 2;
    crackle_lp += (crackle - crackle_lp) / 2;

    // Full for 30 ms, then a long tail.
    if (i > kEffectRate * 3 / 100) env = env * 65527 >> 16;
    // The crack of the first 40 ms: raw noise, dying fast, before the rumble takes over.
    std::int32_t crack = 0;
    if (i < kEffectRate / 25) crack = white * (kEffectRate / 25 - i) / (kEffectRate / 25) / 2;
    // A low-pass passes less noise as it closes; make up the loss (the square root of the
    // coefficient's fall) so the rumble darkens without fading away too soon.
    const std::int64_t makeup = Isqrt(static_cast<std::uint64_t>(30000LL * 65536 / cutoff));  // Q8
    const std::int64_t rumble = static_cast<std::int64_t>(lp2) * 2 * makeup / 256;
    std::int64_t mix = rumble + thump * 3 / 2 + crackle_lp / 2 + crack;
    mix = mix * env >> 16;
    // Soft saturation, x / (1 + |x|/k): loud parts are squeezed, so the burst is dense.
    constexpr std::int64_t kKnee = 20000;
    mix = mix * kKnee * 2 / (kKnee + (mix < 0 ? -mix : mix));
    raw[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(mix);
  }
  return Finish(raw, 22000, 32, 2000);
}

std::vector<std::uint8_t> EncodeWave(const std::vector<std::int16_t>& samples) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, 36 + data_bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kEffectRate);
  Put32(out, kEffectRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, data_bytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace maker
