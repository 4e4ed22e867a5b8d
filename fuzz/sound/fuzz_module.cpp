// A module file from anywhere: load it as the kit does and mix its first moments, looped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/mixer.h"
#include "sound/module_file.h"
#include "sound/soundkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sound::ModulePtr module;
  if (sound::LoadModule(data, size, module) != MIDAS_OK) return 0;
  (void)sound::ModuleChannels(module.get());
  sound::Mixer mixer(48000);
  mixer.SetChannels(20, 4);
  mixer.StartMusic(module.get(), true);
  std::vector<float> out(2 * 2048);
  mixer.Render(out.data(), 2048);
  mixer.StopMusic();
  return 0;
}
