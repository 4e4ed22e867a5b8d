/*
 * Paces presents on a grid of whole periods: WaitUs measures from the slot Presented last stored.
 */
#include "host/window/present_beat.h"

namespace host::window {

std::uint64_t PresentBeat::WaitUs(std::uint64_t now_us) const {
  if (!any_ || period_us_ == 0) return 0;
  const std::uint64_t next = slot_us_ + period_us_;
  return now_us >= next ? 0 : next - now_us;
}

void PresentBeat::Presented(std::uint64_t now_us) {
  if (period_us_ == 0) return;
  if (!any_ || now_us < slot_us_ || now_us - slot_us_ > kRestartUs) {
    any_ = true;
    slot_us_ = now_us;
    return;
  }
  // Whole periods only, so lateness does not add up: period 16667, slot 0, present at 40000 gives
  // slot 33334, next due 50001.
  slot_us_ += (now_us - slot_us_) / period_us_ * period_us_;
}

std::uint64_t PeriodForRefreshUs(int refresh_hz) {
  if (refresh_hz <= 0) refresh_hz = 60;
  return (1000000u + static_cast<std::uint64_t>(refresh_hz) / 2) / static_cast<std::uint64_t>(refresh_hz);
}

}  // namespace host::window
