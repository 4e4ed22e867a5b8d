// The keys for watching a run, as a front end hands them over: the window (and the page)
// take these from the player while a run is watched, in place of the game's keys.
//
// Who calls: the window thread (host/window/window_front_end.cpp) calls Press for a watching
// key (kLeave for Esc and the close button), Bar whenever it draws, and asks taken_over to know whether the game's keys go to the
// game again; ShowFromUs once per machine, at Start. The viewer (host/watch.h) implements it,
// and the page's (host/web/web_watch.h); both take what the keys do from the helpers below.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace host {

class WatchControls {
 public:
  enum class Key { kSlower, kFaster, kBack, kForward, kStart, kEnd, kTakeOver, kLeave };

  virtual ~WatchControls() = default;
  virtual void Press(Key key) = 0;
  // The bar's text and how far along the run the picture is, 0 to 1.
  virtual std::string Bar(double* progress) = 0;
  // The player has the game: the game's keys are the game's again.
  virtual bool taken_over() const = 0;
  // Frames before this machine time are not worth showing: the machine is catching up to
  // the moment asked for, in a few milliseconds.
  virtual std::uint64_t ShowFromUs() const = 0;
  // A skip is under way (the keys wait for it: a pause then would stop the catching up).
  virtual bool skipping() const = 0;
};

// The speeds, slowest first, as indices into kWatchRates: a watch starts at real speed, and a
// take-over goes on at it.
inline constexpr double kWatchRates[] = {0.25, 0.5, 1, 2, 4, 8, 16};
inline constexpr int kWatchRateCount = static_cast<int>(std::size(kWatchRates));
inline constexpr int kRealSpeed = 2;
static_assert(kWatchRates[kRealSpeed] == 1);
// Back and forward skip this far.
inline constexpr std::uint64_t kWatchSkipUs = 5'000'000;

// The speed the slower or faster key gives from speed `rate` (held at either end); any other
// key leaves it.
inline int StepRate(int rate, WatchControls::Key key) {
  using Key = WatchControls::Key;
  const int step = key == Key::kFaster ? 1 : key == Key::kSlower ? -1 : 0;
  return std::clamp(rate + step, 0, kWatchRateCount - 1);
}

// Where a skip key goes from the moment shown, in a run length_us long (never past its end);
// nothing for a key that is not a skip.
inline std::optional<std::uint64_t> SkipTarget(WatchControls::Key key, std::uint64_t at_us, std::uint64_t length_us) {
  using Key = WatchControls::Key;
  switch (key) {
    case Key::kBack:
      return at_us > kWatchSkipUs ? std::min(at_us - kWatchSkipUs, length_us) : 0;
    case Key::kForward:
      return std::min(at_us + kWatchSkipUs, length_us);
    case Key::kStart:
      return 0;
    case Key::kEnd:
      return length_us;
    default:
      return std::nullopt;
  }
}

// The frames worth showing after a skip to target_us: from a few before it, since at the very
// end of a run there is no frame after it.
inline std::uint64_t ShownFromUs(std::uint64_t target_us) {
  constexpr std::uint64_t kShowBeforeUs = 100'000;
  return target_us > kShowBeforeUs ? target_us - kShowBeforeUs : 0;
}

// The bar's speed: 1/4x, 1x, 16x.
inline std::string RateText(int rate) {
  const double r = kWatchRates[rate];
  if (r < 1) return "1/" + std::to_string(static_cast<int>(std::lround(1 / r))) + "x";
  return std::to_string(static_cast<int>(r)) + "x";
}

}  // namespace host
