// How much of one core the mix takes, and how soon a play call is heard.
//
//  BM_MixModuleAndFourEffects: a minute of 48 kHz stereo, the module looped and four effects
//    sounding all the time, rendered in 512-frame device buffers. core_pct is the share of one
//    core that real-time playback would take (render time / 60 s). Goal: at most 1%. The tune
//    is the game's aurora.mod from the run folder when it has been made (label "aurora.mod"),
//    else the tests' small module (label "fixture").
//  BM_PlayToFirstSound: the game's calls in fast mode into a WAV file; a shot is played at a
//    known machine time and the written file is searched for its first non-silent frame.
//    delay_frames is the distance from the call's frame. Goal: at most one device buffer (512).
//  BM_DeviceThread: the kit on a real SDL device that takes buffers at a card's pace (SDL's
//    dummy driver), the game's tune playing, a paced machine waiting on its timer for ten
//    seconds. device_thread_pct is the share of one core SDL's audio thread took, all of it
//    (its wake-ups, SDL's own work and the mix), from the kernel's account of the thread;
//    buffers_per_s is how many buffers the mixer rendered, one per buffer the device asked
//    for (48000 / 512 = 93.75 a second); main_thread_pct is the paced machine's thread.
//  BM_HeardDelay: the same paced machine and card, the tune playing, and a shot played every
//    40 to 140 ms at a random moment of the timer's tick, 200 times. For each, the delay from
//    its machine time to the wall time (on the machine's paced clock) at which the card first
//    took a buffer that carries it, read by a thread of the bench's own every 100 us:
//    median_ms, p99_ms, max_ms and min_ms (below zero: heard before its machine time, from a
//    machine running ahead of the wall); machine_wakeups_per_s, the main thread's. /0 as
//    headless play (nothing else looks at the machine, so it may run a buffer ahead), /1 as
//    the window's: a frame sink that takes every frame at its first line, and a keyboard whose
//    keys may come at any moment.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "sound/mixer.h"
#include "sound/output.h"
#include "sound/module_file.h"
#include "sound/kit_status.h"
#include "sound/soundkit.h"
#include "sound/wave_file.h"
#include "tests/sound/fixtures.h"

