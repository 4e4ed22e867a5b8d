/*
 * Writes screen frames out as PNG files and reads them back through a separate reader, so the
 * palette indices and the colours are both checked as they stand on disk. The fixture makes a
 * directory named after the process id before a test and deletes it afterwards, which keeps test
 * processes running at the same time apart.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "host/runs/snapshot.h"
#include "png_reader.h"

namespace {

namespace fs = std::filesystem;

struct Snapshot : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_snap_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Snapshot, HoldsTheIndicesAndTheDacAsColours) {
  auto frame = std::make_unique<machine::ScanOut>();
  frame->mode = 0x13;
  for (int i = 0; i < machine::kScreenBytes; ++i) frame->pixels[i] = static_cast<std::uint8_t>(i % 251);
  // Entry n gets the units 3n, 3n+1 and 3n+2 modulo 64: entry 10 holds 30, 31, 32 and entry 21
  // holds 63, 0, 1.
  for (int i = 0; i < 768; ++i) frame->dac[i] = static_cast<std::uint8_t>(i & 63);
  const std::string path = (dir / "a.png").string();
  ASSERT_TRUE(host::WriteSnapshotPng(path, *frame));
  auto png = ReadIndexedPng(path);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 200);
  ASSERT_EQ(png->palette.size(), 256u);
  EXPECT_TRUE(std::equal(png->pixels.begin(), png->pixels.end(), frame->pixels.begin()));
  // 6-bit DAC units shown as round(v * 255 / 63): 0 -> 0, 1 -> 4, 30 -> 121, 32 -> 130, 63 -> 255.
  EXPECT_EQ(png->palette[0].red, 0);
  EXPECT_EQ(png->palette[0].green, 4);
  EXPECT_EQ(png->palette[10].red, 121);
  EXPECT_EQ(png->palette[10].blue, 130);
  EXPECT_EQ(png->palette[21].red, 255);
}

TEST_F(Snapshot, TextModeFrameIsBlack) {
  auto frame = std::make_unique<machine::ScanOut>();
  frame->mode = 3;
  // Index 9 with every DAC unit at its maximum would come out white if the mode were ignored.
  frame->pixels.fill(9);
  frame->dac.fill(63);
  const std::string path = (dir / "t.png").string();
  ASSERT_TRUE(host::WriteSnapshotPng(path, *frame));
  auto png = ReadIndexedPng(path);
  ASSERT_TRUE(png);
  for (std::uint8_t p : png->pixels) ASSERT_EQ(p, 0);
  for (const png_color& c : png->palette) ASSERT_EQ(c.red | c.green | c.blue, 0);
}

TEST_F(Snapshot, UnwritablePlaceLeavesNoFile) {
  auto frame = std::make_unique<machine::ScanOut>();
  EXPECT_FALSE(host::WriteSnapshotPng((dir / "missing" / "x.png").string(), *frame));
  // The failed write must not create the missing parent directory either.
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
