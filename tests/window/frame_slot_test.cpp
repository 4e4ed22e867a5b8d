// The hand-over of frames between the machine's thread and the window's.
#include "host/window/frame_slot.h"

#include <gtest/gtest.h>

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
