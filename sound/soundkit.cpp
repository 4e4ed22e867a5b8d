// The kit's operations: its state, the call order it enforces, and the timer handler.
//
// Everything here runs on the main thread: the game's calls, and the timer handler, which the
// machine runs inside its waits on that thread. The only other thread is SDL's audio callback,
// which sees nothing but the mixer, and only under the device lock.
#include "sound/soundkit.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"
#include "sound/file_bytes.h"
#include "sound/kit_settings.h"
#include "sound/kit_status.h"
#include "sound/mixer.h"
#include "sound/module_file.h"
#include "sound/output.h"
#include "sound/sample.h"
#ifdef __EMSCRIPTEN__
#include "sound/web_output.h"
#else
#include "sound/sdl_output.h"
#endif
#include "sound/wav_output.h"
#include "sound/wave_file.h"

namespace {

constexpr std::uint8_t kTimerVector = 8;  // IRQ 0
constexpr std::uint16_t kPicCommandPort = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint32_t kMaxSampleRateHz = 200000;

// MIDASstartup moves the kit to kStarted, a successful MIDASinit to kReady, and MIDASclose back to
// kOff. A failed MIDASinit leaves kStarted, so it can be called again without another
// MIDASstartup.
enum class Stage { kOff, kStarted, kReady };

// MIDASclose resets all of this in one assignment, which runs in member order: the output goes
// before the mixer attached to it, and the mixer before the modules it was given as plain
// pointers.
struct Kit {
  Stage stage = Stage::kOff;
  bool background = false;
  std::unique_ptr<sound::Output> output;
  std::unique_ptr<sound::Mixer> mixer;
  machine::Machine* machine = nullptr;  // the machine MIDASinit ran on
  bool channels_open = false;
  bool auto_allocated = false;

  // One counter serves samples, modules and playing instances, so a handle of one kind is not
  // found among another's until the counter wraps.
  std::uint32_t next_handle = 0;
  std::map<std::uint32_t, std::shared_ptr<sound::Sample>> samples;
  std::map<std::uint32_t, std::string> sample_files;   // the file each sample was loaded from
  std::map<std::uint32_t, sound::ModulePtr> modules;
  // Nonzero from MIDASplayModule until the module is stopped or freed or the kit closes. A tune
  // that plays out does not clear it, so it still blocks the next MIDASplayModule.
  MIDASmodule playing_module = 0;
  MIDASmodulePlayHandle module_play = 0;

  bool timer_installed = false;
  pc::Isr saved_vector = nullptr;
  MIDAStimerCallback before_retrace = nullptr;
  MIDAStimerCallback in_retrace = nullptr;
  MIDAStimerCallback after_retrace = nullptr;
};

Kit kit;
// Plays of each file's samples since MIDASstartup; kept past MIDASclose, so that what a game
// played can still be read once it has shut its kit down.
std::map<std::string, unsigned long long> plays;
int last_error = MIDAS_OK;
sound::KitSettings kit_settings;
std::unique_ptr<sound::WavWriter> session_capture;  // OpenCapture's, until CloseCapture
sound::MixTap* mix_tap = nullptr;

int Fail(int code) {
  last_error = code;
  return 0;
}

std::uint32_t NewHandle() {
  // Skips 0, which means no handle: after 0xFFFFFFFF the counter wraps to 0 and the second
  // increment gives 1.
  if (++kit.next_handle == 0) ++kit.next_handle;
  return kit.next_handle;
}

// Brings a time-following output up to now, then holds the device for a change to the mixer.
class MixerChange {
 public:
  // Sync comes before the change so that an output which renders there mixes the time already past
  // with the old state. kit.output must exist, so callers make one only after their Ready check.
  MixerChange() {
    if (kit.machine != nullptr) kit.output->Sync(kit.machine->NowUs());
    kit.output->Lock();
  }
  ~MixerChange() { kit.output->Unlock(); }
  MixerChange(const MixerChange&) = delete;
  MixerChange& operator=(const MixerChange&) = delete;
};

void TimerIsr() {
  // Copies, so that a callback that (wrongly) re-registers cannot pull them from under us.
  MIDAStimerCallback before = kit.before_retrace, in = kit.in_retrace, after = kit.after_retrace;
  if (before != nullptr) before();
  if (in != nullptr) in();
  if (after != nullptr) after();
  // Without the end of interrupt the interrupt controller would hold back further timer ticks.
  pc::outp(kPicCommandPort, kEndOfInterrupt);
  // A callback may have closed the kit, which leaves output and machine null; then there is
  // nothing to sync.
  if (kit.output && kit.machine != nullptr) kit.output->Sync(kit.machine->NowUs());
}

bool Ready() { return kit.stage == Stage::kReady; }

}  // namespace

