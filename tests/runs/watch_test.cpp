// The replay viewer on the real game, in this process, with a front end that stands in for
// the window: it presses the watching keys at fixed machine times, as a player would, and
// notes every frame it sees. Skipping back and forward shows the same frames as watching
// straight through; taking over writes a run that replays to the same frames as the watched
// run up to the take-over and the keys the player pressed after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "game/vexalune.h"
#include "host/front_end.h"
#include "host/game_view.h"
#include "host/kept_runs.h"
#include "host/program.h"
#include "host/runs/digest.h"
#include "host/runs/run_file.h"
#include "host/watch.h"
#include "machine/keyboard_controller.h"
#include "sound/kit_settings.h"

namespace {

namespace fs = std::filesystem;

using host::LoadVexalune;
using host::ReadVexalune;

using Press = std::pair<std::uint64_t, host::WatchControls::Key>;  // at this machine time

// The window's part: the watching keys at their times, a player's keys after a take-over,
// and every frame's digest by its number.
class Player : public host::FrontEnd, public machine::EventSource, public machine::FrameSink {
 public:
  Player(host::RunViewer& viewer, std::vector<Press> presses, std::vector<std::pair<std::uint64_t, std::uint8_t>> keys)
      : viewer_(viewer), presses_(std::move(presses)), keys_(std::move(keys)) {}

  bool Start(machine::Machine& m) override {
    m_ = &m;
    m.AddEventSource(this);
    m.AddFrameSink(this);
    return true;
  }
  void Stop() override {
    m_->RemoveEventSource(this);
    m_->RemoveFrameSink(this);
    // The run's own end: leave, as the player would.
    if (!viewer_.skipping()) viewer_.Press(host::WatchControls::Key::kLeave);
  }
  std::uint64_t NextEventUs(const machine::Machine&) override {
    std::uint64_t next = machine::kNever;
    if (next_press_ < presses_.size()) next = presses_[next_press_].first;
    if (viewer_.taken_over() && next_key_ < keys_.size()) next = std::min(next, keys_[next_key_].first);
    return next;
  }
  void RunEvents(machine::Machine& m, std::uint64_t now) override {
    while (next_press_ < presses_.size() && presses_[next_press_].first <= now) viewer_.Press(presses_[next_press_++].second);
    while (viewer_.taken_over() && next_key_ < keys_.size() && keys_[next_key_].first <= now)
      m.keyboard().Push(keys_[next_key_++].second);
  }
  bool WantsFrame(std::uint64_t, std::uint64_t time_us) override { return time_us >= viewer_.ShowFromUs(); }
  void OnScanOut(const machine::ScanOut& f) override {
    if (f.time_us < viewer_.ShowFromUs()) return;
    const std::uint64_t d = host::FrameDigest(f);
    auto [it, fresh] = frames.emplace(f.frame, d);
    if (!fresh && it->second != d) ++changed;  // the same frame shown otherwise a second time
  }

  std::map<std::uint64_t, std::uint64_t> frames;
  int changed = 0;

 private:
  host::RunViewer& viewer_;
  std::vector<Press> presses_;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys_;
  std::size_t next_press_ = 0, next_key_ = 0;
  machine::Machine* m_ = nullptr;
};

struct Watch : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_watch_" + std::to_string(getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);  // the silent device
    ASSERT_EQ(chdir(VEXALUNE_RUN_DIR), 0);
    host::SetGameViewReader(ReadVexalune);
  }
  void TearDown() override { fs::remove_all(dir); }

  host::RunFile Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    std::optional<host::RunFile> run = host::ParseRun(ss.str(), path.string(), &error);
    EXPECT_TRUE(run) << error;
    return *run;
  }
  host::Settings Settings() {
    host::Settings s;
    s.host = host::HostKind::kHeadless;
    s.data_home = dir.string();
    return s;
  }
  // Watches run at 16x with these presses (and, once taken over, these keys).
  std::map<std::uint64_t, std::uint64_t> WatchIt(const host::RunFile& run, std::vector<Press> presses,
                                                 std::vector<std::pair<std::uint64_t, std::uint8_t>> keys = {},
                                                 host::KeptRuns* kept = nullptr) {
    host::RunViewer viewer(run, kept);
    for (int i = 0; i < 4; ++i) viewer.Press(host::WatchControls::Key::kFaster);
    Player player(viewer, std::move(presses), std::move(keys));
    bool reset = false;
    LoadVexalune();
    EXPECT_TRUE(host::WatchRun({VexaluneMain, LoadVexalune}, Settings(), viewer, run.boot_time_s, player, nullptr, &reset));
    EXPECT_EQ(player.changed, 0);
    if (kept && viewer.took_over()) kept->After();
    return player.frames;
  }
};

constexpr std::uint64_t kSecond = 1'000'000;
using Key = host::WatchControls::Key;

