// The VGA primitives on a fresh machine: the colour conversion, pixels, the DAC and the
// retrace waits in machine time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/vga.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/port_bus.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::MachineTest;

class VgaTest : public MachineTest {};

// Retrace n starts at line 449n + 412 and ends at line 449n + 414: 800 dots a line at
// 25.175 MHz, in whole microseconds.
std::uint64_t RetraceStart(std::uint64_t n) { return (449 * n + 412) * 800 * 1000000 / 25175000; }
std::uint64_t RetraceEnd(std::uint64_t n) { return (449 * n + 414) * 800 * 1000000 / 25175000; }

TEST(Conv8bitTo6bit, RoundsToNearestDacUnit) {
  const struct {
    unsigned in, out;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {6, 1}, {7, 2}, {127, 31}, {128, 32},
               {252, 62}, {253, 63}, {254, 63}, {255, 63}, {0x100 + 3, 1}};
  for (const auto& c : cases) EXPECT_EQ(Conv8bitTo6bit(c.in), c.out) << "value " << c.in;
  for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(Conv8bitTo6bit(v), (v * 63 + 127) / 255) << v;
}

TEST(Conv8bitTo6bitPal, ConvertsExactlyOneBlock) {
  std::vector<std::uint8_t> block(769, 255);
  Conv8bitTo6bitPal(block.data());
  for (int i = 0; i < 768; ++i) ASSERT_EQ(block[i], 63) << i;
  EXPECT_EQ(block[768], 255);
}

TEST_F(VgaTest, PutPixelWritesOnlyInsideTheScreen) {
  SetVideoMode(0x13);
  std::uint8_t* vram = pc::phys(0xA0000);
  const std::vector<std::uint8_t> before(vram, vram + 0x10000);
  const struct {
    int x, y;
  } outside[] = {{320, 0}, {0, 200}, {-1, 5}, {5, -1}, {-2147483647 - 1, 0}, {0, 2147483647}};
  for (const auto& p : outside) PutPixel(p.x, p.y, 9);
  EXPECT_EQ(std::vector<std::uint8_t>(vram, vram + 0x10000), before);

  PutPixel(319, 199, 0x1207);  // only the low byte counts
  PutPixel(0, 0, 5);
  PutPixel(17, 3, 6);
  EXPECT_EQ(vram[199 * 320 + 319], 0x07);
  EXPECT_EQ(vram[0], 5);
  EXPECT_EQ(vram[3 * 320 + 17], 6);
  EXPECT_EQ(vram[64000], before[64000]);
}

TEST_F(VgaTest, VideoModeRoundTripsThroughTheBios) {
  EXPECT_EQ(GetVideoMode(), 3u);
  SetVideoMode(0x13);
  EXPECT_EQ(GetVideoMode(), 0x13u);
  SetVideoMode(0x103);  // low byte only
  EXPECT_EQ(GetVideoMode(), 3u);
}

TEST_F(VgaTest, SetPaletteLoadsEveryDacEntryInOrder) {
  std::uint8_t block[768];
  for (int i = 0; i < 768; ++i) block[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
  SetPalette(block);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t r = 99, g = 99, b = 99;
    GetRGBColor(static_cast<unsigned>(i), &r, &g, &b);
    ASSERT_EQ(r, block[3 * i]) << "entry " << i;
    ASSERT_EQ(g, block[3 * i + 1]) << "entry " << i;
    ASSERT_EQ(b, block[3 * i + 2]) << "entry " << i;
  }
  // Both halves go out in the first retrace: the second wait finds it still running.
  EXPECT_EQ(machine_.NowUs(), RetraceStart(0));
}

// The DAC each scanned-out frame showed.
struct DacFrames : machine::FrameSink {
  std::vector<std::vector<std::uint8_t>> dacs;
  void OnScanOut(const machine::ScanOut& frame) override {
    dacs.resize(frame.frame + 1);
    dacs[frame.frame].assign(frame.dac.begin(), frame.dac.end());
  }
};