namespace sound {

void ConfigureKit(const KitSettings& settings) { kit_settings = settings; }
void SetMixTap(MixTap* tap) { mix_tap = tap; }

// A capture still open is finished first, and its failure makes the result false even when the new
// file opens. The writer is stored only once open, so a failed Open leaves no session capture.
bool OpenCapture() {
  const bool closed = CloseCapture();
  if (kit_settings.capture_path.empty()) return closed;
  auto writer = std::make_unique<WavWriter>();
  if (!writer->Open(kit_settings.capture_path)) return false;
  session_capture = std::move(writer);
  return closed;
}

bool CloseCapture() {
  if (!session_capture) return true;
  const bool ok = session_capture->Close();
  session_capture.reset();
  return ok;
}

}  // namespace sound

int MIDASstartup() {
  // Refused only between a successful MIDASinit and MIDASclose; calling it twice before MIDASinit
  // does no harm.
  if (kit.stage == Stage::kReady) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  kit.stage = Stage::kStarted;
  plays.clear();
  return 1;
}

int MIDASinit() {
  if (kit.stage != Stage::kStarted) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  machine::Machine& m = machine::Machine::Current();
  // The first match wins: the host's running capture, then a file of the kit's own, then the tap
  // alone, then a real device if the clock is paced. If none of them yields an output, the silent
  // one below is used.
  if (session_capture) {
    kit.output = sound::MakeWavOutputOnto(*session_capture, m.NowUs(), mix_tap);
  } else if (!kit_settings.capture_path.empty()) {
    auto writer = std::make_unique<sound::WavWriter>();
    if (!writer->Open(kit_settings.capture_path)) return Fail(MIDAS_ERR_DEVICE);
    kit.output = sound::MakeWavOutput(std::move(writer), m.NowUs(), mix_tap);
  } else if (mix_tap != nullptr) {
    kit.output = sound::MakeWavOutput(nullptr, m.NowUs(), mix_tap);
  } else if (m.clock_mode() == machine::ClockMode::kPaced) {
    // In fast mode machine time runs far ahead of any listener, so a card would only play
    // the first moments of a long run; it gets the silent device instead.
#ifdef __EMSCRIPTEN__
    kit.output = sound::OpenWebOutput(m.NowUs());  // a web page: Web Audio
#else
    kit.output = sound::OpenSdlOutput(m);
#endif
  }
  if (!kit.output) kit.output = sound::MakeSilentOutput();
  kit.machine = &m;
  // The mixer needs the output's rate, so the output is made first; Attach follows because the SDL
  // device starts calling for sound there and must find a finished mixer.
  kit.mixer = std::make_unique<sound::Mixer>(kit.output->rate_hz(), kit.output->music_read_ahead_frames());
  kit.output->Attach(kit.mixer.get());
  kit.stage = Stage::kReady;
  return 1;
}

int MIDASstartBackgroundPlay(std::uint32_t /*poll_rate*/) {
  if (!Ready() || kit.background) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  kit.background = true;
  return 1;
}

int MIDASopenChannels(int num_channels) {
  if (!Ready() || kit.channels_open) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  if (num_channels < 1 || num_channels > MIDAS_MAX_CHANNELS) return Fail(MIDAS_ERR_TOO_MANY_CHANNELS);
  MixerChange change;
  kit.mixer->SetChannels(num_channels, 0);
  kit.channels_open = true;
  return 1;
}

int MIDASallocAutoEffectChannels(unsigned num_channels) {
  if (!Ready() || !kit.channels_open || kit.auto_allocated) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  if (num_channels < 1 || num_channels > static_cast<unsigned>(kit.mixer->open_channels()))
    return Fail(MIDAS_ERR_TOO_MANY_CHANNELS);
  if (kit.playing_module != 0) {
    openmpt_module* mod = kit.modules[kit.playing_module].get();
    // A playing tune must keep enough ordinary channels. With 16 open and a 10-channel tune,
    // reserving 6 leaves 10 and passes, while 7 leaves 9 and fails.
    if (sound::ModuleChannels(mod) > kit.mixer->open_channels() - static_cast<int>(num_channels))
      return Fail(MIDAS_ERR_TOO_MANY_CHANNELS);
  }
  MixerChange change;
  kit.mixer->SetChannels(kit.mixer->open_channels(), static_cast<int>(num_channels));
  kit.auto_allocated = true;
  return 1;
}