TEST_F(Watch, SkippingBackAndForwardShowsTheFramesOfWatchingStraight) {
  const host::RunFile run = Load(fs::path(RUN_FIXTURES) / "autopilot_1000.vxrun");
  const std::map<std::uint64_t, std::uint64_t> straight = WatchIt(run, {});
  ASSERT_GT(straight.size(), 400u);
  EXPECT_EQ(straight.rbegin()->first, run.footer->frame);
  EXPECT_EQ(straight.rbegin()->second, run.footer->frame_digest);
  // Forward from 0.5 s to 5.5 s, then back from 5.8 s to 0.8 s, to the end, then to the start.
  const std::map<std::uint64_t, std::uint64_t> skipping =
      WatchIt(run, {{kSecond / 2, Key::kForward}, {58 * kSecond / 10, Key::kBack}, {59 * kSecond / 10, Key::kEnd}});
  int compared = 0;
  for (const auto& [frame, digest] : skipping) {
    ASSERT_TRUE(straight.count(frame)) << frame;
    EXPECT_EQ(straight.at(frame), digest) << "frame " << frame;
    ++compared;
  }
  // Every part was seen: before the first skip, after it, after the skip back.
  EXPECT_GT(compared, 380);
  EXPECT_TRUE(skipping.count(20) && skipping.count(400) && skipping.count(100));
}

TEST_F(Watch, TakingOverWritesARunOfTheWatchedKeysAndThePlayersAfter) {
  const host::RunFile run = Load(fs::path(RUN_FIXTURES) / "autopilot_1000.vxrun");
  host::KeptRuns kept(Settings(), {VexaluneMain, LoadVexalune});
  // Taken over at 3 s; then the player steers left, fires, and leaves with Esc.
  const std::uint64_t t = 3 * kSecond;
  const std::map<std::uint64_t, std::uint64_t> played = WatchIt(
      run, {{t, Key::kTakeOver}},
      {{t + 100000, 0xe0}, {t + 100000, 0x4b}, {t + 400000, 0xe0}, {t + 400000, 0xcb}, {t + 500000, 0x39},
       {t + 600000, 0xb9}, {t + 900000, 0x01}},
      &kept);
  ASSERT_FALSE(kept.last_run().empty());
  const host::RunFile taken = Load(kept.last_run());
  ASSERT_TRUE(taken.footer) << kept.last_run();
  // Its keys: the watched run's up to the take-over, then the player's.
  std::size_t prefix = 0;
  while (prefix < run.keys.size() && run.keys[prefix].time_us <= t) ++prefix;
  ASSERT_GT(prefix, 5u);
  ASSERT_EQ(taken.keys.size(), prefix + 5);
  for (std::size_t i = 0; i < prefix; ++i) {
    EXPECT_EQ(taken.keys[i].time_us, run.keys[i].time_us) << i;
    EXPECT_EQ(taken.keys[i].bytes, run.keys[i].bytes) << i;
  }
  EXPECT_EQ(taken.keys[prefix].time_us, t + 100000);
  EXPECT_EQ(taken.keys.back().time_us, t + 900000);
  // It verifies, and watched it shows the frames the take-over showed.
  EXPECT_TRUE(host::VerifyRunFile({VexaluneMain, LoadVexalune}, Settings(), kept.last_run()).verified);
  const std::map<std::uint64_t, std::uint64_t> again = WatchIt(taken, {});
  ASSERT_GT(played.size(), 200u);
  for (const auto& [frame, digest] : played) EXPECT_EQ(again.at(frame), digest) << "frame " << frame;
  // And after the take-over they are not the watched run's (the ship went its own way).
  const std::map<std::uint64_t, std::uint64_t> watched = WatchIt(run, {});
  int differ = 0;
  for (const auto& [frame, digest] : played) differ += watched.count(frame) && watched.at(frame) != digest;
  EXPECT_GT(differ, 10);
}

