// The window bench's reading of a --timings file: skips, frames not drawn again, and the
// present intervals counted per display refresh.
#include "bench/window/pacing.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bench::pacing {
namespace {

// Two lives: frame 12 skipped, 14 taken and not drawn again, 16 and 17 skipped after a missed
// refresh (82 - 50 = 32 ms at a 16 ms period), then a new game from frame 0; a line cut off.
constexpr const char* kRun =
    "scanout 500 142680 10\n"
    "take 1000 10\npresent 2000 10\n"
    "take 17000 11\npresent 18000 11\n"
    "take 33000 13\npresent 34000 13\n"
    "take 40000 14\n"
    "take 49000 15\npresent 50000 15\n"
    "key 60000 80 1\n"
    "take 65000 18\npresent 82000 18\n"
    "take 90000 0\npresent 91000 0\n"
    "take 100000 1\npresent 107000 1\n"
    "take 1100";

TEST(Pacing, SkipsFramesNotDrawnAgainAndMissedRefreshes) {
  std::istringstream in(kRun);
  const Figures f = Analyse(ReadTimings(in), 16);
  EXPECT_EQ(f.spanned, 9u + 2u);
  EXPECT_EQ(f.taken, 8u);
  EXPECT_EQ(f.presented, 7u);
  EXPECT_EQ(f.same, 1u);
  EXPECT_EQ(f.skipped, 3u);
  EXPECT_EQ(f.longest_skip_run, 2u);
  EXPECT_EQ(f.shown_between_skips, (std::vector<double>{3}));
  // 34 to 50 spans the frame not drawn again; 91 to 107 is the new life's first interval.
  EXPECT_EQ(f.intervals_ms, (std::vector<double>{16, 16, 32, 16}));
  EXPECT_EQ(f.over_same, 1u);
  EXPECT_EQ(f.late, 1u);
  // Frame 10 alone has its scan-out in the file: handed over at 500, taken at 1000.
  EXPECT_EQ(f.scan_to_take_ms, (std::vector<double>{0.5}));
  EXPECT_EQ(f.scan_to_present_ms, (std::vector<double>{1.5}));
  EXPECT_EQ(f.take_to_present_ms, (std::vector<double>{1.0}));
  // Without a period the game's own median (16) stands in.
  std::istringstream again(kRun);
  EXPECT_EQ(Analyse(ReadTimings(again), 0).late, 1u);
}

TEST(Pacing, TheBarePresentersFileIsPresentsOnly) {
  std::istringstream in("present 1000 0\npresent 17000 1\npresent 33500 2\npresent 58500 3\n");
  const Figures f = Analyse(ReadTimings(in), 0);
  EXPECT_EQ(f.presented, 4u);
  EXPECT_EQ(f.intervals_ms, (std::vector<double>{16, 16.5, 25}));
  EXPECT_EQ(f.late, 1u);
  EXPECT_EQ(f.taken, 0u);
}

TEST(Pacing, EachFrameTakenIsALineOfItsOwn) {
  std::istringstream in(kRun);
  std::ostringstream out;
  WriteShown(ReadTimings(in), out);
  std::istringstream lines(out.str());
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[2], "13 34000 16000 1");
  EXPECT_EQ(all[3], "14 0 0 0");
  EXPECT_EQ(all[5], "18 82000 32000 2");
  EXPECT_EQ(all[6], "0 91000 0 0");
}

}  // namespace
}  // namespace bench::pacing
