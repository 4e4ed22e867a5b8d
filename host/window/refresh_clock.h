// When the window takes the frame for the display's next refresh. A present with vsync
// returns at the refresh that shows it; the machine's frames come at 70 Hz, faster than most
// displays, so a frame that came while the window waited on one present would only go to the
// refresh after it, a whole refresh late. The window instead follows the refreshes by the
// moments its presents return, and takes the newest frame just before the next one is due (a
// margin ahead, to draw and hand it over in), so that each refresh shows the newest frame it
// can. A present that returns off the beat (late: the host was busy) leaves the beat as it
// was and widens the margin; two off it alike are the beat moved; presents on it narrow the
// margin again, down to its least. A host so busy that the margin has grown past 8 ms gets
// its frames taken at once, as without the clock, until the presents are on the beat again.
//
// Who calls: the window thread, around each vsync present; with vsync off, before the beat
// is known, or more than a refresh and a half after the last present (the window stood idle,
// so a present now goes to the next refresh anyway), LatchUs says take at once.
#pragma once

#include <cstdint>

namespace host::window {

class RefreshClock {
 public:
  // period_us: the display's refresh period as SDL reports it (0: not known); the presents'
  // own beat corrects it.
  explicit RefreshClock(double period_us);

  // A present returned at now_us.
  void Presented(std::uint64_t now_us);
  // When to take the frame for the next refresh after now_us: that refresh less the margin,
  // or now_us itself (take at once) when the beat is not known or that moment has passed.
  std::uint64_t LatchUs(std::uint64_t now_us) const;

  double period_us() const { return period_us_; }
  double margin_us() const { return margin_us_; }

  // A present within this of the beat is on it.
  static constexpr double kOnBeatUs = 1500;
  // The least margin: drawing a frame and presenting it takes about 2 ms on llvmpipe at
  // 1280x960, 5 ms on a busy host, and the window's wake-up at the moment may come late; a
  // present that comes late widens it by a millisecond, and each on the beat narrows it by
  // 0.02 ms.
  static constexpr double kLeastMarginUs = 6000;
  // Past this margin (presents late again and again: a busy host) the frames are taken at
  // once, as with no clock, until presents on the beat have narrowed it again: a late take
  // that misses its refresh costs more than the refresh it could win.
  static constexpr double kGiveUpMarginUs = 8000;
  static constexpr double kMostMarginUs = 12000;
  // The beat is forgotten after this long without a present.
  static constexpr std::uint64_t kForgetUs = 250000;

 private:
  double period_us_;
  double margin_us_ = kLeastMarginUs;
  std::uint64_t beat_us_ = 0;  // the last present on the beat; 0: none
  std::uint64_t last_us_ = 0;  // the last present
  std::uint64_t moved_us_ = 0;  // the last present off the beat, while the next is not yet
};

}  // namespace host::window
