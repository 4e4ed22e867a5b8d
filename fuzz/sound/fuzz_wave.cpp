// A WAVE file from anywhere: parse it, then play the result through the mixer at the game's
// rate, so that what the parser accepts is also what the mixer can walk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/mixer.h"
#include "sound/output.h"
#include "sound/sample.h"
#include "sound/soundkit.h"
#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto sample = std::make_shared<sound::Sample>();
  if (sound::ParseWave(data, size, *sample) != MIDAS_OK) return 0;
  sample->loop = size % 2 == 1;
  sound::Mixer mixer(sound::kOutputRateHz);
  mixer.SetChannels(2, 1);
  mixer.Play(0, sample, 22050, 64, 0, 1);
  mixer.Play(1, sample, 96000, 32, -64, 2);
  std::vector<float> out(2 * 1024);
  mixer.Render(out.data(), 1024);
  return 0;
}