MIDASsample MIDASloadWaveSample(const char* file_name, int loop) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  std::vector<std::uint8_t> bytes;
  if (int err = sound::ReadFileBytes(file_name, bytes); err != MIDAS_OK) return Fail(err);
  // Built with the device unlocked: the mixer cannot know the sample until MIDASplaySample hands
  // it over, so its fields are set before then.
  auto sample = std::make_shared<sound::Sample>();
  if (int err = sound::ParseWave(bytes.data(), bytes.size(), *sample); err != MIDAS_OK) return Fail(err);
  sample->loop = loop != 0;
  const MIDASsample handle = NewHandle();
  kit.samples.emplace(handle, std::move(sample));
  kit.sample_files.emplace(handle, file_name);
  return handle;
}

MIDASmodule MIDASloadModule(const char* file_name) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  std::vector<std::uint8_t> bytes;
  if (int err = sound::ReadFileBytes(file_name, bytes); err != MIDAS_OK) return Fail(err);
  sound::ModulePtr module;
  if (int err = sound::LoadModule(bytes.data(), bytes.size(), module); err != MIDAS_OK) return Fail(err);
  const MIDASmodule handle = NewHandle();
  kit.modules.emplace(handle, std::move(module));
  return handle;
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loop) {
  if (!Ready() || !kit.channels_open) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  auto it = kit.modules.find(module);
  if (module == 0 || it == kit.modules.end()) return Fail(MIDAS_ERR_INVALID_HANDLE);
  if (kit.playing_module != 0) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  // With 16 open and 4 automatic, a 12-channel module fits and a 13-channel one is refused.
  const int free_channels = kit.mixer->open_channels() - kit.mixer->auto_channels();
  if (sound::ModuleChannels(it->second.get()) > free_channels) return Fail(MIDAS_ERR_TOO_MANY_CHANNELS);
  MixerChange change;
  // The mixer gets a plain pointer while kit.modules keeps ownership, so the entry must stay until
  // StopMusic; MIDASfreeModule keeps to this.
  kit.mixer->StartMusic(it->second.get(), loop != 0);
  kit.playing_module = module;
  kit.module_play = NewHandle();
  return kit.module_play;
}

int MIDASsetTimerCallbacks(std::uint32_t rate_mhz, int /*display_sync*/, MIDAStimerCallback before_retrace,
                           MIDAStimerCallback in_retrace, MIDAStimerCallback after_retrace) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  if (rate_mhz == 0) return Fail(MIDAS_ERR_INVALID_ARGUMENT);
  // No cli/sti around the swap: interrupts arrive only inside the machine's waits, and this
  // call may come from code that runs with interrupts disabled (it must stay that way).
  kit.before_retrace = before_retrace;
  kit.in_retrace = in_retrace;
  kit.after_retrace = after_retrace;
  // Only the first call saves the vector. A later one would save TimerIsr itself, and MIDASclose
  // would then put the kit's handler back instead of the one found.
  if (!kit.timer_installed) {
    kit.saved_vector = pc::dos_getvect(kTimerVector);
    pc::dos_setvect(kTimerVector, &TimerIsr);
    kit.timer_installed = true;
  }
  kit.machine->pit().Start(rate_mhz);
  return 1;
}

MIDASsamplePlayHandle MIDASplaySample(MIDASsample sample, unsigned channel, int /*priority*/, std::uint32_t rate,
                                      unsigned volume, int panning) {
  if (!Ready() || !kit.channels_open) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  auto it = kit.samples.find(sample);
  if (sample == 0 || it == kit.samples.end()) return Fail(MIDAS_ERR_INVALID_HANDLE);
  if (rate == 0 || rate > kMaxSampleRateHz || volume > MIDAS_MAX_VOLUME || panning < MIDAS_PAN_LEFT ||
      panning > MIDAS_PAN_RIGHT)
    return Fail(MIDAS_ERR_INVALID_ARGUMENT);
  int target;
  if (channel == MIDAS_CHANNEL_AUTO) {
    if (!kit.auto_allocated) return Fail(MIDAS_ERR_OUT_OF_ORDER);
    target = kit.mixer->PickAutoChannel();
  } else {
    if (channel >= static_cast<unsigned>(kit.mixer->open_channels())) return Fail(MIDAS_ERR_INVALID_ARGUMENT);
    target = static_cast<int>(channel);
  }
  const MIDASsamplePlayHandle handle = NewHandle();
  MixerChange change;
  kit.mixer->Play(target, it->second, rate, volume, panning, handle);
  // Counted by file name, so two handles loaded from the same name share one count.
  ++plays[kit.sample_files[sample]];
  return handle;
}

int MIDASstopSample(MIDASsamplePlayHandle play_handle) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  if (play_handle == 0) return Fail(MIDAS_ERR_INVALID_HANDLE);
  MixerChange change;
  kit.mixer->Stop(play_handle);  // an ended or replaced sound: nothing to stop
  return 1;
}

