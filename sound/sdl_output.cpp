#include "sound/sdl_output.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>

#include "sound/mixer.h"

namespace sound {
namespace {

// SDL's own search tries every driver it has and keeps the first that starts. On a host with
// no sound card at all (a container, a CI runner) its ALSA attempt makes libasound print a
// page of failures on stderr, in the middle of the game's own output, and sndio (whose Linux
// back end is ALSA) adds its own. With no /dev/snd there is no card for either to find, so the
// search here leaves both out. The null drivers (dummy,
// disk) are never taken unasked. A driver named in SDL_AUDIODRIVER is used as it stands.
bool StartAudioSubsystem() {
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  if (asked != nullptr && *asked != '\0') return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  const bool have_cards = access("/dev/snd", F_OK) == 0;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (name == nullptr || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0) continue;
    if (!have_cards && (std::strcmp(name, "alsa") == 0 || std::strcmp(name, "sndio") == 0)) continue;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (started) return true;
  }
  return false;
}

class SdlOutput final : public Output {
 public:
  ~SdlOutput() override { Close(); }
  bool Open() {
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vexalune");
    if (!StartAudioSubsystem()) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRateHz;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device's own rate is taken as it is; the format and layout are SDL's to convert.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      Close();
      return false;
    }
    rate_hz_ = have.freq;
    return true;
  }

  const char* name() const override { return "sdl"; }
  int rate_hz() const override { return rate_hz_; }
  void Attach(Mixer* mixer) override {
    SDL_LockAudioDevice(device_);
    mixer_ = mixer;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
  }
  void Lock() override { SDL_LockAudioDevice(device_); }
  void Unlock() override { SDL_UnlockAudioDevice(device_); }
  bool Close() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for the callback thread to end
      device_ = 0;
    }
    if (subsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      subsystem_ = false;
    }
    mixer_ = nullptr;
    return true;
  }

 private:
  static void SDLCALL Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
    if (self->mixer_ == nullptr) {
      SDL_memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    self->mixer_->Render(out, frames);
  }

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int rate_hz_ = kOutputRateHz;
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> OpenSdlOutput() {
  auto out = std::make_unique<SdlOutput>();
  if (!out->Open()) return nullptr;
  return out;
}

}  // namespace sound
