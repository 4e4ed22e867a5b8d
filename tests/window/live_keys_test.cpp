// The virtual keyboard on a fresh machine: what reaches the keyboard controller, and when.
#include "host/window/live_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/timings.h"
#include "host/window/frame_slot.h"
#include "machine/keyboard_controller.h"
#include "machine/vga.h"
#include "output/report.h"

namespace host::window {
namespace {

using machine::Machine;

struct Keys : ::testing::Test {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  std::vector<std::pair<std::uint64_t, std::uint8_t>> pushed;

  void Attach(LiveKeys& keys) {
    m.AddEventSource(&keys);
    m.keyboard().SetPushObserver([this](std::uint64_t t, std::uint8_t b) { pushed.push_back({t, b}); });
  }
  void RunTo(std::uint64_t t_us) {
    m.RunUntil([&] { return m.NowUs() >= t_us; });
  }
  // The bytes pushed so far, as hex.
  std::string Bytes() const {
    std::string s;
    for (auto [t, b] : pushed) {
      char buf[4];
      std::snprintf(buf, sizeof buf, s.empty() ? "%02x" : " %02x", b);
      s += buf;
    }
    return s;
  }
  std::vector<std::uint64_t> TimesOf(std::uint8_t byte) const {
    std::vector<std::uint64_t> times;
    for (auto [t, b] : pushed)
      if (b == byte) times.push_back(t);
    return times;
  }
};

TEST_F(Keys, AHeldKeyRepeatsAfterTheDelayAtTheRateInMachineTime) {
  LiveKeys keys(500, 30);
  Attach(keys);
  RunTo(1000);
  const std::uint64_t down_us = m.NowUs();
  keys.Press(SDL_SCANCODE_RIGHT);
  RunTo(down_us + 590000);
  keys.Release(SDL_SCANCODE_RIGHT);
  RunTo(down_us + 2000000);
  // The press, then repeats at 500 ms, 533.333 ms, 566.666 ms, then the break at 590 ms:
  // nothing more once it is up.
  EXPECT_EQ(TimesOf(0x4D), (std::vector<std::uint64_t>{down_us, down_us + 500000,
                                                       down_us + 533333, down_us + 566666}));
  EXPECT_EQ(Bytes(), "e0 4d e0 4d e0 4d e0 4d e0 cd");
}

// A paced machine the host left behind the wall (its thread stalled): the keys that arrive
// meanwhile go in at the moment the machine sees them, and the repeats due before that still
// go first, each at its own machine time.
TEST(KeysBehindTheWall, RepeatsDueBeforeALateKeyKeepTheirTimes) {
  struct Wall : machine::Pacer {
    std::uint64_t now = 0;
    std::uint64_t NowUs() const override { return now; }
    bool WaitUntil(std::uint64_t until_us) override {
      if (until_us == kForever) return false;
      now = std::max(now, until_us);
      return true;
    }
    void Wake() override {}
  };
  auto wall = std::make_shared<Wall>();
  Machine m{machine::Config{machine::ClockMode::kPaced, 0, wall}};
  Machine::Bind bind{m};
  std::vector<std::pair<std::uint64_t, std::uint8_t>> pushed;
  m.keyboard().SetPushObserver([&](std::uint64_t t, std::uint8_t b) { pushed.push_back({t, b}); });
  LiveKeys keys(500, 30);
  m.AddEventSource(&keys);
  keys.Press(SDL_SCANCODE_RIGHT);
  m.RunUntil([&] { return !pushed.empty(); });
  const std::uint64_t down_us = pushed[0].first;
  m.RunUntil([&] { return m.NowUs() >= down_us + 100000; });
  // The machine's thread stalls while the wall goes on to 590 ms past the press; the key
  // comes up then.
  ASSERT_LT(wall->now, down_us + 500000);
  wall->now = down_us + 590000;
  keys.Release(SDL_SCANCODE_RIGHT);
  m.RunUntil([&] { return m.NowUs() >= down_us + 2000000; });
  const std::vector<std::pair<std::uint64_t, std::uint8_t>> expected = {
      {down_us, 0xE0},          {down_us, 0x4D},          {down_us + 500000, 0xE0}, {down_us + 500000, 0x4D},
      {down_us + 533333, 0xE0}, {down_us + 533333, 0x4D}, {down_us + 566666, 0xE0}, {down_us + 566666, 0x4D},
      {down_us + 590000, 0xE0}, {down_us + 590000, 0xCD}};
  EXPECT_EQ(pushed, expected);
}

TEST_F(Keys, OnlyTheLastKeyPressedRepeats) {
  LiveKeys keys(100, 10);
  Attach(keys);
  keys.Press(SDL_SCANCODE_LEFT);
  RunTo(50000);
  const std::uint64_t space_us = m.NowUs();
  keys.Press(SDL_SCANCODE_SPACE);
  RunTo(space_us + 250000);  // Left's repeat never came; Space's did, twice
  keys.Release(SDL_SCANCODE_SPACE);
  RunTo(1000000);  // Left is still down, but a keyboard does not go back to repeating it
  EXPECT_EQ(Bytes(), "e0 4b 39 39 39 b9");
  EXPECT_EQ(TimesOf(0x39),
            (std::vector<std::uint64_t>{space_us, space_us + 100000, space_us + 200000}));
}

TEST_F(Keys, NoRepeatForPauseOrAtRateZero) {
  LiveKeys keys(100, 0);
  Attach(keys);
  keys.Press(SDL_SCANCODE_A);
  RunTo(1000000);
  keys.Release(SDL_SCANCODE_A);
  RunTo(1100000);
  LiveKeys pause_keys(100, 30);
  m.RemoveEventSource(&keys);
  m.AddEventSource(&pause_keys);
  pause_keys.Press(SDL_SCANCODE_PAUSE);
  RunTo(2000000);
  pause_keys.Release(SDL_SCANCODE_PAUSE);
  RunTo(2100000);
  EXPECT_EQ(Bytes(), "1e 9e e1 1d 45 e1 9d c5");
}

TEST_F(Keys, HostRepeatsAndStrayReleasesAreIgnored) {
  LiveKeys keys(500, 30);
  Attach(keys);
  keys.Release(SDL_SCANCODE_SPACE);
  keys.Press(SDL_SCANCODE_SPACE);
  keys.Press(SDL_SCANCODE_SPACE);
  keys.Press(SDL_SCANCODE_SPACE);
  keys.Release(SDL_SCANCODE_SPACE);
  keys.Release(SDL_SCANCODE_SPACE);
  RunTo(10000);
  EXPECT_EQ(Bytes(), "39 b9");
}

TEST_F(Keys, FocusLossReleasesEveryHeldKeyOnce) {
  LiveKeys keys(500, 30);
  Attach(keys);
  keys.Press(SDL_SCANCODE_LCTRL);
  keys.Press(SDL_SCANCODE_RIGHT);
  keys.Press(SDL_SCANCODE_SPACE);
  keys.Release(SDL_SCANCODE_SPACE);
  RunTo(10000);
  keys.ReleaseAll();
  RunTo(20000);
  keys.ReleaseAll();
  keys.Release(SDL_SCANCODE_RIGHT);  // the host's own release, after the fact
  RunTo(2000000);                    // and no repeat of Right
  EXPECT_EQ(Bytes(), "1d e0 4d 39 b9 e0 cd 9d");
}

TEST_F(Keys, AFloodOfKeysStaysBoundedAndNeverLeavesAKeyDown) {
  LiveKeys keys(500, 30);
  Attach(keys);
  // Ten thousand taps before the machine waits once: presses past the limit are dropped
  // together with their releases.
  for (int i = 0; i < 10000; ++i) {
    const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26);
    keys.Press(key);
    keys.Release(key);
  }
  RunTo(10000);
  int makes = 0, breaks = 0;
  for (auto [t, b] : pushed) (b & 0x80 ? breaks : makes)++;
  EXPECT_EQ(makes, static_cast<int>(LiveKeys::kMaxPendingPresses));
  EXPECT_EQ(breaks, makes);
  // Once the queue is taken in, keys work again.
  pushed.clear();
  keys.Press(SDL_SCANCODE_ESCAPE);
  RunTo(20000);
  EXPECT_EQ(Bytes(), "01");
}

}  // namespace
}  // namespace host::window

