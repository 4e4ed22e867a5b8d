#include "sound/sdl_output.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "sound/card.h"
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

class SdlOutput final : public Output, public machine::Watcher {
 public:
  explicit SdlOutput(machine::Machine& m) : machine_(m) {}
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
    // The device's own rate and buffer size are taken as they are, so that SDL calls back
    // once per buffer the device plays, with the whole buffer; the format and layout are
    // SDL's to convert.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
      Close();
      return false;
    }
    rate_hz_ = have.freq;
    buffer_us_ = std::max<std::uint64_t>(1, std::uint64_t{have.samples} * 1000000u / static_cast<std::uint64_t>(have.freq));
    return true;
  }

  const char* name() const override { return "sdl"; }
  int rate_hz() const override { return rate_hz_; }
  void Attach(Mixer* mixer) override {
    SDL_LockAudioDevice(device_);
    mixer_ = mixer;
    SDL_UnlockAudioDevice(device_);
    machine_.AddWatcher(this);
    watching_ = true;
    SDL_PauseAudioDevice(device_, 0);
  }
  void Lock() override { SDL_LockAudioDevice(device_); }
  void Unlock() override { SDL_UnlockAudioDevice(device_); }
  bool Close() override {
    if (watching_) {
      machine_.RemoveWatcher(this);
      watching_ = false;
    }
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

  std::uint64_t buffers_rendered() const override { return buffers_rendered_.load(); }

  // The next buffer falls one buffer's time after the last was asked for (an estimate: the
  // device's own clock decides), and every buffer's time after that.
  std::uint64_t NextLookUs(const machine::Machine&, std::uint64_t after_us) override {
    const std::uint64_t last = last_look_us_.load(std::memory_order_relaxed);
    if (last == kNoLook) return machine::kNever;
    if (after_us < last + buffer_us_) return last + buffer_us_;
    return last + ((after_us - last) / buffer_us_ + 1) * buffer_us_;
  }

 private:
  static constexpr std::uint64_t kNoLook = ~0ull;

  static void SDLCALL Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
    self->last_look_us_.store(self->machine_.WallUs(), std::memory_order_relaxed);
    // Paused, the card plays silence and the mix stays where it is, to go on at Resume.
    if (self->mixer_ == nullptr || self->machine_.paused()) {
      SDL_memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    self->mixer_->Render(out, frames);
    card::Apply(out, frames);
    self->buffers_rendered_.fetch_add(1, std::memory_order_relaxed);
  }

  machine::Machine& machine_;
  bool watching_ = false;
  std::atomic<std::uint64_t> last_look_us_{kNoLook};  // machine's wall, at the last callback
  std::atomic<std::uint64_t> buffers_rendered_{0};
  std::uint64_t buffer_us_ = 10667;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int rate_hz_ = kOutputRateHz;
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> OpenSdlOutput(machine::Machine& m) {
  auto out = std::make_unique<SdlOutput>(m);
  if (!out->Open()) return nullptr;
  return out;
}

}  // namespace sound
