// The mix's last stage on crafted mixes: a sum far past full scale comes out below the
// threshold, with no delay, and what is quiet enough passes untouched.
#include "sound/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sound/mixer.h"
#include "sound/output.h"
#include "sound/sample.h"

namespace sound {
namespace {

std::shared_ptr<Sample> Square(float level, std::size_t frames, std::size_t period) {
  auto s = std::make_shared<Sample>();
  for (std::size_t i = 0; i < frames; ++i) s->data.push_back(i % period < period / 2 ? level : -level);
  return s;
}

float Peak(const std::vector<float>& v, std::size_t from, std::size_t to) {
  float p = 0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

TEST(Limiter, ThreeFullScaleVoicesAtOnceStayBelowTheThresholdFromTheirFirstFrame) {
  Mixer mixer(kOutputRateHz);
  mixer.SetChannels(4, 0);
  // A quiet voice throughout; from frame 4800, three full-scale ones on top (a shot, an
  // explosion and a loud note meeting), for a tenth of a second.
  mixer.Play(0, Square(0.25f, 48000, 100), kOutputRateHz, 64, 0, 1);
  std::vector<float> out(2 * 48000);
  mixer.Render(out.data(), 4800);
  for (int c = 1; c <= 3; ++c) mixer.Play(c, Square(1.0f, 4800, 100), kOutputRateHz, 64, 0, 1 + c);
  mixer.Render(out.data() + 2 * 4800, 48000 - 4800);

  // Before: untouched, exactly the voice.
  for (std::size_t i = 0; i < 2 * 4800; ++i) ASSERT_EQ(std::fabs(out[i]), 0.25f) << i;
  // During: never past the threshold, and the loud part starts on its own frame: no delay.
  EXPECT_LE(Peak(out, 2 * 4800, 2 * 9600), Limiter::kThreshold);
  EXPECT_NEAR(std::fabs(out[2 * 4800]), Limiter::kThreshold, 1e-6);
  // After: back to the quiet voice's own level within about half a second.
  EXPECT_NEAR(Peak(out, 2 * 40000, 2 * 48000), 0.25f, 0.002f);
  // 16-bit: at most 29204 of 32767.
  EXPECT_LE(std::lrint(Peak(out, 0, out.size()) * 32767.0f), 29204);
}

// A tone twice full scale comes out as the same tone at one gain (the gain held through each
// cycle, not pulled to every sample, which would square the wave off), and once it stops the
// gain comes back over about a tenth of a second.
TEST(Limiter, ALoudToneKeepsItsShapeAndTheGainRecoversInATenthOfASecond) {
  constexpr double kPi = 3.14159265358979;
  constexpr int kRate = kOutputRateHz;
  Limiter limiter(kRate);
  std::vector<float> in(2 * kRate / 2), out;
  for (std::size_t i = 0; i < in.size() / 2; ++i)
    in[2 * i] = in[2 * i + 1] = static_cast<float>(2.0 * std::sin(2 * kPi * 1000.0 * i / kRate));
  out = in;
  limiter.Process(out.data(), in.size() / 2);
  // Past the first cycle: out / in is one gain wherever the tone is not near zero.
  float low = 2, high = 0;
  for (std::size_t i = 2 * 48; i < in.size(); i += 2) {
    if (std::fabs(in[i]) < 0.2f) continue;
    low = std::min(low, out[i] / in[i]);
    high = std::max(high, out[i] / in[i]);
  }
  EXPECT_NEAR(low, Limiter::kThreshold / 2, 0.01f);
  EXPECT_LT(high - low, 0.01f * low) << "the gain follows the wave: the tone is distorted";
  const float held = limiter.gain();
  // Silence: the gain's distance to 1 falls by e in 0.1 s, and is all but gone by 0.5 s.
  std::vector<float> quiet(2 * kRate / 10, 0.0f);
  limiter.Process(quiet.data(), quiet.size() / 2);
  EXPECT_NEAR((1 - limiter.gain()) / (1 - held), std::exp(-1.0), 0.03);
  for (int i = 0; i < 4; ++i) limiter.Process(quiet.data(), quiet.size() / 2);
  EXPECT_GT(limiter.gain(), 0.99f);
}

TEST(Limiter, BothSidesTakeTheSameGain) {
  Limiter limiter(kOutputRateHz);
  std::vector<float> frames = {2.0f, 0.5f, 0.1f, -3.0f};
  limiter.Process(frames.data(), 2);
  EXPECT_FLOAT_EQ(frames[0] / frames[1], 4.0f);  // the quiet side follows the loud one down
  EXPECT_NEAR(frames[0], Limiter::kThreshold, 1e-6);
  EXPECT_NEAR(frames[3], -Limiter::kThreshold, 1e-6);
  EXPECT_LT(limiter.gain(), 0.3f);
}

}  // namespace
}  // namespace sound
