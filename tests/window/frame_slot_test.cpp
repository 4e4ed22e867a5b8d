// The hand-over of frames between the machine's thread and the window's.
#include "host/window/frame_slot.h"

#include <gtest/gtest.h>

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
