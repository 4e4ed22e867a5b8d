#include "sound/sdl_output.h"

#include <SDL.h>

#include "sound/mixer.h"

namespace sound {
namespace {

class SdlOutput final : public Output {
 public:
  ~SdlOutput() override { Close(); }
  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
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
  int rate_hz_ = 48000;
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> OpenSdlOutput() {
  auto out = std::make_unique<SdlOutput>();
  if (!out->Open()) return nullptr;
  return out;
}

}  // namespace sound
