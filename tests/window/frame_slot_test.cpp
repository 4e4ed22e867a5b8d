// The hand-over of frames between the machine's thread and the window's.
#include "host/window/frame_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace host::window {
namespace {

machine::ScanOut Frame(std::uint64_t n) {
  machine::ScanOut f;
  f.frame = n;
  f.mode = 0x13;
  f.pixels[0] = static_cast<std::uint8_t>(n);
  return f;
}

TEST(FrameSlot, TheWindowGetsTheNewestFrameOnceAndOneWakeUpPerWait) {
  int wakes = 0;
  FrameSlot slot(machine::ClockMode::kPaced, [&] { ++wakes; });
  EXPECT_EQ(slot.Take(), nullptr);
  EXPECT_EQ(slot.shown().mode, 3);  // black until the first frame

  slot.OnScanOut(Frame(1));
  slot.OnScanOut(Frame(2));  // the window was busy: frame 1 is passed over
  EXPECT_EQ(wakes, 1);
  const machine::ScanOut* f = slot.Take();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->frame, 2u);
  EXPECT_EQ(f->pixels[0], 2);
  EXPECT_EQ(slot.Take(), nullptr);

  // The frame taken stays as it was while the machine scans out more.
  slot.OnScanOut(Frame(3));
  slot.OnScanOut(Frame(4));
  EXPECT_EQ(f->frame, 2u);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(slot.Take()->frame, 4u);
  EXPECT_EQ(slot.shown().frame, 4u);
}

// The frames the window takes as the machine scans out (a number) and the window takes
// (kTake) in turn: the newest, but never by passing over exactly two in a row. Each take is
// written as the frame it gave ("-" for none), "+" when a frame still waits after it (the
// window then looks again without a wake-up).
TEST(FrameSlot, TheWindowNeverPassesOverTwoFramesInARowAfterAMissedRefresh) {
  constexpr int kTake = -1;
  struct Case {
    const char* what;
    std::vector<int> events;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {"one passed over: the newest", {10, kTake, 11, 12, kTake}, {"10", "12"}},
      {"two passed over: the one between first, then the newest",
       {10, kTake, 11, 12, 13, kTake, kTake, kTake}, {"10", "12+", "13", "-"}},
      {"a frame more before the held one is taken: one passed over again",
       {10, kTake, 11, 12, 13, kTake, 14, kTake}, {"10", "12+", "14"}},
      {"a longer stall is caught up at once", {10, kTake, 11, 12, 13, 14, kTake, kTake}, {"10", "14", "-"}},
      {"before any frame was taken", {0, 1, 2, kTake}, {"2"}},
      {"a new life counts from 0 again", {500, kTake, 0, 1, 2, kTake}, {"500", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameSlot slot(machine::ClockMode::kPaced, nullptr);
    std::vector<std::string> taken;
    for (int e : c.events) {
      if (e != kTake) {
        slot.OnScanOut(Frame(static_cast<std::uint64_t>(e)));
        continue;
      }
      const machine::ScanOut* f = slot.Take();
      taken.push_back(f ? std::to_string(f->frame) + (slot.waiting() ? "+" : "") : "-");
      if (f) {
        EXPECT_EQ(f->pixels[0], static_cast<std::uint8_t>(f->frame));
      }
    }
    EXPECT_EQ(taken, c.taken);
  }
}

// Ten seconds of the machine's 70.086 Hz frames against a display's refresh, the window
// taking at each refresh (and, where the slot says a frame still waits, again at once): on a
// 60 Hz display about one frame in seven is left out, evenly, never two in a row, even across
// a refresh the window misses now and then; on one at 70 Hz or faster none is, but for the
// one the two clocks' beat passes over every 12 s or so.
TEST(FrameSlot, AtADisplaysRefreshTheFramesLeftOutAreSpreadEvenly) {
  constexpr double kFramePeriodUs = 1e6 / 70.086;
  struct Case {
    const char* what;
    double refresh_hz;
    int missed_every;  // the window misses one refresh in this many; 0 for never
    int most_left_out;
    int least_left_out;
    std::size_t fewest_shown_between;  // between two frames left out
  };
  const Case cases[] = {
      {"60 Hz", 60.0, 0, 102, 98, 5},
      {"60 Hz, a refresh missed now and then", 60.0, 23, 140, 98, 1},
      {"70 Hz", 70.0, 0, 1, 0, 0},
      {"75 Hz", 75.0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameSlot slot(machine::ClockMode::kPaced, nullptr);
    const double refresh_us = 1e6 / c.refresh_hz;
    std::vector<bool> shown;
    std::uint64_t next_frame = 0;
    for (int refresh = 0; refresh * refresh_us < 10e6; ++refresh) {
      const double at = 5000.0 + refresh * refresh_us;  // the display's phase against the PC's
      while (next_frame * kFramePeriodUs <= at) {
        slot.OnScanOut(Frame(next_frame));
        shown.push_back(false);
        ++next_frame;
      }
      if (c.missed_every != 0 && refresh % c.missed_every == c.missed_every - 1) continue;
      if (const machine::ScanOut* f = slot.Take()) shown.at(f->frame) = true;
    }
    shown.back() = true;  // the last frame is still to come at the next refresh
    int left_out = 0, in_a_row = 0, most_in_a_row = 0;
    std::size_t last_left_out = 0, fewest_between = shown.size();
    for (std::size_t n = 1; n < shown.size(); ++n) {
      in_a_row = shown[n] ? 0 : in_a_row + 1;
      most_in_a_row = std::max(most_in_a_row, in_a_row);
      if (shown[n]) continue;
      if (left_out++ > 0) fewest_between = std::min(fewest_between, n - last_left_out - 1);
      last_left_out = n;
    }
    EXPECT_LE(left_out, c.most_left_out);
    EXPECT_GE(left_out, c.least_left_out);
    EXPECT_LE(most_in_a_row, 1);
    EXPECT_GE(fewest_between, c.fewest_shown_between);
  }
}

TEST(FrameSlot, FastModeSkipsCopiesTheWindowHasNotTaken) {
  FrameSlot slot(machine::ClockMode::kFast, nullptr);
  slot.OnScanOut(Frame(1));
  slot.OnScanOut(Frame(2));
  EXPECT_EQ(slot.Take()->frame, 1u);
  slot.OnScanOut(Frame(3));
  EXPECT_EQ(slot.Take()->frame, 3u);
}

}  // namespace
}  // namespace host::window