namespace {

constexpr int kRateHz = sound::kOutputRateHz;
constexpr std::size_t kBufferFrames = 512;

std::shared_ptr<sound::Sample> LoopedTone(double freq_hz) {
  sound_test::WaveParts parts;
  parts.rate_hz = 44100;
  parts.data = sound_test::SineWave(freq_hz, 8000, 44100, 44100);
  sound_test::Bytes file = sound_test::MakeWave(parts);
  auto s = std::make_shared<sound::Sample>();
  sound::ParseWave(file.data(), file.size(), *s);
  s->loop = true;
  return s;
}

void BM_MixModuleAndFourEffects(benchmark::State& state) {
  sound_test::Bytes mod = sound_test::ReadFile(std::string(VEXALUNE_RUN_DIR) + "/aurora.mod");
  state.SetLabel(mod.empty() ? "fixture" : "aurora.mod");
  if (mod.empty()) mod = sound_test::MakeMod();
  sound::ModulePtr module;
  if (sound::LoadModule(mod.data(), mod.size(), module) != MIDAS_OK) {
    state.SkipWithError("module refused");
    return;
  }
  std::vector<float> out(2 * kBufferFrames);
  double seconds_total = 0;
  for (auto _ : state) {
    sound::Mixer mixer(kRateHz);
    mixer.SetChannels(20, 4);
    mixer.StartMusic(module.get(), true);
    for (int i = 0; i < 4; ++i)
      mixer.Play(mixer.PickAutoChannel(), LoopedTone(440.0 * (i + 1)), 22050, 64, 0, static_cast<std::uint32_t>(i + 1));
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < 60u * kRateHz; done += kBufferFrames) {
      mixer.Render(out.data(), kBufferFrames);
      benchmark::DoNotOptimize(out.data());
    }
    seconds_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mixer.StopMusic();
  }
  state.counters["core_pct"] = benchmark::Counter(seconds_total / 60.0 * 100.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MixModuleAndFourEffects)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlayToFirstSound(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "vx_sound_bench";
  fs::create_directories(dir);
  sound_test::WaveParts parts;
  parts.rate_hz = 44100;
  parts.data = sound_test::ConstantWave(4000, 44100, 4410);
  sound_test::WriteFile((dir / "boom.wav").string(), sound_test::MakeWave(parts));
  const std::string wav = (dir / "mix.wav").string();
  setenv("VEXALUNE_AUDIO", wav.c_str(), 1);
  long worst = 0;
  for (auto _ : state) {
    machine::Machine m(machine::Config{machine::ClockMode::kFast, 0});
    machine::Machine::Bind bind(m);
    MIDASstartup();
    MIDASinit();
    MIDASopenChannels(20);
    MIDASallocAutoEffectChannels(4);
    MIDASsample shot = MIDASloadWaveSample((dir / "boom.wav").string().c_str(), 0);
    MIDASsetTimerCallbacks(500000, 0, nullptr, nullptr, nullptr);
    // The call falls at an odd moment: 123 ms and a fraction of a tick after the start.
    while (m.NowUs() < 123000) pc::hlt();
    const std::uint64_t call_us = m.NowUs();
    MIDASplaySample(shot, MIDAS_CHANNEL_AUTO, 0, 22050, 64, 0);
    while (m.NowUs() < 200000) pc::hlt();
    MIDASclose();
    const sound_test::Bytes file = sound_test::ReadFile(wav);
    sound::Sample mix;
    sound::ParseWave(file.data(), file.size(), mix);
    const std::size_t call_frame = static_cast<std::size_t>(call_us * kRateHz / 1000000);
    std::size_t first = mix.frames();
    for (std::size_t f = 0; f < mix.frames(); ++f) {
      if (mix.data[2 * f] != 0.0f) {
        first = f;
        break;
      }
    }
    worst = std::max(worst, static_cast<long>(first) - static_cast<long>(call_frame));
  }
  unsetenv("VEXALUNE_AUDIO");
  fs::remove_all(dir);
  state.counters["delay_frames"] = static_cast<double>(worst);
  state.counters["buffer_frames"] = static_cast<double>(kBufferFrames);
}
BENCHMARK(BM_PlayToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(3);

// Nanoseconds a thread has run, from the scheduler's own account.
std::uint64_t ThreadRunNs(const std::string& tid) {
  std::FILE* f = std::fopen(("/proc/self/task/" + tid + "/schedstat").c_str(), "r");
  if (!f) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return ns;
}

// SDL's audio thread: the one whose name starts "SDLAudio".
std::string AudioThread() {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    const sound_test::Bytes name = sound_test::ReadFile((e.path() / "comm").string());
    if (std::string(name.begin(), name.end()).rfind("SDLAudio", 0) == 0) return e.path().filename().string();
  }
  return {};
}

// The kit started on SDL's dummy driver, channels open as the game opens them; false (the
// benchmark told why) when the card would not open.
bool OpenKitOnTheCard(benchmark::State& state) {
  MIDASstartup();
  if (!MIDASinit() || std::string(sound::OutputName()) != "sdl") {
    state.SkipWithError("SDL's dummy audio driver would not open");
    MIDASclose();
    return false;
  }
  MIDASopenChannels(20);
  MIDASallocAutoEffectChannels(4);
  return true;
}

void BM_DeviceThread(benchmark::State& state) {
  const std::string mod_path = std::string(VEXALUNE_RUN_DIR) + "/aurora.mod";
  const bool have_tune = std::filesystem::exists(mod_path);
  state.SetLabel(have_tune ? "aurora.mod" : "no tune: silence");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VEXALUNE_AUDIO");
  for (auto _ : state) {
    machine::Machine m(machine::Config{machine::ClockMode::kPaced, 0});
    machine::Machine::Bind bind(m);
    if (!OpenKitOnTheCard(state)) break;
    MIDASmodule module = have_tune ? MIDASloadModule(mod_path.c_str()) : 0;
    MIDASmodulePlayHandle play = module ? MIDASplayModule(module, 1) : 0;
    MIDASsetTimerCallbacks(500000, 0, nullptr, nullptr, nullptr);
    while (m.NowUs() < 500000) pc::hlt();  // the device thread is up and running
    const std::string tid = AudioThread();
    const std::uint64_t audio_start = ThreadRunNs(tid);
    const std::uint64_t main_start = ThreadRunNs(std::to_string(gettid()));
    const unsigned long long buffers_start = sound::OutputBuffersRendered();
    const auto start = std::chrono::steady_clock::now();
    while (m.NowUs() < 10500000) pc::hlt();
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall_s);
    state.counters["device_thread_pct"] = 100.0 * static_cast<double>(ThreadRunNs(tid) - audio_start) / 1e9 / wall_s;
    state.counters["main_thread_pct"] =
        100.0 * static_cast<double>(ThreadRunNs(std::to_string(gettid())) - main_start) / 1e9 / wall_s;
    state.counters["buffers_per_s"] = static_cast<double>(sound::OutputBuffersRendered() - buffers_start) / wall_s;
    if (play) MIDASstopModule(play);
    MIDASclose();
    if (tid.empty()) state.SkipWithError("no SDL audio thread found");
  }
  unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_DeviceThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The window as the machine sees it: every frame wanted as the beam starts it, and a player's
// keyboard (no key pressed here).
class EveryFrame final : public machine::FrameSink {
 public:
  bool AtDisplayStart() const override { return true; }
  void OnScanOut(const machine::ScanOut&) override {}
};
class IdleKeyboard final : public machine::EventSource {
 public:
  std::uint64_t NextEventUs(const machine::Machine&) override { return machine::kNever; }
  void RunEvents(machine::Machine&, std::uint64_t) override {}
};

long MainThreadSwitches() {
  std::FILE* f = std::fopen("/proc/thread-self/status", "r");
  if (!f) return 0;
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) break;
  std::fclose(f);
  return n;
}

