// The kit through the game's own calls, on a fresh machine for every case. The mix is written
// to a WAV file in fast mode and read back: every check is on what a listener would hear.
#include "sound/kit_settings.h"
#include "sound/soundkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"
#include "sound/file_bytes.h"
#include "sound/card.h"
#include "sound/kit_status.h"
#include "sound/sdl_output.h"
#include "sound/wave_file.h"
#include "tests/sound/fixtures.h"

namespace {

namespace fs = std::filesystem;
using sound_test::Bytes;

constexpr int kFramesPerMs = 48;
constexpr std::int16_t kExplosionLevel = 3000;

volatile std::uint32_t timer_calls = 0;
void CountTick() { timer_calls = timer_calls + 1; }

class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvVar() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }
  void Set(const std::string& v) { setenv(name_, v.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Where the kit's mix goes, as the host tells it; back to a sound card when the test ends.
class Capture {
 public:
  ~Capture() { Unset(); }
  void Set(const std::string& path) { sound::ConfigureKit({path}); }
  void Unset() { sound::ConfigureKit({}); }
};

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

std::string ThreadNames() {
  std::string names;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    Bytes b = sound_test::ReadFile((e.path() / "comm").string());
    names += std::string(b.begin(), b.end());
  }
  return names;
}

// A machine of its own, a temporary folder of data files, the environment put back after.
class KitTest : public testing::Test {
 public:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const Bytes& b) const { sound_test::WriteFile(Path(name), b); }

 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx_sound_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    audio_.Unset();
    timer_calls = 0;
  }
  void TearDown() override {
    MIDASclose();
    bind_.reset();
    machine_.reset();
    fs::remove_all(dir_);
  }
  void Boot(machine::ClockMode mode) {
    bind_.reset();
    machine_ = std::make_unique<machine::Machine>(machine::Config{mode, 0});
    bind_ = std::make_unique<machine::Machine::Bind>(*machine_);
  }

  // The game's data files: a 1 kHz tone stored at 44100 Hz for the shot, a constant level for
  // the explosion (so that voices add up to a plain number), and the tiny module.
  void WriteGameFiles() const {
    sound_test::WaveParts shot;
    shot.rate_hz = 44100;
    shot.data = sound_test::SineWave(1000, 12000, 44100, 22050);
    Write("boom.wav", sound_test::MakeWave(shot));
    sound_test::WaveParts boom;
    boom.rate_hz = 44100;
    boom.data = sound_test::ConstantWave(kExplosionLevel, 44100, 22050);  // 1 s at 22050 Hz
    Write("m_exp.wav", sound_test::MakeWave(boom));
    Write("aurora.mod", sound_test::MakeMod());
  }

  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<machine::Machine::Bind> bind_;
  fs::path dir_;
  Capture audio_;
};

// The game's calls in the game's order, with the mix going to a WAV file.
struct Game {
  KitTest* t;
  MIDASsample shot = 0, explosion = 0;
  MIDASmodule module = 0;
  MIDASmodulePlayHandle music = 0;
  pc::Isr vector8_before = nullptr;

  void StartUp(int loop_music) {
    vector8_before = pc::dos_getvect(8);
    MIDASstartup();
    ASSERT_NE(MIDASinit(), 0);
    ASSERT_NE(MIDASstartBackgroundPlay(0), 0);
    ASSERT_NE(MIDASopenChannels(20), 0);
    ASSERT_NE(MIDASallocAutoEffectChannels(4), 0);
    ASSERT_NE(shot = MIDASloadWaveSample(t->Path("boom.wav").c_str(), 0), 0u);
    ASSERT_NE(explosion = MIDASloadWaveSample(t->Path("m_exp.wav").c_str(), 0), 0u);
    ASSERT_NE(module = MIDASloadModule(t->Path("aurora.mod").c_str()), 0u);
    ASSERT_NE(music = MIDASplayModule(module, loop_music), 0u);
    ASSERT_NE(MIDASsetTimerCallbacks(500000, 0, &CountTick, nullptr, nullptr), 0);
  }
  void RunToMs(std::uint64_t ms) {
    while (machine::Machine::Current().NowUs() < ms * 1000) pc::hlt();
  }
  MIDASsamplePlayHandle Play(MIDASsample s) { return MIDASplaySample(s, MIDAS_CHANNEL_AUTO, 0, 22050, 64, 0); }
  void ShutDown() {
    MIDASstopModule(music);
    MIDASfreeModule(module);
    MIDASfreeSample(shot);
    MIDASstopBackgroundPlay();
    MIDASclose();
  }
};

struct Mix {
  std::vector<int> left, right;
};

Mix ReadMix(const std::string& path) {
  Bytes b = sound_test::ReadFile(path);
  sound::Sample s;
  EXPECT_EQ(sound::ParseWave(b.data(), b.size(), s), MIDAS_OK);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.file_rate_hz, 48000u);
  // The sizes are patched at close: RIFF size and data size match the file (the data chunk
  // comes last, after a JUNK chunk that keeps room for the 64-bit sizes).
  EXPECT_GE(b.size(), 80u);
  auto le32 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24); };
  EXPECT_EQ(static_cast<std::size_t>(le32(4)), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 76), "data");
  EXPECT_EQ(static_cast<std::size_t>(le32(76)), b.size() - 80);
  Mix m;
  for (std::size_t i = 0; i + 1 < s.data.size(); i += 2) {
    m.left.push_back(static_cast<int>(std::lround(s.data[i] * 32768)));
    m.right.push_back(static_cast<int>(std::lround(s.data[i + 1] * 32768)));
  }
  return m;
}

