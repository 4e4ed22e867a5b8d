#include "host/window/refresh_clock.h"

#include <algorithm>
#include <cmath>

namespace host::window {

namespace {
// A display's refresh lies between 24 Hz and 500 Hz; anything else is not a period.
constexpr double kLongestPeriodUs = 1e6 / 24;
constexpr double kShortestPeriodUs = 1e6 / 500;
}  // namespace

RefreshClock::RefreshClock(double period_us)
    : period_us_(period_us >= kShortestPeriodUs && period_us <= kLongestPeriodUs ? period_us : 1e6 / 60) {}

void RefreshClock::Presented(std::uint64_t now_us) {
  const std::uint64_t last = last_us_;
  last_us_ = now_us;
  if (!beat_us_ || now_us - last > kForgetUs || now_us < beat_us_) {
    beat_us_ = now_us;
    return;
  }
  const double since = static_cast<double>(now_us - beat_us_);
  const double refreshes = std::round(since / period_us_);
  const double off = since - refreshes * period_us_;
  if (refreshes >= 1 && std::abs(off) <= kOnBeatUs) {
    // On the beat: the period follows it (a display's own clock is never quite what it says).
    period_us_ = std::clamp(period_us_ + 0.3 * (since / refreshes - period_us_), kShortestPeriodUs, kLongestPeriodUs);
    beat_us_ = now_us;
    margin_us_ = std::max(kLeastMarginUs, margin_us_ - 20);
  } else if (refreshes < 1 && since >= std::max(kShortestPeriodUs, 0.3 * period_us_) && last == beat_us_) {
    // Sooner than the period said, right after a present on the beat: a faster display than
    // SDL reported.
    period_us_ = since;
    beat_us_ = now_us;
  } else {
    // Off the beat: late, or the display's beat itself moved (Xvfb's refresh is a timer
    // that slips when the server is busy). Two off it alike are the new beat.
    if (moved_us_) {
      const double apart = static_cast<double>(now_us - moved_us_);
      if (std::abs(apart - std::round(apart / period_us_) * period_us_) <= kOnBeatUs) {
        beat_us_ = now_us;
        moved_us_ = 0;
        return;
      }
    }
    if (off > kOnBeatUs) margin_us_ = std::min(kMostMarginUs, margin_us_ + 1000);
    moved_us_ = now_us;
    return;
  }
  moved_us_ = 0;
}

std::uint64_t RefreshClock::LatchUs(std::uint64_t now_us) const {
  // Only while the window presents frame after frame: a window that stood idle for a refresh
  // is free, and its present at once goes to the next refresh whatever the beat says.
  if (!beat_us_ || now_us < beat_us_ || static_cast<double>(now_us - last_us_) > 1.5 * period_us_ ||
      margin_us_ > kGiveUpMarginUs)
    return now_us;
  const double since = static_cast<double>(now_us - beat_us_);
  const double next = static_cast<double>(beat_us_) + std::floor(since / period_us_ + 1) * period_us_;
  const double latch = next - margin_us_;
  return latch > static_cast<double>(now_us) ? static_cast<std::uint64_t>(latch) : now_us;
}

}  // namespace host::window
