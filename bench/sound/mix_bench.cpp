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
#include <benchmark/benchmark.h>

#include <chrono>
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

}  // namespace

BENCHMARK_MAIN();
