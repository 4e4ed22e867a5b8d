// The window's own refresh beat, for a display that gives no vsync of its own (a software
// renderer, Xvfb, some remote and virtual desktops): SDL would then wait out each refresh
// inside the present, after the picture has gone to the screen, and the window thread could
// take no key and no new frame until it returned. The window asks SDL for no vsync there and
// keeps the same beat itself, waiting before a present instead, with its events still coming.
//
// The beat: presents fall on a grid of the display's period. A present may go once the slot
// after the last one's has begun; one that comes late stays on the grid; after more than a
// second without one the grid starts again from the next.
//
// Who calls: the window thread (window_front_end.cpp). Pure arithmetic on the host's
// monotonic clock in microseconds; tested in tests/window/present_beat_test.cpp.
#pragma once

#include <cstdint>

namespace host::window {

class PresentBeat {
 public:
  explicit PresentBeat(std::uint64_t period_us) : period_us_(period_us) {}

  std::uint64_t period_us() const { return period_us_; }
  // How long from now_us until the next present may go; 0: at once.
  std::uint64_t WaitUs(std::uint64_t now_us) const;
  // A present began at now_us.
  void Presented(std::uint64_t now_us);

 private:
  static constexpr std::uint64_t kRestartUs = 1000000;
  std::uint64_t period_us_;
  bool any_ = false;
  std::uint64_t slot_us_ = 0;  // the grid's moment of the last present
};

// The display's period for a refresh rate in Hz, as SDL reports it (0 when unknown: 60 Hz).
std::uint64_t PeriodForRefreshUs(int refresh_hz);

}  // namespace host::window
