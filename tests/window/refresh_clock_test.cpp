// The window's following of the display's refreshes: when it takes the frame for the next.
#include "host/window/refresh_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::window {
namespace {

constexpr std::uint64_t kT = 10000000;  // a moment well after the host's clock began

// Presents at these moments (after kT), then: when the frame is taken, asked at `ask`.
TEST(RefreshClock, TakesTheFrameAMarginBeforeTheNextRefreshOnTheBeat) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> presents;
    std::uint64_t ask;
    std::uint64_t latch;  // after kT
    double within_us;     // the period is learnt over a few presents
  };
  // A 16 ms display that SDL calls 60 Hz: its beat is learnt from the presents.
  constexpr std::uint64_t m = static_cast<std::uint64_t>(RefreshClock::kLeastMarginUs);
  const Case cases[] = {
      {"no present yet: at once", {}, 5000, 5000, 1},
      {"one present: the next refresh less the margin, at SDL's period", {0}, 1000, 16667 - m, 1},
      {"on the beat, the period follows the presents", {0, 16000, 32000, 48000, 64000}, 65000, 80000 - m, 500},
      {"within the margin of the refresh: at once", {0, 16000}, 32000 - m + 1000, 32000 - m + 1000, 0},
      {"a late present leaves the beat and widens the margin", {0, 16000, 32000, 54000}, 55000, 64000 - m - 1000, 1000},
      {"two off the beat alike: the beat moved", {0, 16000, 32000, 54000, 70000}, 71000, 86000 - m - 1000, 500},
      {"long after the last present: at once", {0, 16000}, 16000 + 300000, 16000 + 300000, 0},
      {"idle for a refresh and a half: at once", {0, 16000}, 16000 + 25000, 16000 + 25000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefreshClock clock(1e6 / 60);
    for (std::uint64_t p : c.presents) clock.Presented(kT + p);
    const double latch = static_cast<double>(clock.LatchUs(kT + c.ask)) - kT;
    EXPECT_NEAR(latch, static_cast<double>(c.latch), c.within_us);
  }
}

TEST(RefreshClock, LearnsAFasterDisplayThanReportedAndRecoversTheLeastMargin) {
  RefreshClock fast(1e6 / 60);
  for (std::uint64_t p = 0; p <= 7000 * 5; p += 7000) fast.Presented(kT + p);
  EXPECT_NEAR(fast.period_us(), 7000, 50);
  RefreshClock busy(1e6 / 62.5);
  busy.Presented(kT);
  busy.Presented(kT + 16000 + 6000);  // late
  EXPECT_EQ(busy.margin_us(), RefreshClock::kLeastMarginUs + 1000);
  for (int i = 2; i < 80; ++i) busy.Presented(kT + 16000 * static_cast<std::uint64_t>(i));
  EXPECT_EQ(busy.margin_us(), RefreshClock::kLeastMarginUs);
  // Late again and again: the frames are taken at once until the presents keep the beat.
  RefreshClock swamped(1e6 / 62.5);
  swamped.Presented(kT);
  std::uint64_t t = kT;
  for (std::uint64_t late : {16000 + 3000, 32000 + 6000, 48000 + 3000}) swamped.Presented(t = kT + late);
  EXPECT_GT(swamped.margin_us(), RefreshClock::kGiveUpMarginUs);
  EXPECT_EQ(swamped.LatchUs(t + 1000), t + 1000);
}

}  // namespace
}  // namespace host::window
