// The least a program can do that keeps a sound card fed: it opens SDL's audio device just as
// the kit does (kOutputRateHz, float stereo, kDeviceBufferFrames a buffer, the device's own
// rate and buffer size taken as they come), fills every buffer the device asks for with
// silence, and does nothing else for SECONDS. run_cost.sh runs it beside the game with a
// mixing device, in the same run, as the yardstick for what the device's own thread costs on
// this machine before any sound is mixed.
//
// Usage: bare_card SECONDS   (SDL_AUDIODRIVER picks the driver, as for the game)
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/output.h"

namespace {

std::atomic<unsigned long> g_buffers{0};

void SDLCALL Silence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, static_cast<std::size_t>(len));
  g_buffers.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
  if (seconds <= 0) {
    std::fputs("usage: bare_card SECONDS\n", stderr);
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "bare_card: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want{};
  want.freq = sound::kOutputRateHz;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = sound::kDeviceBufferFrames;
  want.callback = &Silence;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) {
    std::fprintf(stderr, "bare_card: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_PauseAudioDevice(id, 0);
  SDL_Delay(static_cast<Uint32>(seconds * 1000));
  SDL_CloseAudioDevice(id);
  std::fprintf(stderr, "bare_card: driver %s, %d Hz, %d-frame buffers, %lu buffers in %.1f s\n",
               SDL_GetCurrentAudioDriver(), have.freq, have.samples, g_buffers.load(), seconds);
  SDL_Quit();
  return 0;
}
