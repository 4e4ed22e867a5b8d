// The tune through the mixer, read from the player as the mix asks (a capture) or in long
// reads ahead of it (a sound card): the two sound the same, end on the same frame, and a
// start or a stop of the music acts at once, whatever was read ahead.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "sound/soundkit.h"
#include "sound/module_file.h"
#include "sound/output.h"
#include "tests/sound/fixtures.h"

namespace sound {
namespace {

constexpr std::size_t kBuffer = 512;      // what a card asks for at a time
constexpr std::size_t kAhead = 4096;      // what the card's mixer reads the tune in

ModulePtr FixtureModule() {
  const sound_test::Bytes mod = sound_test::MakeMod();
  ModulePtr m;
  EXPECT_EQ(LoadModule(mod.data(), mod.size(), m), MIDAS_OK);
  return m;
}

// Renders buffers of kBuffer frames until the music has been silent for one whole buffer.
std::vector<float> RenderSong(std::size_t read_ahead) {
  ModulePtr module = FixtureModule();
  Mixer mixer(kOutputRateHz, read_ahead);
  mixer.StartMusic(module.get(), false);
  std::vector<float> all, buffer(2 * kBuffer);
  for (int i = 0; i < 2000; ++i) {
    mixer.Render(buffer.data(), kBuffer);
    all.insert(all.end(), buffer.begin(), buffer.end());
    if (std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 0.0f; })) break;
  }
  return all;
}

std::size_t LastSound(const std::vector<float>& v) {
  for (std::size_t i = v.size(); i-- > 0;)
    if (v[i] != 0.0f) return i;
  return 0;
}

TEST(MixerMusic, ReadAheadSoundsAsReadAsAskedAndEndsOnTheSameFrame) {
  const std::vector<float> asked = RenderSong(0);
  const std::vector<float> ahead = RenderSong(kAhead);
  ASSERT_GT(asked.size(), 2u * 48000u * 7u);  // the fixture's 7.68 s
  ASSERT_EQ(asked.size(), ahead.size());
  EXPECT_EQ(LastSound(asked), LastSound(ahead));
  float worst = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) worst = std::max(worst, std::fabs(asked[i] - ahead[i]));
  EXPECT_LT(worst, 1e-4f);  // the last bits only: a 16-bit sample's step is 3e-5
}

// The music started again, or stopped, in the middle of what was read ahead.
TEST(MixerMusic, StartAndStopActAtOnceWhateverWasReadAhead) {
  ModulePtr module = FixtureModule();
  Mixer mixer(kOutputRateHz, kAhead);
  std::vector<float> first(2 * kBuffer), again(2 * kBuffer), buffer(2 * kBuffer);
  mixer.StartMusic(module.get(), true);
  mixer.Render(first.data(), kBuffer);
  for (int i = 0; i < 3; ++i) mixer.Render(buffer.data(), kBuffer);
  mixer.StartMusic(module.get(), true);
  mixer.Render(again.data(), kBuffer);
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(again[i], first[i], 1e-4f) << i;

  mixer.Render(buffer.data(), kBuffer);
  mixer.StopMusic();
  mixer.Render(buffer.data(), kBuffer);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
}  // namespace sound
