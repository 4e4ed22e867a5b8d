// The devices through their ports, each from a fresh machine.
#include <gtest/gtest.h>

#include <vector>

#include "machine/bios.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "machine/vga.h"

namespace {

using machine::Machine;

// Every test starts from a new machine on the fast clock, bound so that the pc:: calls reach it;
// the bind is declared after the machine and so is destroyed before it. The tests act as the
// program would, through ports and video memory, then check what reads back or the device's own
// state. Several keyboard tests turn interrupts off before pushing bytes, so that delivery starts
// at a chosen point or not at all.
struct Device : ::testing::Test {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
};

using Dac = Device;

TEST_F(Dac, WritesAdvanceAfterEachTripleAndReadBack) {
  pc::outp(0x3C8, 254);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) pc::outp(0x3C9, v);  // 254, 255, then wraps to 0
  // Six reads from 255 cross the wrap: 4, 5, 6 from entry 255, then 7, 8, 9 from entry 0.
  pc::outp(0x3C7, 255);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(pc::inp(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(m.vga().dac()[254 * 3], 1);
}

TEST_F(Dac, KeepsSixBitsOfWhatThePortReceives) {
  pc::outp(0x3C8, 10);
  // Only bits 0 to 5 stay: 64 is bit 6 alone and becomes 0, 255 becomes 63.
  for (std::uint8_t v : {64, 255, 63}) pc::outp(0x3C9, v);
  pc::outp(0x3C7, 10);
  EXPECT_EQ(pc::inp(0x3C9), 0);
  EXPECT_EQ(pc::inp(0x3C9), 63);
  EXPECT_EQ(pc::inp(0x3C9), 63);
}

TEST_F(Dac, ReadAndWriteSequencesAreSeparate) {
  pc::outp(0x3C8, 1);
  pc::outp(0x3C9, 11);
  pc::outp(0x3C7, 0);  // a read sequence in the middle of a write one
  EXPECT_EQ(pc::inp(0x3C9), 0);
  // Entry 1 has only its red so far; 12 and 13 must still land in its green and blue.
  pc::outp(0x3C9, 12);
  pc::outp(0x3C9, 13);
  pc::outp(0x3C7, 1);
  EXPECT_EQ(pc::inp(0x3C9), 11);
  EXPECT_EQ(pc::inp(0x3C9), 12);
  EXPECT_EQ(pc::inp(0x3C9), 13);
}

using Keyboard = Device;

std::vector<std::uint8_t> g_seen;
// The byte is read before the pulse on port 0x61, because the pulse lets the next byte replace it.
// The last write ends the interrupt at the PIC, which otherwise holds back the next key.
void TakeKey() {
  g_seen.push_back(pc::inp(0x60));
  const std::uint8_t c = pc::inp(0x61);
  pc::outp(0x61, c | 0x80);
  pc::outp(0x61, c & 0x7F);
  pc::outp(0x20, 0x20);
}

TEST_F(Keyboard, AFloodLosesBytesButKeepsTheBufferBounded) {
  g_seen.clear();
  pc::dos_setvect(9, TakeKey);
  pc::cli();
  int taken = 0;
  for (int i = 0; i < 10000; ++i) taken += m.keyboard().Push(static_cast<std::uint8_t>(i));
  // One byte sits in port 0x60, sixteen wait behind it.
  EXPECT_EQ(taken, 1 + static_cast<int>(machine::KeyboardController::kBufferBytes));
  EXPECT_EQ(m.keyboard().buffered(), machine::KeyboardController::kBufferBytes);
  // The waiting interrupt runs now, and each pulse in the handler brings the next byte, until all
  // 17 are taken.
  pc::sti();
  std::vector<std::uint8_t> expected;
  for (int i = 0; i <= 16; ++i) expected.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(g_seen, expected);
  EXPECT_EQ(m.keyboard().buffered(), 0u);
}

TEST_F(Keyboard, OnlyTheAcknowledgePulseLetsTheNextByteIn) {
  pc::cli();  // no handler runs: the test plays the driver's part by hand
  m.keyboard().Push(0x1E);
  m.keyboard().Push(0x9E);
  EXPECT_EQ(pc::inp(0x60), 0x1E);
  EXPECT_EQ(pc::inp(0x60), 0x1E);  // reading does not free the port
  EXPECT_EQ(pc::inp(0x61) & 0x80, 0);
  pc::outp(0x61, 0x80);
  EXPECT_EQ(pc::inp(0x61), 0x80);  // reads give back what was written
  EXPECT_EQ(pc::inp(0x60), 0x1E);  // bit 7 set alone is not the pulse
  pc::outp(0x61, 0x00);
  EXPECT_EQ(pc::inp(0x60), 0x9E);
  // With interrupts off the request stays pending.
  EXPECT_TRUE(m.pic().requested(1));
}

TEST_F(Keyboard, PowerOnHandlerDrainsKeysWithNowhereToGo) {
  for (std::uint8_t b : {0x01, 0x81, 0x39, 0xB9}) m.keyboard().Push(b);
  pc::sti();
  EXPECT_FALSE(m.keyboard().port_full());
  EXPECT_EQ(m.keyboard().buffered(), 0u);
  // An emptied port still reads as its last byte.
  EXPECT_EQ(pc::inp(0x60), 0xB9);
}

TEST_F(Device, ObserverSeesEveryPushedByteWithItsTime) {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> seen;
  m.keyboard().SetPushObserver([&](std::uint64_t t, std::uint8_t b) { seen.push_back({t, b}); });
  pc::cli();
  for (int i = 0; i < 20; ++i) m.keyboard().Push(0x39);  // dropped ones too: a replay drops them again
  // Seventeen fit, so the last three were seen though dropped.
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen[0].first, 0u);
}

TEST_F(Device, BiosModesClearTheirMemoryAndLeaveTheDacAlone) {
  EXPECT_EQ(pc::bios_get_video_mode(), 3);
  pc::outp(0x3C8, 5);
  for (std::uint8_t v : {1, 2, 3}) pc::outp(0x3C9, v);
  pc::phys(0xAFFFF)[0] = 7;
  pc::phys(0xB8000)[0] = 'X';
  pc::bios_set_video_mode(0x13);
  EXPECT_EQ(pc::bios_get_video_mode(), 0x13);
  EXPECT_EQ(pc::phys(0xAFFFF)[0], 0);
  EXPECT_EQ(pc::phys(0xB8000)[0], 'X');
  pc::bios_set_video_mode(3);
  // The first and last of 80 x 25 cells, each a character byte and then its attribute.
  for (int cell : {0, 1999}) {
    EXPECT_EQ(pc::phys(0xB8000)[2 * cell], 0x20);
    EXPECT_EQ(pc::phys(0xB8000)[2 * cell + 1], 0x07);
  }
  // Entry 5 starts at byte 5 * 3 = 15.
  EXPECT_EQ(m.vga().dac()[15], 1);
}

TEST_F(Device, PortsNothingAnswersReadAsAnOpenBus) {
  for (std::uint16_t port : {0x40, 0x3C0, 0x3D4, 0xFFFF}) EXPECT_EQ(pc::inp(port), 0xFF) << port;
}

TEST(Seam, AddressesOutsideTheVideoWindowAbort) {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  // The window's last byte; the next two addresses lie one past either end.
  EXPECT_NE(pc::phys(0xBFFFF), nullptr);
  EXPECT_DEATH(pc::phys(0xC0000), "outside the video window");
  EXPECT_DEATH(pc::phys(0x9FFFF), "outside the video window");
}

}  // namespace
