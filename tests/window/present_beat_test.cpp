// The window's own refresh beat, for displays whose presents do not wait for the refresh.
#include "host/window/present_beat.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::window {
namespace {

// One refresh at 60 Hz in whole microseconds, 1000000 / 60 rounded up from 16666.67; the expected
// moments below are built from it.
constexpr std::uint64_t kP = 16667;  // 60 Hz

TEST(PresentBeat, PresentsFallOnTheDisplaysGridWhateverMomentTheyComeAt) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> presents;  // moments presents began
    std::uint64_t next;                   // the earliest the next one may go
  };
  const Case cases[] = {
      {"one present: the next a period on", {1000}, 1000 + kP},
      {"on the beat, frame after frame", {1000, 1000 + kP, 1000 + 2 * kP}, 1000 + 3 * kP},
      {"a late present keeps the grid", {1000, 1000 + kP + 6000}, 1000 + 2 * kP},
      {"three refreshes missed", {1000, 1000 + 3 * kP + kP / 2}, 1000 + 4 * kP},
      {"a redraw between beats does not move it", {1000, 1000 + kP / 3}, 1000 + kP},
      {"after a second and more the grid starts again", {1000, 1000 + 1000001}, 1000 + 1000001 + kP},
  };
  // Each case gets its own PresentBeat, so no grid carries over. In the late case the presents
  // come at 1000 and 23667, yet the next is due at 34334, two periods after the first, not one
  // period after the late one.
  for (const Case& c : cases) {
    PresentBeat beat(kP);
    for (std::uint64_t t : c.presents) beat.Presented(t);
    const std::uint64_t last = c.presents.back();
    // WaitUs returns a delay from the moment it is given, so adding that moment turns it into a
    // point in time: 23667 + 10667 = 34334 in the late case.
    EXPECT_EQ(last + beat.WaitUs(last), c.next) << c.what;
    EXPECT_EQ(beat.WaitUs(c.next), 0u) << c.what;
    // One microsecond short of the beat must still wait exactly one, which pins the edge from both
    // sides.
    EXPECT_EQ(beat.WaitUs(c.next - 1), 1u) << c.what;
  }
}

TEST(PresentBeat, TheFirstPresentGoesAtOnceAndTheRefreshRateGivesThePeriod) {
  PresentBeat beat(kP);
  EXPECT_EQ(beat.WaitUs(0), 0u);
  EXPECT_EQ(beat.WaitUs(123456789), 0u);
  EXPECT_EQ(PeriodForRefreshUs(60), kP);
  EXPECT_EQ(PeriodForRefreshUs(0), kP);  // unknown: 60 Hz
  EXPECT_EQ(PeriodForRefreshUs(75), 13333u);
  EXPECT_EQ(PeriodForRefreshUs(144), 6944u);
}

}  // namespace
}  // namespace host::window