int MIDASstopModule(MIDASmodulePlayHandle play_handle) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  // Unlike in MIDASstopSample, a handle from an earlier play is an error here. The separate test
  // for 0 matters because module_play is itself 0 when no tune has been started.
  if (play_handle == 0 || play_handle != kit.module_play) return Fail(MIDAS_ERR_INVALID_HANDLE);
  MixerChange change;
  kit.mixer->StopMusic();
  kit.playing_module = 0;
  kit.module_play = 0;
  return 1;
}

int MIDASfreeModule(MIDASmodule module) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  auto it = kit.modules.find(module);
  if (module == 0 || it == kit.modules.end()) return Fail(MIDAS_ERR_INVALID_HANDLE);
  {
    // The block ends the lock before the erase, so the mixer has let go of the module when it is
    // destroyed and the device is not held during that work.
    MixerChange change;
    if (kit.playing_module == module) {
      kit.mixer->StopMusic();
      kit.playing_module = 0;
      kit.module_play = 0;
    }
  }
  kit.modules.erase(it);
  return 1;
}

int MIDASfreeSample(MIDASsample sample) {
  if (!Ready()) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  auto it = kit.samples.find(sample);
  if (sample == 0 || it == kit.samples.end()) return Fail(MIDAS_ERR_INVALID_HANDLE);
  {
    // Sounds of this sample are cut under the lock, which ends before the table gives up its
    // share.
    MixerChange change;
    kit.mixer->StopSample(it->second.get());
  }
  kit.samples.erase(it);
  kit.sample_files.erase(sample);
  return 1;
}

int MIDASstopBackgroundPlay() {
  if (!Ready() || !kit.background) return Fail(MIDAS_ERR_OUT_OF_ORDER);
  kit.background = false;
  return 1;
}

int MIDASclose() {
  if (kit.stage == Stage::kOff) return 1;
  bool ok = true;
  if (kit.stage == Stage::kReady) {
    // The exit paths may call this from inside an interrupt handler (a break key), so the
    // interrupt flag is left as it is found.
    if (kit.timer_installed) {
      // The PIT stops before the old vector returns, so the restored handler is not called at the
      // kit's tick rate.
      kit.machine->pit().Stop();
      pc::dos_setvect(kTimerVector, kit.saved_vector);
      kit.timer_installed = false;
    }
    // Sound due up to this moment is rendered before the voices are cleared, so a capture keeps
    // its last stretch.
    kit.output->Sync(kit.machine->NowUs());
    kit.output->Lock();
    kit.mixer->StopMusic();
    kit.mixer->StopVoices();
    kit.output->Unlock();
    // The result is held back so that a failed Close still lets the rest be released and the stage
    // return to kOff.
    ok = kit.output->Close();
  }
  kit = Kit{};
  if (!ok) return Fail(MIDAS_ERR_DEVICE);
  return 1;
}

int MIDASgetLastError() { return last_error; }

const char* MIDASgetErrorMessage(int error_code) {
  // Indexed by MIDASerrorCode, so the texts must keep the enum's order. A text too many does not
  // compile, but one too few leaves a null last entry.
  static const char* const kMessages[MIDAS_ERR_COUNT] = {
      "OK",
      "Function called out of order",
      "Unable to open file",
      "Unable to read file",
      "Not a module file",
      "Not a RIFF WAVE file",
      "Unsupported WAVE sample format",
      "Not enough channels",
      "Invalid handle",
      "Invalid function argument",
      "Not enough memory",
      "Unable to open the audio output",
      "File too large to load (over 64 MB)",
  };
  if (error_code < 0 || error_code >= MIDAS_ERR_COUNT) return "Undefined error";
  return kMessages[error_code];
}

namespace sound {

const char* OutputName() { return kit.output ? kit.output->name() : "none"; }

int ActiveEffectVoices() {
  if (!kit.mixer) return 0;
  // The lock keeps the audio callback from changing voices during the count; there is no Sync,
  // since nothing is changed.
  kit.output->Lock();
  int n = kit.mixer->ActiveVoices();
  kit.output->Unlock();
  return n;
}

unsigned long long OutputBuffersRendered() { return kit.output ? kit.output->buffers_rendered() : 0; }
unsigned long long OutputHeardUntilUs() { return kit.output ? kit.output->heard_until_us() : 0; }

unsigned long long SamplePlays(const std::string& file_name) {
  // A find, because plays[file_name] would add an entry for an unknown name.
  auto it = plays.find(file_name);
  return it == plays.end() ? 0 : it->second;
}

}  // namespace sound
