#include "sound/sdl_output.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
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

class SdlOutput;

// The device, once open, and who renders into it. SDL calls back with the one userdata it was
// opened with, so the output of the moment is found here (under the device's lock), and a
// device kept over the PC's reset button serves the next output as it served the last.
struct Device {
  SDL_AudioDeviceID id = 0;
  int rate_hz = kOutputRateHz;
  std::uint64_t buffer_us = 10667;
  SdlOutput* output = nullptr;  // under the device lock
};
Device g_device;
std::atomic<bool> g_keep_at_close{false};
bool g_said_no_device = false;

void CloseDevice() {
  if (g_device.id == 0) return;
  SDL_CloseAudioDevice(g_device.id);  // waits for the callback thread to end
  g_device = Device{};
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlOutput final : public Output, public machine::Watcher {
 public:
  explicit SdlOutput(machine::Machine& m) : machine_(m) {}
  ~SdlOutput() override { Close(); }
  bool Open() {
    if (g_device.id != 0) return true;  // kept over a reset: the same device, still playing
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vexalune");
    if (!StartAudioSubsystem()) return false;
    SDL_AudioSpec want{};
    want.freq = kOutputRateHz;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceBufferFrames;
    want.callback = &SdlOutput::Callback;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    // The device's own rate and buffer size are taken as they are, so that SDL calls back
    // once per buffer the device plays, with the whole buffer; the format and layout are
    // SDL's to convert.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    g_device.id = id;
    g_device.rate_hz = have.freq;
    g_device.buffer_us = std::max<std::uint64_t>(
        1, std::uint64_t{have.samples} * 1000000u / static_cast<std::uint64_t>(have.freq));
    return true;
  }

  const char* name() const override { return "sdl"; }
  int rate_hz() const override { return g_device.rate_hz; }
  // The tune in reads of about 85 ms: eight of the card's buffers from one warm start of the
  // player. What the game does to the music (start, stop) still acts at the next buffer.
  std::size_t music_read_ahead_frames() const override { return kMusicReadAheadFrames; }
  void Attach(Mixer* mixer) override {
    SDL_LockAudioDevice(g_device.id);
    mixer_ = mixer;
    g_device.output = this;
    SDL_UnlockAudioDevice(g_device.id);
    machine_.AddWatcher(this);
    watching_ = true;
    SDL_PauseAudioDevice(g_device.id, 0);
  }
  void Lock() override { SDL_LockAudioDevice(g_device.id); }
  void Sync(std::uint64_t now_us) override { synced_us_.store(now_us, std::memory_order_relaxed); }
  void Unlock() override { SDL_UnlockAudioDevice(g_device.id); }
  bool Close() override {
    if (watching_) {
      machine_.RemoveWatcher(this);
      watching_ = false;
    }
    if (g_device.id != 0 && g_device.output == this) {
      SDL_LockAudioDevice(g_device.id);
      g_device.output = nullptr;  // silence from here on
      SDL_UnlockAudioDevice(g_device.id);
      if (!g_keep_at_close.exchange(false)) CloseDevice();
    }
    mixer_ = nullptr;
    return true;
  }

  std::uint64_t buffers_rendered() const override { return buffers_rendered_.load(); }
  std::uint64_t heard_until_us() const override { return heard_until_us_.load(std::memory_order_relaxed); }

  // The buffers fall about one buffer's time apart, from the last one asked for: the device's
  // own clock decides, so the spacing is the one measured over the buffers so far (SDL's
  // dummy driver, for one, asks every 10.26 ms for 10.67 ms of sound). The machine need not
  // catch up for every buffer: a buffer's mix may lag the machine by up to one buffer's time,
  // so the look that matters is the first buffer a whole buffer's time after the events the
  // machine has run (after_us), and the machine wakes a little before the card asks for it,
  // so that the buffer carries them rather than the one after. Any other wake-up in between
  // (a frame the window shows, a key) serves the buffers it covers. A sound the game starts is
  // heard one to two buffers after its machine time (bench/sound BM_HeardDelay), and the
  // machine wakes for the card between two frames only when no frame came in time.
  // With nothing but the card to look at it (headless play, no live keys), the machine may
  // also run a buffer ahead of the wall (RunAheadUs), so each wake-up covers a buffer more,
  // and it wakes for every second buffer, never later; a sound the game starts then reaches
  // the mix up to a buffer before its machine time, at most two after it, as before.
  std::uint64_t NextLookUs(const machine::Machine&, std::uint64_t after_us) override {
    const std::uint64_t last = last_look_us_.load(std::memory_order_relaxed);
    if (last == kNoLook) return machine::kNever;
    const std::uint64_t due = after_us + g_device.buffer_us + kWakeEarlyUs;
    if (due <= last) return last;
    std::uint64_t period_ns = period_ns_.load(std::memory_order_relaxed);
    if (period_ns == 0) period_ns = g_device.buffer_us * 1000;
    const std::uint64_t buffers = ((due - last) * 1000 + period_ns - 1) / period_ns;
    return last + buffers * period_ns / 1000 - kWakeEarlyUs;
  }
  std::uint64_t RunAheadUs() const override { return g_device.buffer_us; }

 private:
  static constexpr std::uint64_t kNoLook = ~0ull;
  // How long before the card's next ask the machine wakes: more than a busy host's lateness in
  // waking it, far less than a buffer.
  static constexpr std::uint64_t kWakeEarlyUs = 1500;
  static constexpr std::size_t kMusicReadAheadFrames = 4096;

  static void SDLCALL Callback(void*, Uint8* stream, int len) {
    SdlOutput* self = g_device.output;  // SDL holds the device lock around the callback
    auto* out = reinterpret_cast<float*>(stream);
    const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
    if (self == nullptr) {
      SDL_memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    self->NoteLook(self->machine_.WallUs());
    // Paused, the card plays silence and the mix stays where it is, to go on at Resume.
    if (self->mixer_ == nullptr || self->machine_.paused()) {
      SDL_memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    self->mixer_->Render(out, frames);
    self->heard_until_us_.store(self->synced_us_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    card::Apply(out, frames);
    self->buffers_rendered_.fetch_add(1, std::memory_order_relaxed);
  }

  // The card's asks, one per buffer: the last one's time, and the spacing between them, an
  // average that leaves out a gap no buffer makes (a pause, the device kept over a reset).
  void NoteLook(std::uint64_t now_us) {
    const std::uint64_t last = last_look_us_.exchange(now_us, std::memory_order_relaxed);
    if (last == kNoLook || now_us <= last) return;
    const std::int64_t gap_ns = static_cast<std::int64_t>(now_us - last) * 1000;
    const std::int64_t nominal_ns = static_cast<std::int64_t>(g_device.buffer_us) * 1000;
    if (gap_ns < nominal_ns / 2 || gap_ns > nominal_ns * 2) return;
    std::int64_t period = static_cast<std::int64_t>(period_ns_.load(std::memory_order_relaxed));
    if (period == 0) period = nominal_ns;
    period_ns_.store(static_cast<std::uint64_t>(period + (gap_ns - period) / 32), std::memory_order_relaxed);
  }

  machine::Machine& machine_;
  bool watching_ = false;
  std::atomic<std::uint64_t> last_look_us_{kNoLook};  // machine's wall, at the last callback
  std::atomic<std::uint64_t> period_ns_{0};  // 0: none measured yet, the nominal buffer's
  std::atomic<std::uint64_t> buffers_rendered_{0};
  // The kit's calls reach the mixer at the machine time of their Sync (under the device lock).
  std::atomic<std::uint64_t> synced_us_{0};
  std::atomic<std::uint64_t> heard_until_us_{0};
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> OpenSdlOutput(machine::Machine& m) {
  auto out = std::make_unique<SdlOutput>(m);
  if (!out->Open()) {
    // Once a process: the game goes on, silent, and the player knows why.
    if (!g_said_no_device) {
      const char* why = SDL_GetError();
      std::fprintf(stderr, "vexalune: no sound device (%s); playing without sound\n",
                   why != nullptr && *why != '\0' ? why : "none found");
      g_said_no_device = true;
    }
    return nullptr;
  }
  return out;
}

void KeepSdlDeviceAtNextClose() { g_keep_at_close.store(true); }

void CloseKeptSdlDevice() {
  g_keep_at_close.store(false);
  if (g_device.output == nullptr) CloseDevice();
}

}  // namespace sound