TEST_F(VgaTest, SetPaletteWritesNothingBeforeTheRetraceBegins) {
  DacFrames frames;
  machine_.AddFrameSink(&frames);
  std::uint8_t block[768];
  for (int i = 0; i < 768; ++i) block[i] = static_cast<std::uint8_t>(1 + i % 63);
  SetPalette(block);  // from the middle of a frame
  VgaWaitNoVR();
  VgaWaitVR();
  machine_.RemoveFrameSink(&frames);
  ASSERT_EQ(frames.dacs.size(), 2u);
  // The retrace the palette waited for scanned out the old DAC (the beam saw none of the new
  // one drawn half-way); the next shows it whole.
  EXPECT_EQ(frames.dacs[0], std::vector<std::uint8_t>(768, 0));
  EXPECT_EQ(frames.dacs[1], std::vector<std::uint8_t>(block, block + 768));
}

// Every port access, in order, as an analyser on the bus sees it.
struct BusLog : machine::BusProbe {
  struct Access {
    bool in;
    std::uint16_t port;
    std::uint8_t value;
  };
  std::vector<Access> accesses;
  void OnIn(std::uint16_t port, std::uint8_t value) override { accesses.push_back({true, port, value}); }
  void OnOut(std::uint16_t port, std::uint8_t value) override { accesses.push_back({false, port, value}); }
};

TEST_F(VgaTest, SetPaletteBeginsEachHalfOnlyAfterReadingTheRetraceBit) {
  // Port accesses take no machine time here, so both halves go out in one retrace and only
  // the order on the bus shows that the second half looked for a retrace of its own.
  BusLog log;
  machine_.bus().SetProbe(&log);
  std::uint8_t block[768] = {};
  SetPalette(block);
  machine_.bus().SetProbe(nullptr);

  int data_writes = 0;
  bool retrace_seen = false;  // since the last burst began
  for (const BusLog::Access& a : log.accesses) {
    if (a.in && a.port == 0x3DA) retrace_seen = (a.value & 0x08) != 0;
    if (a.in || a.port != 0x3C9) continue;
    if (data_writes == 0 || data_writes == 384) {
      EXPECT_TRUE(retrace_seen) << "the burst starting at byte " << data_writes << " began without a retrace read";
      retrace_seen = false;
    }
    ++data_writes;
  }
  EXPECT_EQ(data_writes, 768);
}

TEST_F(VgaTest, SetRGBColorHandsValuesToTheDacUnconverted) {
  SetRGBColor(200, 1, 62, 63);
  SetRGBColor(201, 64 + 5, 255, 0x100 + 9);  // the DAC keeps 6 bits; nothing clamps to 63
  std::uint8_t r, g, b;
  GetRGBColor(200, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 62, 63}));
  GetRGBColor(201, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{5, 63, 9}));
}

TEST_F(VgaTest, RetraceWaitsReturnInStepWithTheDisplay) {
  VgaWaitNoVR();  // outside a retrace: at once
  EXPECT_EQ(machine_.NowUs(), 0u);
  VgaWaitVR();
  EXPECT_EQ(machine_.NowUs(), RetraceStart(0));
  // Inside a retrace: at once. (Something else comes between the two waits, as in any
  // program: two polls back to back at one machine time read as one continued poll.)
  std::uint8_t r, g, b;
  GetRGBColor(0, &r, &g, &b);
  VgaWaitVR();
  EXPECT_EQ(machine_.NowUs(), RetraceStart(0));
  VgaWaitNoVR();
  EXPECT_EQ(machine_.NowUs(), RetraceEnd(0));
  // The main loop's pair: each ends as the next retrace ends.
  for (std::uint64_t n = 1; n <= 701; ++n) {
    VgaWaitVR();
    VgaWaitNoVR();
    ASSERT_EQ(machine_.NowUs(), RetraceEnd(n)) << "frame " << n;
  }
  // 359200 dots a frame at 25.175 MHz: 70.086 frames a second.
  EXPECT_NEAR(static_cast<double>(machine_.NowUs() - RetraceEnd(0)), 701 * 359200 / 25.175, 1.0);
}

}  // namespace