namespace host::window {
namespace {

// --timings: the key path's lines, as the latency bench matches them. Each byte is stamped
// with the machine time it went in at, each frame handed to the window with its number and
// scan-out time, both on the host's monotonic clock in order; a file that cannot be made is
// refused (and reported) before anything runs.
TEST_F(Keys, TimingsStampEachByteAndFrameWithItsMachineTime) {
  const std::string path = ::testing::TempDir() + "/vexalune_timings.txt";
  ASSERT_TRUE(timings::Open(path));
  LiveKeys keys(500, 30);
  Attach(keys);
  FrameSlot slot(machine::ClockMode::kPaced, nullptr);
  m.AddFrameSink(&slot);
  RunTo(1000);  // the first retrace: nothing comes sooner
  const std::uint64_t pressed_us = m.NowUs();
  const std::uint64_t before_us = timings::NowUs();
  keys.Press(SDL_SCANCODE_RIGHT);
  RunTo(20000);
  ASSERT_TRUE(timings::Close());
  timings::Note("byte", 1, 2);  // closed: goes nowhere

  std::ifstream in(path);
  std::vector<std::string> kinds;
  std::vector<std::uint64_t> walls, machine_us, values;
  std::string kind;
  std::uint64_t wall, a, b;
  while (in >> kind >> wall >> a >> b) {
    kinds.push_back(kind);
    walls.push_back(wall);
    machine_us.push_back(a);
    values.push_back(b);
  }
  // Frames 0 (power-on) and 1 at their line 0; the arrow's two bytes between them.
  ASSERT_EQ(kinds, (std::vector<std::string>{"scanout", "byte", "byte", "scanout"}));
  EXPECT_EQ(machine_us, (std::vector<std::uint64_t>{0, pressed_us, pressed_us, machine::Vga::DisplayStartUs(1)}));
  EXPECT_EQ(values, (std::vector<std::uint64_t>{0, 0xe0, 0x4d, 1}));
  EXPECT_GE(walls[1], before_us);
  EXPECT_TRUE(std::is_sorted(walls.begin(), walls.end()));

  EXPECT_FALSE(timings::Open(::testing::TempDir() + "/no/such/folder/timings.txt"));
  EXPECT_FALSE(timings::on());
  EXPECT_TRUE(output::Failed());
}

}  // namespace
}  // namespace host::window