// With a capture (--audio) a skip starts the file over with the fresh machine, so that it
// holds the run's sound from power-on to where the watching stopped, as watching it straight
// gives: neither the sound before a skip back nor a second copy of the start is in it.
TEST_F(Watch, ASkipStartsTheCaptureOverWithTheFreshMachine) {
  const host::RunFile run = Load(fs::path(RUN_FIXTURES) / "autopilot_1000.vxrun");
  auto captured = [&](std::vector<Press> presses) {
    const fs::path wav = dir / "watched.wav";
    sound::ConfigureKit({wav.string()});
    EXPECT_TRUE(sound::OpenCapture());
    WatchIt(run, std::move(presses));
    EXPECT_TRUE(sound::CloseCapture());
    sound::ConfigureKit({});
    std::ifstream in(wav, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string straight = captured({});
  ASSERT_GT(straight.size(), 80u + 5 * 48000 * 4) << "less than 5 s of sound";
  for (const auto& presses : {std::vector<Press>{{3 * kSecond, Key::kBack}}, std::vector<Press>{{kSecond / 2, Key::kForward}},
                              std::vector<Press>{{kSecond, Key::kForward}, {58 * kSecond / 10, Key::kStart}}}) {
    const std::string skipped = captured(presses);
    EXPECT_EQ(skipped.size(), straight.size()) << "first skip at " << presses[0].first;
    EXPECT_TRUE(skipped == straight) << "first skip at " << presses[0].first;
  }
}

// A run whose replay does not end as its footer says is told so, in one line on standard
// error, when the run's own Esc ends it (the page says the same: host/runs/replay_check.h);
// the true run says nothing.
TEST_F(Watch, ARunThatDoesNotEndAsItSaysIsToldWhereItParts) {
  std::ifstream in(fs::path(RUN_FIXTURES) / "autopilot_1000.vxrun", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  auto replaced = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
  };
  const struct {
    const char* name;
    std::string text;
    std::string said;
  } cases[] = {
      {"true.vxrun", text, ""},
      {"scored.vxrun", replaced("\nscore 30\n", "\nscore 1020\n"),
       "vexalune: scored.vxrun did not replay as it was played: at its end (0:06.0) the replay scores 30 at level 0, "
       "the run says 1020 at level 0\n"},
      {"later.vxrun", replaced("\nend 6020035\n", "\nend 7020035\n"),
       "vexalune: later.vxrun did not replay as it was played: at its end (0:07.0) the replay stopped at 0:06.0\n"},
      {"framed.vxrun", replaced(" 3c66248023ab5c80\n", " 3c66248023ab5c81\n"),
       "vexalune: framed.vxrun did not replay as it was played: at its end (0:06.0) its last frame is not the run's\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<host::RunFile> run = host::ParseRun(c.text, c.name, &error);
    ASSERT_TRUE(run) << error;
    testing::internal::CaptureStderr();
    WatchIt(*run, {});
    std::string said = testing::internal::GetCapturedStderr();
    // The first game in a process without a sound card says so.
    if (const std::size_t at = said.find("vexalune: no sound device"); at != std::string::npos)
      said.erase(at, said.find('\n', at) + 1 - at);
    EXPECT_EQ(said, c.said) << c.name;
  }
}

// What the viewer's keys do, as the window and the page both take it: each skip from a
// moment of a 60 s run, each speed step from a speed, and the bar's name for every speed.
TEST(WatchKeys, SkipsStepsAndSpeedsAsTheBarSaysThem) {
  constexpr std::uint64_t kLength = 60 * kSecond;
  struct Skip {
    Key key;
    std::uint64_t at_us;
    std::optional<std::uint64_t> to_us;
  };
  for (const Skip& c : std::vector<Skip>{{Key::kBack, 7 * kSecond, 2 * kSecond},
                                         {Key::kBack, 5 * kSecond, 0},
                                         {Key::kBack, 3 * kSecond, 0},
                                         {Key::kBack, 70 * kSecond, kLength},  // shown past the end
                                         {Key::kForward, 0, 5 * kSecond},
                                         {Key::kForward, 57 * kSecond, kLength},
                                         {Key::kForward, kLength, kLength},
                                         {Key::kStart, 30 * kSecond, 0},
                                         {Key::kEnd, 30 * kSecond, kLength},
                                         {Key::kSlower, 30 * kSecond, std::nullopt},
                                         {Key::kFaster, 30 * kSecond, std::nullopt},
                                         {Key::kTakeOver, 30 * kSecond, std::nullopt},
                                         {Key::kLeave, 30 * kSecond, std::nullopt}}) {
    EXPECT_EQ(host::SkipTarget(c.key, c.at_us, kLength), c.to_us)
        << "key " << static_cast<int>(c.key) << " at " << c.at_us;
  }
  struct Step {
    int from;
    Key key;
    int to;
  };
  for (const Step& c : std::vector<Step>{{host::kRealSpeed, Key::kSlower, 1}, {host::kRealSpeed, Key::kFaster, 3},
                                         {0, Key::kSlower, 0}, {0, Key::kFaster, 1},
                                         {host::kWatchRateCount - 1, Key::kFaster, host::kWatchRateCount - 1},
                                         {host::kWatchRateCount - 1, Key::kSlower, host::kWatchRateCount - 2},
                                         {4, Key::kBack, 4}, {4, Key::kTakeOver, 4}}) {
    EXPECT_EQ(host::StepRate(c.from, c.key), c.to) << "key " << static_cast<int>(c.key) << " from " << c.from;
  }
  std::vector<std::string> names;
  for (int i = 0; i < host::kWatchRateCount; ++i) names.push_back(host::RateText(i));
  EXPECT_EQ(names, (std::vector<std::string>{"1/4x", "1/2x", "1x", "2x", "4x", "8x", "16x"}));
  EXPECT_EQ(host::RateText(host::kRealSpeed), "1x");
  // A skip shows the last few frames before where it lands, never from before power-on.
  EXPECT_EQ(host::ShownFromUs(5 * kSecond), 5 * kSecond - 100000);
  EXPECT_EQ(host::ShownFromUs(50000), 0u);
}

}  // namespace
