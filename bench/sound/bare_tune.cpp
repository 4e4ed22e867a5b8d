// The least a program can do that plays the game's tune: it loads the module as the kit does
// and reads it from libopenmpt at kOutputRateHz, FRAMES at a time (default
// kDeviceBufferFrames, one card buffer), each read at its deadline (absolute deadlines on the
// monotonic clock, FRAMES of play apart), sleeping in between, for SECONDS. No device, no
// mixer, no game: run_cost.sh runs it beside the game with a mixing device, in the same run, as
// the yardstick for what the player's own rendering costs on this machine. The player costs
// far more a frame when it starts cold after each sleep, so the read size matters: 512-frame
// reads cost about three times what 4096-frame reads do.
//
// Usage: bare_tune SECONDS MODULE [FRAMES]
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/file_bytes.h"
#include "sound/module_file.h"
#include "sound/output.h"
#include "sound/soundkit.h"

int main(int argc, char** argv) {
  const double seconds = argc == 3 || argc == 4 ? std::atof(argv[1]) : 0;
  const long frames_asked = argc == 4 ? std::atol(argv[3]) : sound::kDeviceBufferFrames;
  if (seconds <= 0 || frames_asked <= 0 || frames_asked > 1 << 20) {
    std::fputs("usage: bare_tune SECONDS MODULE [FRAMES]\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  sound::ModulePtr module;
  int err = sound::ReadFileBytes(argv[2], bytes);
  if (err == MIDAS_OK) err = sound::LoadModule(bytes.data(), bytes.size(), module);
  if (err != MIDAS_OK) {
    std::fprintf(stderr, "bare_tune: %s: %s\n", argv[2], MIDASgetErrorMessage(err));
    return 1;
  }
  openmpt_module_set_repeat_count(module.get(), -1);
  const std::int64_t kFrames = frames_asked;
  constexpr std::int64_t kRate = sound::kOutputRateHz;
  std::vector<float> buffer(2 * kFrames);
  const std::int64_t buffers = static_cast<std::int64_t>(seconds * kRate / kFrames);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const std::int64_t start_ns = start.tv_sec * 1000000000LL + start.tv_nsec;
  std::int64_t frames_read = 0;
  for (std::int64_t k = 1; k <= buffers; ++k) {
    frames_read += static_cast<std::int64_t>(
        openmpt_module_read_interleaved_float_stereo(module.get(), kRate, kFrames, buffer.data()));
    const std::int64_t at = start_ns + k * kFrames * 1000000000LL / kRate;
    const timespec deadline{static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
  std::fprintf(stderr, "bare_tune: %lld frames in %lld reads over %.1f s\n", static_cast<long long>(frames_read),
               static_cast<long long>(buffers), seconds);
  return 0;
}