void BM_HeardDelay(benchmark::State& state) {
  const std::string run = VEXALUNE_RUN_DIR;
  const bool as_window = state.range(0) == 1;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VEXALUNE_AUDIO");
  for (auto _ : state) {
    machine::Machine m(machine::Config{machine::ClockMode::kPaced, 0});
    machine::Machine::Bind bind(m);
    EveryFrame frames;
    IdleKeyboard keyboard;
    if (as_window) {
      m.AddFrameSink(&frames);
      m.AddEventSource(&keyboard);
    }
    if (!OpenKitOnTheCard(state)) break;
    MIDASmodule module = MIDASloadModule((run + "/aurora.mod").c_str());
    MIDASsample shot = MIDASloadWaveSample((run + "/boom.wav").c_str(), 0);
    if (module == 0 || shot == 0) {
      state.SkipWithError("the game's data files have not been made");
      MIDASclose();
      break;
    }
    MIDASplayModule(module, 1);
    MIDASsetTimerCallbacks(500000, 0, nullptr, nullptr, nullptr);
    // The card's progress, as (wall, heard until) at each change, from a thread of its own.
    struct Look {
      std::uint64_t wall_us, heard_us;
    };
    std::vector<Look> looks;
    looks.reserve(1 << 16);
    std::atomic<bool> done{false};
    std::thread watch([&] {
      std::uint64_t last = 0;
      while (!done.load()) {
        const std::uint64_t heard = sound::OutputHeardUntilUs();
        if (heard != last && looks.size() < looks.capacity()) looks.push_back({m.WallUs(), heard});
        last = heard;
        usleep(100);
      }
    });
    std::mt19937 random(25);
    std::vector<std::uint64_t> plays;
    while (m.NowUs() < 300000) pc::hlt();
    const long switches_from = MainThreadSwitches();
    const std::uint64_t wall_from = m.WallUs();
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t at = m.NowUs() + 40000 + random() % 100000 + random() % 2000;
      while (m.NowUs() < at) pc::hlt();
      plays.push_back(m.NowUs());
      MIDASplaySample(shot, MIDAS_CHANNEL_AUTO, 0, 22050, 64, 0);
    }
    state.counters["machine_wakeups_per_s"] =
        static_cast<double>(MainThreadSwitches() - switches_from) * 1e6 / static_cast<double>(m.WallUs() - wall_from);
    const std::uint64_t end = m.NowUs() + 200000;
    while (m.NowUs() < end) pc::hlt();
    done.store(true);
    watch.join();
    MIDASclose();
    if (as_window) {
      m.RemoveFrameSink(&frames);
      m.RemoveEventSource(&keyboard);
    }
    std::vector<double> delays_ms;
    for (std::uint64_t t : plays) {
      auto it = std::find_if(looks.begin(), looks.end(), [t](const Look& l) { return l.heard_us >= t; });
      // Below zero: heard before its machine time (a machine running ahead of the wall).
      if (it != looks.end())
        delays_ms.push_back((static_cast<double>(it->wall_us) - static_cast<double>(t)) / 1000.0);
    }
    if (delays_ms.size() != plays.size()) {
      state.SkipWithError("a shot was never heard");
      break;
    }
    std::sort(delays_ms.begin(), delays_ms.end());
    state.counters["median_ms"] = delays_ms[delays_ms.size() / 2];
    state.counters["p99_ms"] = delays_ms[delays_ms.size() * 99 / 100];
    state.counters["max_ms"] = delays_ms.back();
    state.counters["min_ms"] = delays_ms.front();
  }
  unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_HeardDelay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
