// A module file from anywhere: load it as the kit does and mix its first moments, looped.
//
// libopenmpt is a system library without coverage instrumentation, so on its own the fuzzer
// would see every input that loads as the same and keep only the smallest. The branches on
// the loaded module's shape below give it something to tell inputs apart by, so that whole
// MOD, XM, S3M and IT files stay in the corpus and get mutated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/mixer.h"
#include "sound/output.h"
#include "sound/module_file.h"
#include "sound/soundkit.h"

namespace {

volatile int sink;

// One instantiation per property, so that each has edges of its own.
template <int kProperty>
void Bucket(int value) {
  if (value <= 0) sink = kProperty;
  else if (value == 1) sink = 1;
  else if (value < 4) sink = 2;
  else if (value < 8) sink = 3;
  else if (value < 16) sink = 4;
  else if (value < 32) sink = 5;
  else if (value < 64) sink = 6;
  else sink = 7;
}

void Shape(openmpt_module* m) {
  const char* type = openmpt_module_get_metadata(m, "type");
  if (type != nullptr) {
    if (std::strcmp(type, "mod") == 0) sink = 10;
    else if (std::strcmp(type, "xm") == 0) sink = 11;
    else if (std::strcmp(type, "s3m") == 0) sink = 12;
    else if (std::strcmp(type, "it") == 0) sink = 13;
    else sink = 14;
    openmpt_free_string(type);
  }
  Bucket<2>(openmpt_module_get_num_channels(m));
  Bucket<3>(openmpt_module_get_num_patterns(m));
  Bucket<4>(openmpt_module_get_num_orders(m));
  Bucket<5>(openmpt_module_get_num_samples(m));
  Bucket<6>(openmpt_module_get_num_instruments(m));
  Bucket<7>(static_cast<int>(openmpt_module_get_duration_seconds(m)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sound::ModulePtr module;
  if (sound::LoadModule(data, size, module) != MIDAS_OK) return 0;
  Shape(module.get());
  (void)sound::ModuleChannels(module.get());
  sound::Mixer mixer(sound::kOutputRateHz);
  mixer.SetChannels(20, 4);
  mixer.StartMusic(module.get(), true);
  std::vector<float> out(2 * 2048);
  mixer.Render(out.data(), 2048);
  float peak = 0.0f;
  for (float v : out) peak = v > peak ? v : peak;
  Bucket<8>(static_cast<int>(peak * 64));
  mixer.StopMusic();
  return 0;
}