// A whole run from start-up to shutdown; events(game) runs between, at the times it chooses.
Mix RunGame(KitTest* t, const std::string& wav, int loop_music, const std::function<void(Game&)>& events) {
  Game g{t};
  g.StartUp(loop_music);
  events(g);
  g.ShutDown();
  return ReadMix(wav);
}

std::vector<int> Difference(const std::vector<int>& a, const std::vector<int>& b) {
  EXPECT_EQ(a.size(), b.size());
  std::vector<int> d(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

int Peak(const std::vector<int>& v, std::size_t from, std::size_t to) {
  int p = 0;
  for (std::size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, std::abs(v[i]));
  return p;
}

std::size_t FirstAbove(const std::vector<int>& v, std::size_t from, int level) {
  for (std::size_t i = from; i < v.size(); ++i)
    if (std::abs(v[i]) > level) return i;
  return v.size();
}

// Rising crossings with hysteresis, so the 16-bit rounding around zero counts nothing.
int Cycles(const std::vector<int>& v, std::size_t from, std::size_t to, int threshold) {
  int cycles = 0;
  bool low = false;
  for (std::size_t i = from; i < to; ++i) {
    if (v[i] < -threshold) low = true;
    if (low && v[i] > threshold) {
      ++cycles;
      low = false;
    }
  }
  return cycles;
}

// ---------------------------------------------------------------------------------------------

struct MusicCase {
  const char* name;
  int loop;
  bool heard_at_end;
};

class KitMusic : public KitTest, public testing::WithParamInterface<MusicCase> {};

TEST_P(KitMusic, GameOrderFromStartUpToShutdown) {
  Boot(machine::ClockMode::kFast);
  WriteGameFiles();
  audio_.Set(Path("mix.wav"));
  Game g{this};
  g.StartUp(GetParam().loop);
  g.RunToMs(1000);
  EXPECT_EQ(timer_calls, 500u);
  g.RunToMs(9000);  // past the 7.68 s the song lasts
  EXPECT_EQ(timer_calls, 4500u);
  g.ShutDown();
  EXPECT_EQ(pc::dos_getvect(8), g.vector8_before);
  EXPECT_FALSE(machine::Machine::Current().pit().running());
  EXPECT_EQ(MIDASclose(), 1);  // a second close does nothing

  Mix mix = ReadMix(Path("mix.wav"));
  ASSERT_EQ(mix.left.size(), 9000u * kFramesPerMs);
  EXPECT_LT(FirstAbove(mix.left, 0, 100), 512u) << "the music starts with its first row";
  EXPECT_GT(Peak(mix.left, 0, 48000), 2000);
  const int end_peak = Peak(mix.left, 8500 * kFramesPerMs, 9000 * kFramesPerMs);
  if (GetParam().heard_at_end) {
    EXPECT_GT(end_peak, 2000);
  } else {
    EXPECT_LE(end_peak, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Loop, KitMusic,
                         testing::Values(MusicCase{"for_ever", 1, true}, MusicCase{"once", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitTest, ShotPlaysAtTheGivenRateFromItsCallAndStopCutsIt) {
  WriteGameFiles();
  auto run = [&](bool shoot) {
    Boot(machine::ClockMode::kFast);
    const std::string wav = Path(shoot ? "shot.wav" : "quiet.wav");
    audio_.Set(wav);
    timer_calls = 0;
    return RunGame(this, wav, 1, [&](Game& g) {
      g.RunToMs(100);
      MIDASsamplePlayHandle h = shoot ? g.Play(g.shot) : 0;
      if (shoot) {
        ASSERT_NE(h, 0u);
      }
      g.RunToMs(300);
      if (shoot) MIDASstopSample(h);
      g.RunToMs(350);
      if (shoot) g.Play(g.shot);  // still sounding when shutdown frees the sample
      g.RunToMs(400);
    });
  };
  const Mix with = run(true);
  const Mix without = run(false);
  const std::vector<int> shot = Difference(with.left, without.left);
  ASSERT_EQ(shot.size(), 400u * kFramesPerMs);

  EXPECT_LE(Peak(shot, 0, 100 * kFramesPerMs), 1) << "nothing of the shot before its call";
  const std::size_t start = FirstAbove(shot, 0, 50);
  EXPECT_GE(start, 100u * kFramesPerMs);
  EXPECT_LT(start, 100u * kFramesPerMs + 512) << "within one buffer of the call";
  // 1000 Hz stored at 44100 Hz, played at 22050 Hz: 500 Hz, 90 cycles in 180 ms.
  const int cycles = Cycles(shot, 110 * kFramesPerMs, 290 * kFramesPerMs, 1000);
  EXPECT_NEAR(cycles, 90, 2);
  EXPECT_LE(Peak(shot, 300 * kFramesPerMs, 350 * kFramesPerMs), 2) << "cut at once by MIDASstopSample";
  EXPECT_GT(Peak(shot, 350 * kFramesPerMs, shot.size()), 8000) << "played again from its start";
  // Centre panning: the same shot on the right, give or take the rounding against the music.
  EXPECT_LE(Peak(Difference(Difference(with.right, without.right), shot), 0, shot.size()), 2);
}

TEST_F(KitTest, FourEffectsAtOnceAndAFifthReplacesTheOldest) {
  WriteGameFiles();
  auto run = [&](bool explode) {
    Boot(machine::ClockMode::kFast);
    const std::string wav = Path(explode ? "boom.out.wav" : "quiet.wav");
    audio_.Set(wav);
    return RunGame(this, wav, 1, [&](Game& g) {
      if (!explode) return g.RunToMs(1500);
      g.RunToMs(100);
      std::vector<MIDASsamplePlayHandle> h;
      for (int i = 0; i < 4; ++i) h.push_back(g.Play(g.explosion));
      g.RunToMs(200);
      h.push_back(g.Play(g.explosion));
      EXPECT_EQ(sound::ActiveEffectVoices(), 4);
      for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_NE(h[i], 0u);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(h[i], h[j]);
      }
      g.RunToMs(250);
      MIDASstopSample(h[0]);  // replaced by the fifth: stops nothing
      g.RunToMs(300);
      MIDASstopSample(h[1]);
      g.RunToMs(1250);  // the rest have ended (1 s each at 22050 Hz)
      MIDASsamplePlayHandle late = g.Play(g.explosion);
      EXPECT_NE(late, 0u);
      g.RunToMs(1300);
      MIDASstopSample(h[2]);  // ended long ago: must not cut the new sound on its channel
      g.RunToMs(1500);
    });
  };
  const Mix with = run(true);
  const Mix without = run(false);
  const std::vector<int> level = Difference(with.left, without.left);
  struct At {
    int ms;
    int voices;
  };
  for (At at : {At{150, 4}, At{210, 4}, At{275, 4}, At{350, 3}, At{1150, 1}, At{1220, 0}, At{1400, 1}}) {
    EXPECT_NEAR(level[static_cast<std::size_t>(at.ms * kFramesPerMs)], at.voices * kExplosionLevel, 4)
        << "at " << at.ms << " ms";
  }
}

// The same calls at the same machine times give the same sound, bit for bit, paced or fast.
TEST_F(KitTest, PacedAndFastWriteTheSameMix) {
  WriteGameFiles();
  auto run = [&](machine::ClockMode clock, const std::string& name) {
    Boot(clock);
    audio_.Set(Path(name));
    RunGame(this, Path(name), 1, [](Game& g) {
      g.RunToMs(100);
      g.Play(g.shot);
      g.RunToMs(150);
      g.Play(g.explosion);
      g.RunToMs(300);
    });
    return sound_test::ReadFile(Path(name));
  };
  const Bytes fast = run(machine::ClockMode::kFast, "fast.wav");
  const Bytes paced = run(machine::ClockMode::kPaced, "paced.wav");
  EXPECT_EQ(fast.size(), 80u + 300u * kFramesPerMs * 4);
  EXPECT_TRUE(fast == paced);
}

// The capture the host opens before power-on is the session's: the next game (the window's
// reset button, a fresh machine from power-on) writes on after the last one, each close leaves
// the file whole, and opening it again starts it over. Each game's frames are exactly the ones
// it gives on a capture of its own.
TEST_F(KitTest, TheHostsCaptureGoesOnOverANewGameAndStartsOverWhenOpenedAgain) {
  WriteGameFiles();
  const auto shot = [](Game& g) {
    g.RunToMs(100);
    g.Play(g.shot);
    g.RunToMs(300);
  };
  const auto explosion = [](Game& g) {
    g.RunToMs(50);
    g.Play(g.explosion);
    g.RunToMs(200);
  };
  auto alone = [&](const std::string& name, const std::function<void(Game&)>& events) {
    Boot(machine::ClockMode::kFast);
    audio_.Set(Path(name));
    RunGame(this, Path(name), 1, events);
    return sound_test::ReadFile(Path(name));
  };
  const Bytes first = alone("first.wav", shot);
  const Bytes second = alone("second.wav", explosion);
  ASSERT_EQ(first.size(), 80u + 300u * kFramesPerMs * 4);
  ASSERT_EQ(second.size(), 80u + 200u * kFramesPerMs * 4);

  const std::string session = Path("session.wav");
  audio_.Set(session);
  ASSERT_TRUE(sound::OpenCapture());
  Boot(machine::ClockMode::kFast);
  RunGame(this, session, 1, shot);
  EXPECT_TRUE(sound_test::ReadFile(session) == first) << "the first game is not whole once it is over";
  Boot(machine::ClockMode::kFast);
  const Mix both = RunGame(this, session, 1, explosion);  // its header checked there
  ASSERT_TRUE(sound::CloseCapture());
  const Bytes whole = sound_test::ReadFile(session);
  ASSERT_EQ(whole.size(), first.size() + second.size() - 80);
  EXPECT_EQ(both.left.size(), 500u * kFramesPerMs);
  EXPECT_TRUE(std::equal(first.begin() + 80, first.end(), whole.begin() + 80));
  EXPECT_TRUE(std::equal(second.begin() + 80, second.end(), whole.begin() + static_cast<long>(first.size())));
  EXPECT_TRUE(ReadMix(session).left == both.left) << "closing changed the file";

  // Opened again (a watched run's skip): the file holds the next game alone.
  ASSERT_TRUE(sound::OpenCapture());
  Boot(machine::ClockMode::kFast);
  RunGame(this, session, 1, explosion);
  ASSERT_TRUE(sound::CloseCapture());
  EXPECT_TRUE(sound_test::ReadFile(session) == second);
}

// Paused from another thread in the middle of the shot, as the window's pause key does.
TEST_F(KitTest, APauseInTheMiddleLeavesTheCaptureAsItWas) {
  WriteGameFiles();
  auto run = [&](machine::ClockMode clock, const std::string& name, bool pause) {
    // Before power-on: machine time t is never reached before start + t.
    const auto start = std::chrono::steady_clock::now();
    Boot(clock);
    audio_.Set(Path(name));
    machine::Machine& m = *machine_;
    std::thread pauser;
    double pause_s = 0;
    if (pause) {
      pauser = std::thread([&m, &pause_s] {
        // 120 ms into the machine's life, however late a busy host starts this thread.
        while (m.WallUs() < 120000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m.Pause();
        // Both ends stamped inside the pause: the machine was paused at least this long.
        const auto paused_at = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pause_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused_at).count();
        m.Resume();
      });
    }
    RunGame(this, Path(name), 1, [](Game& g) {
      g.RunToMs(100);
      g.Play(g.shot);
      g.RunToMs(150);
      g.Play(g.explosion);
      g.RunToMs(300);
    });
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pauser.joinable()) pauser.join();
    return std::make_tuple(sound_test::ReadFile(Path(name)), wall_s, pause_s);
  };
  const auto fast = run(machine::ClockMode::kFast, "fast.wav", false);
  const auto paused = run(machine::ClockMode::kPaced, "paused.wav", true);
  EXPECT_EQ(std::get<0>(fast).size(), 80u + 300u * kFramesPerMs * 4);
  EXPECT_TRUE(std::get<0>(fast) == std::get<0>(paused));
  // 300 ms of machine time and the pause at least: the wall time spent paused is left out of
  // the pacing, not made up for afterwards.
  EXPECT_GE(std::get<2>(paused), 0.25);
  EXPECT_GE(std::get<1>(paused), 0.3 + std::get<2>(paused) - 0.001);
}

// ---------------------------------------------------------------------------------------------

struct ClockCase {
  const char* name;
  machine::ClockMode clock;
  bool wav;
  const char* expect;
};

class KitClock : public KitTest, public testing::WithParamInterface<ClockCase> {};

// The timer and the written mix both follow machine time, paced or fast: 500 calls and 48000
// frames for every machine second. Fast mode without a WAV file has no listener to play to.
TEST_P(KitClock, TimerAndMixFollowMachineTime) {
  const ClockCase& c = GetParam();
  EnvVar driver("SDL_AUDIODRIVER");
  driver.Set("no_such_driver");
  Boot(c.clock);
  if (c.wav) audio_.Set(Path("mix.wav"));
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  EXPECT_STREQ(sound::OutputName(), c.expect);
  ASSERT_NE(MIDASopenChannels(20), 0);
  ASSERT_NE(MIDASsetTimerCallbacks(500000, 0, &CountTick, nullptr, nullptr), 0);
  while (machine::Machine::Current().NowUs() < 200000) pc::hlt();
  EXPECT_EQ(timer_calls, 100u);
  MIDASclose();
  if (c.wav) {
    EXPECT_EQ(ReadMix(Path("mix.wav")).left.size(), 200u * kFramesPerMs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, KitClock,
    testing::Values(ClockCase{"fast_silent", machine::ClockMode::kFast, false, "silent"},
                    ClockCase{"fast_wav", machine::ClockMode::kFast, true, "wav"},
                    ClockCase{"paced_wav", machine::ClockMode::kPaced, true, "wav"},
                    ClockCase{"paced_no_output", machine::ClockMode::kPaced, false, "silent"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
  const char* name;
  const char* driver;       // SDL_AUDIODRIVER; null: as the environment has it
  const char* pulse_server; // PULSE_SERVER; null: as the environment has it
  const char* expect;       // the output taken; null: either
};

class KitDevice : public KitTest, public testing::WithParamInterface<DeviceCase> {};

// However the host's sound is (or is not) set up, MIDASinit succeeds, never hangs, and close
// leaves no thread of the kit's behind.
TEST_P(KitDevice, InitSucceedsAndCloseEndsItsThreads) {
  EnvVar driver("SDL_AUDIODRIVER");
  EnvVar pulse("PULSE_SERVER");
  if (GetParam().driver) driver.Set(GetParam().driver);
  if (GetParam().pulse_server) pulse.Set(GetParam().pulse_server);
  Boot(machine::ClockMode::kPaced);
  const int threads_before = ThreadCount();
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  const std::string output = sound::OutputName();
  if (GetParam().expect) {
    EXPECT_EQ(output, GetParam().expect);
  } else {
    EXPECT_TRUE(output == "sdl" || output == "silent") << output;
  }
  ASSERT_NE(MIDASopenChannels(20), 0);
  MIDASclose();
  // A thread that has been joined can linger in /proc for a moment while the kernel reaps it.
  for (int i = 0; i < 200 && ThreadCount() != threads_before; ++i) usleep(10000);
  EXPECT_EQ(ThreadCount(), threads_before) << ThreadNames();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, KitDevice,
    testing::Values(DeviceCase{"as_found", nullptr, nullptr, nullptr},
                    DeviceCase{"no_such_driver", "no_such_driver", nullptr, "silent"},
                    DeviceCase{"sound_server_missing", "pulseaudio", "unix:/nonexistent/pulse", "silent"},
                    DeviceCase{"dummy_device", "dummy", nullptr, "sdl"}),
    [](const auto& info) { return std::string(info.param.name); });

// The SDL device mixes on SDL's own thread: SDL's disk driver stands in for a sound card
// here and writes the float frames the callback produced.
TEST_F(KitTest, SdlDeviceMixesTheMusicOnItsThread) {
  EnvVar driver("SDL_AUDIODRIVER");
  EnvVar disk_file("SDL_DISKAUDIOFILE");
  driver.Set("disk");
  disk_file.Set(Path("device.raw"));
  Write("aurora.mod", sound_test::MakeMod());
  Boot(machine::ClockMode::kPaced);
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  ASSERT_STREQ(sound::OutputName(), "sdl");
  ASSERT_NE(MIDASopenChannels(20), 0);
  ASSERT_NE(MIDASallocAutoEffectChannels(4), 0);
  MIDASmodule module = MIDASloadModule(Path("aurora.mod").c_str());
  ASSERT_NE(MIDASplayModule(module, 1), 0u);
  // Wait for a few of SDL's buffers, however long the host takes to write them.
  for (int i = 0; i < 300 && fs::file_size(Path("device.raw")) < 32 * 512 * 8; ++i) usleep(10000);
  MIDASclose();
  const Bytes raw = sound_test::ReadFile(Path("device.raw"));
  ASSERT_GE(raw.size(), 32u * 512 * 8);
  float peak = 0;
  for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
    float v;
    std::memcpy(&v, &raw[i], 4);
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.05f);
  EXPECT_LE(peak, 1.0f);
}

// Paused, the card goes on asking for buffers and gets silence; the mix does not move on
// (no buffer is rendered) until the machine resumes.
TEST_F(KitTest, APausedMachineGivesTheCardSilenceAndHoldsTheMix) {
  EnvVar driver("SDL_AUDIODRIVER");
  EnvVar disk_file("SDL_DISKAUDIOFILE");
  driver.Set("disk");
  disk_file.Set(Path("device.raw"));
  Write("aurora.mod", sound_test::MakeMod());
  Boot(machine::ClockMode::kPaced);
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  ASSERT_STREQ(sound::OutputName(), "sdl");
  ASSERT_NE(MIDASopenChannels(20), 0);
  MIDASmodule module = MIDASloadModule(Path("aurora.mod").c_str());
  ASSERT_NE(MIDASplayModule(module, 1), 0u);
  auto wait_for = [](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) usleep(10000);
    return done();
  };
  ASSERT_TRUE(wait_for([] { return sound::OutputBuffersRendered() >= 4; }));
  machine_->Pause();
  usleep(30000);  // a buffer already being mixed finishes
  const unsigned long long held = sound::OutputBuffersRendered();
  const std::uintmax_t bytes_at_pause = fs::file_size(Path("device.raw"));
  ASSERT_TRUE(wait_for([&] { return fs::file_size(Path("device.raw")) >= bytes_at_pause + 8 * 512 * 8; }));
  EXPECT_EQ(sound::OutputBuffersRendered(), held);
  machine_->Resume();
  EXPECT_TRUE(wait_for([&] { return sound::OutputBuffersRendered() > held; }));
  MIDASclose();
  const Bytes raw = sound_test::ReadFile(Path("device.raw"));
  float peak = 0;
  for (std::size_t i = bytes_at_pause; i + 4 <= bytes_at_pause + 8 * 512 * 8; i += 4) {
    float v;
    std::memcpy(&v, &raw[i], 4);
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_EQ(peak, 0.0f);
}

// The player's volume is the card's: what the device gets is turned down by the fader's
// curve (50% is 0.125 of the level), muted it gets silence; a capture file, made of the
// game's mix, is never touched by either.
TEST_F(KitTest, TheVolumeAndMuteChangeTheCardsOutputOnly) {
  EnvVar driver("SDL_AUDIODRIVER");
  EnvVar disk_file("SDL_DISKAUDIOFILE");
  driver.Set("disk");
  Write("aurora.mod", sound_test::MakeMod());
  // The peak of the device's first 16 buffers of music, at a volume.
  auto device_peak = [&](int volume, bool muted, const std::string& file) {
    disk_file.Set(Path(file));
    sound::card::SetVolume(volume);
    sound::card::SetMuted(muted);
    Boot(machine::ClockMode::kPaced);
    MIDASstartup();
    EXPECT_NE(MIDASinit(), 0);
    EXPECT_STREQ(sound::OutputName(), "sdl");
    EXPECT_NE(MIDASopenChannels(20), 0);
    EXPECT_NE(MIDASplayModule(MIDASloadModule(Path("aurora.mod").c_str()), 1), 0u);
    const std::uint64_t from = sound::OutputBuffersRendered();
    for (int i = 0; i < 300 && sound::OutputBuffersRendered() < from + 24; ++i) usleep(10000);
    MIDASclose();
    const Bytes raw = sound_test::ReadFile(Path(file));
    float peak = 0;
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
      float v;
      std::memcpy(&v, &raw[i], 4);
      peak = std::max(peak, std::fabs(v));
    }
    return peak;
  };
  const float full = device_peak(100, false, "full.raw");
  const float half = device_peak(50, false, "half.raw");
  const float muted = device_peak(100, true, "muted.raw");
  ASSERT_GT(full, 0.05f);
  EXPECT_NEAR(half / full, 0.125f, 0.01f);
  EXPECT_EQ(muted, 0.0f);

  sound::card::SetVolume(0);
  sound::card::SetMuted(true);
  Boot(machine::ClockMode::kFast);
  audio_.Set(Path("mix.wav"));
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  ASSERT_NE(MIDASopenChannels(20), 0);
  ASSERT_NE(MIDASplayModule(MIDASloadModule(Path("aurora.mod").c_str()), 1), 0u);
  ASSERT_NE(MIDASsetTimerCallbacks(500000, 0, &CountTick, nullptr, nullptr), 0);
  while (machine::Machine::Current().NowUs() < 500000) pc::hlt();
  MIDASclose();
  sound::card::SetVolume(100);
  sound::card::SetMuted(false);
  const Mix mix = ReadMix(Path("mix.wav"));
  int peak = 0;
  for (int v : mix.left) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05 * 32767);
}

// No card: one line says so, once however often the kit starts, and the game goes on silent.
TEST_F(KitTest, WithoutASoundDeviceOneLineSaysSo) {
  EnvVar driver("SDL_AUDIODRIVER");
  driver.Set("no_such_driver");
  testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    Boot(machine::ClockMode::kPaced);
    MIDASstartup();
    EXPECT_NE(MIDASinit(), 0);
    EXPECT_STREQ(sound::OutputName(), "silent");
    MIDASclose();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // ctest runs each case in a process of its own, so this is the process's first attempt.
  EXPECT_EQ(err.rfind("vexalune: no sound device (", 0), 0u) << err;
  EXPECT_NE(err.find("); playing without sound\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The PC's reset button keeps the card open (its thread running, playing silence) for the
// next game's kit, which takes the same device; the last close ends it.
TEST_F(KitTest, ADeviceKeptOverAResetServesTheNextInit) {
  EnvVar driver("SDL_AUDIODRIVER");
  driver.Set("dummy");
  const int threads_before = ThreadCount();
  Boot(machine::ClockMode::kPaced);
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  ASSERT_STREQ(sound::OutputName(), "sdl");
  const int threads_playing = ThreadCount();
  ASSERT_GT(threads_playing, threads_before);
  sound::KeepSdlDeviceAtNextClose();
  MIDASclose();
  usleep(50000);
  EXPECT_EQ(ThreadCount(), threads_playing) << ThreadNames();

  Boot(machine::ClockMode::kPaced);
  MIDASstartup();
  ASSERT_NE(MIDASinit(), 0);
  EXPECT_STREQ(sound::OutputName(), "sdl");
  EXPECT_EQ(ThreadCount(), threads_playing) << ThreadNames();
  MIDASclose();
  for (int i = 0; i < 200 && ThreadCount() != threads_before; ++i) usleep(10000);
  EXPECT_EQ(ThreadCount(), threads_before) << ThreadNames();
  sound::CloseKeptSdlDevice();  // nothing left to close: harmless
}

// ---------------------------------------------------------------------------------------------

// Every failure: the call returns 0, and the code and the kit's text say why.
struct FailureCase {
  const char* name;
  std::function<std::uint32_t(KitTest&)> call;  // runs what it needs, returns the failing call's result
  int code;
};

// Steps before the failing call: 0 none, 1 startup, 2 init, 3 channels, 4 auto channels.
void Upto(int step) {
  if (step >= 1) MIDASstartup();
  if (step >= 2) {
    ASSERT_NE(MIDASinit(), 0);
  }
  if (step >= 3) {
    ASSERT_NE(MIDASopenChannels(20), 0);
  }
  if (step >= 4) {
    ASSERT_NE(MIDASallocAutoEffectChannels(4), 0);
  }
}

class KitFailure : public KitTest, public testing::WithParamInterface<FailureCase> {};

std::uint32_t LoadSample(KitTest& t, const std::string& name, const Bytes& b) {
  t.Write(name, b);
  return MIDASloadWaveSample(t.Path(name).c_str(), 0);
}
std::uint32_t LoadModuleFile(KitTest& t, const std::string& name, const Bytes& b) {
  t.Write(name, b);
  return MIDASloadModule(t.Path(name).c_str());
}
Bytes GoodWave() {
  sound_test::WaveParts s;
  s.data = sound_test::Pcm16({1, 2, 3, 4});
  return sound_test::MakeWave(s);
}
std::uint32_t PlayWith(KitTest& t, unsigned channel, std::uint32_t rate, unsigned volume, int pan) {
  Upto(4);
  MIDASsample s = LoadSample(t, "s.wav", GoodWave());
  EXPECT_NE(s, 0u);
  return MIDASplaySample(s, channel, 0, rate, volume, pan);
}

TEST_P(KitFailure, ReturnsZeroWithCodeAndMessage) {
  Boot(machine::ClockMode::kFast);
  const FailureCase& c = GetParam();
  EXPECT_EQ(c.call(*this), 0u);
  EXPECT_EQ(MIDASgetLastError(), c.code);
  const std::string message = MIDASgetErrorMessage(MIDASgetLastError());
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message, MIDASgetErrorMessage(MIDAS_OK));
}

const Bytes kWave = GoodWave();
const Bytes kMod = sound_test::MakeMod();

INSTANTIATE_TEST_SUITE_P(
    Rows, KitFailure,
    testing::Values(
        FailureCase{"init_before_startup", [](KitTest&) { return std::uint32_t(MIDASinit()); }, MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"init_twice", [](KitTest&) { Upto(2); return std::uint32_t(MIDASinit()); }, MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"background_before_init",
                    [](KitTest&) { Upto(1); return std::uint32_t(MIDASstartBackgroundPlay(0)); }, MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"open_channels_twice",
                    [](KitTest&) { Upto(3); return std::uint32_t(MIDASopenChannels(20)); }, MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"open_too_many_channels",
                    [](KitTest&) { Upto(2); return std::uint32_t(MIDASopenChannels(MIDAS_MAX_CHANNELS + 1)); },
                    MIDAS_ERR_TOO_MANY_CHANNELS},
        FailureCase{"open_no_channels", [](KitTest&) { Upto(2); return std::uint32_t(MIDASopenChannels(0)); },
                    MIDAS_ERR_TOO_MANY_CHANNELS},
        FailureCase{"auto_channels_before_open",
                    [](KitTest&) { Upto(2); return std::uint32_t(MIDASallocAutoEffectChannels(4)); },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"more_auto_channels_than_open",
                    [](KitTest&) { Upto(3); return std::uint32_t(MIDASallocAutoEffectChannels(21)); },
                    MIDAS_ERR_TOO_MANY_CHANNELS},
        FailureCase{"auto_channels_twice",
                    [](KitTest&) { Upto(4); return std::uint32_t(MIDASallocAutoEffectChannels(4)); },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"sample_before_init",
                    [](KitTest& t) { Upto(1); return LoadSample(t, "a.wav", kWave); }, MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"sample_missing",
                    [](KitTest& t) { Upto(2); return MIDASloadWaveSample(t.Path("none.wav").c_str(), 0); },
                    MIDAS_ERR_FILE_OPEN},
        FailureCase{"sample_is_a_folder",
                    [](KitTest& t) { Upto(2); return MIDASloadWaveSample(t.Path("").c_str(), 0); },
                    MIDAS_ERR_FILE_READ},
        FailureCase{"sample_empty", [](KitTest& t) { Upto(2); return LoadSample(t, "e.wav", {}); }, MIDAS_ERR_FILE_READ},
        FailureCase{"sample_truncated",
                    [](KitTest& t) { Upto(2); return LoadSample(t, "t.wav", Bytes(kWave.begin(), kWave.begin() + 30)); },
                    MIDAS_ERR_NOT_WAVE},
        FailureCase{"sample_is_a_module", [](KitTest& t) { Upto(2); return LoadSample(t, "m.wav", kMod); },
                    MIDAS_ERR_NOT_WAVE},
        FailureCase{"sample_encoding",
                    [](KitTest& t) {
                      Upto(2);
                      sound_test::WaveParts s;
                      s.tag = 0x55;  // MPEG layer 3
                      s.data = {1, 2, 3, 4};
                      return LoadSample(t, "mp3.wav", sound_test::MakeWave(s));
                    },
                    MIDAS_ERR_WAVE_ENCODING},
        FailureCase{"module_missing",
                    [](KitTest& t) { Upto(2); return MIDASloadModule(t.Path("none.mod").c_str()); },
                    MIDAS_ERR_FILE_OPEN},
        FailureCase{"module_too_large",
                    [](KitTest& t) {
                      Upto(2);
                      // A sparse file one byte past the limit: nothing to hold, and nothing on disk.
                      const std::string path = t.Path("huge.mod");
                      std::ofstream(path).close();
                      fs::resize_file(path, sound::kMaxFileBytes + 1);
                      return MIDASloadModule(path.c_str());
                    },
                    MIDAS_ERR_FILE_TOO_LARGE},
        FailureCase{"module_empty", [](KitTest& t) { Upto(2); return LoadModuleFile(t, "e.mod", {}); }, MIDAS_ERR_FILE_READ},
        FailureCase{"module_garbled", [](KitTest& t) { Upto(2); return LoadModuleFile(t, "g.mod", kWave); },
                    MIDAS_ERR_NOT_MODULE},
        FailureCase{"module_truncated",
                    [](KitTest& t) { Upto(2); return LoadModuleFile(t, "t.mod", Bytes(kMod.begin(), kMod.begin() + 100)); },
                    MIDAS_ERR_NOT_MODULE},
        FailureCase{"play_module_not_loaded", [](KitTest&) { Upto(3); return MIDASplayModule(12345, 1); },
                    MIDAS_ERR_INVALID_HANDLE},
        FailureCase{"play_module_before_channels",
                    [](KitTest& t) { Upto(2); return MIDASplayModule(LoadModuleFile(t, "a.mod", kMod), 1); },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"play_module_twice",
                    [](KitTest& t) {
                      Upto(4);
                      MIDASmodule m = LoadModuleFile(t, "a.mod", kMod);
                      EXPECT_NE(MIDASplayModule(m, 1), 0u);
                      return MIDASplayModule(m, 1);
                    },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"module_wider_than_free_channels",
                    [](KitTest& t) {
                      Upto(2);
                      EXPECT_NE(MIDASopenChannels(6), 0);
                      EXPECT_NE(MIDASallocAutoEffectChannels(4), 0);
                      return MIDASplayModule(LoadModuleFile(t, "a.mod", kMod), 1);
                    },
                    MIDAS_ERR_TOO_MANY_CHANNELS},
        FailureCase{"timer_before_init",
                    [](KitTest&) { Upto(1); return std::uint32_t(MIDASsetTimerCallbacks(500000, 0, &CountTick, nullptr, nullptr)); },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"timer_rate_zero",
                    [](KitTest&) { Upto(2); return std::uint32_t(MIDASsetTimerCallbacks(0, 0, &CountTick, nullptr, nullptr)); },
                    MIDAS_ERR_INVALID_ARGUMENT},
        FailureCase{"play_sample_not_loaded",
                    [](KitTest&) { Upto(4); return MIDASplaySample(777, MIDAS_CHANNEL_AUTO, 0, 22050, 64, 0); },
                    MIDAS_ERR_INVALID_HANDLE},
        FailureCase{"play_sample_without_auto_channels",
                    [](KitTest& t) {
                      Upto(3);
                      return MIDASplaySample(LoadSample(t, "s.wav", kWave), MIDAS_CHANNEL_AUTO, 0, 22050, 64, 0);
                    },
                    MIDAS_ERR_OUT_OF_ORDER},
        FailureCase{"play_sample_volume", [](KitTest& t) { return PlayWith(t, MIDAS_CHANNEL_AUTO, 22050, 65, 0); },
                    MIDAS_ERR_INVALID_ARGUMENT},
        FailureCase{"play_sample_panning", [](KitTest& t) { return PlayWith(t, MIDAS_CHANNEL_AUTO, 22050, 64, 65); },
                    MIDAS_ERR_INVALID_ARGUMENT},
        FailureCase{"play_sample_rate", [](KitTest& t) { return PlayWith(t, MIDAS_CHANNEL_AUTO, 0, 64, 0); },
                    MIDAS_ERR_INVALID_ARGUMENT},
        FailureCase{"play_sample_channel", [](KitTest& t) { return PlayWith(t, 20, 22050, 64, 0); },
                    MIDAS_ERR_INVALID_ARGUMENT},
        FailureCase{"stop_module_not_playing", [](KitTest&) { Upto(4); return std::uint32_t(MIDASstopModule(5)); },
                    MIDAS_ERR_INVALID_HANDLE},
        FailureCase{"free_sample_twice",
                    [](KitTest& t) {
                      Upto(2);
                      MIDASsample s = LoadSample(t, "s.wav", kWave);
                      EXPECT_NE(MIDASfreeSample(s), 0);
                      return std::uint32_t(MIDASfreeSample(s));
                    },
                    MIDAS_ERR_INVALID_HANDLE},
        FailureCase{"audio_file_cannot_be_created",
                    [](KitTest& t) {
                      sound::ConfigureKit({t.Path("no/such/dir/mix.wav")});
                      Upto(1);
                      return std::uint32_t(MIDASinit());
                    },
                    MIDAS_ERR_DEVICE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KitMessages, EveryCodeHasItsOwnText) {
  std::vector<std::string> seen;
  for (int code = 0; code < MIDAS_ERR_COUNT; ++code) {
    const std::string m = MIDASgetErrorMessage(code);
    EXPECT_FALSE(m.empty()) << code;
    for (const std::string& s : seen) EXPECT_NE(m, s) << code;
    seen.push_back(m);
  }
  EXPECT_STREQ(MIDASgetErrorMessage(MIDAS_ERR_COUNT), MIDASgetErrorMessage(-1));
}

}  // namespace
