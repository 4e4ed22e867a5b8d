// Machine time: microseconds since power-on, advanced only by the machine's waits.
#pragma once

#include <chrono>
#include <cstdint>

namespace machine {

enum class ClockMode {
  kPaced,  // machine time follows the wall clock; idle waits sleep
  kFast,   // machine time jumps to the next event at once
};

// The machine's one clock. Machine (machine.cpp) owns it and is its only caller: it moves the
// time on to each event of the timeline and, when paced, sleeps until the wall clock gets
// there first. Wake may be called from any thread and from a signal handler.
class Clock {
 public:
  // How far ahead of the wall clock a paced machine may run an event instead of sleeping.
  static constexpr std::uint64_t kRunAheadUs = 200;

  explicit Clock(ClockMode mode);
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  ClockMode mode() const { return mode_; }
  std::uint64_t now_us() const { return now_us_; }
  // Machine time never runs backwards; a time in the past is ignored.
  void AdvanceTo(std::uint64_t t_us) {
    if (t_us > now_us_) now_us_ = t_us;
  }

  // Paced: when the wall clock has not yet reached an event due at due_us (less
  // kRunAheadUs), blocks without spinning until wake_us (>= due_us: a late wake-up that
  // gathers several timer ticks) and returns true; returns false early when Wake was called
  // or a signal arrived, so the caller can look at the world again. Fast: returns true.
  bool SleepUntil(std::uint64_t due_us, std::uint64_t wake_us);
  // Thread-safe and async-signal-safe (one write to an eventfd).
  void Wake();
  // Wall-clock microseconds since power-on: how far a paced machine should have got.
  std::uint64_t WallUs() const;

 private:
  ClockMode mode_;
  std::uint64_t now_us_ = 0;
  std::chrono::steady_clock::time_point epoch_;
  int wake_fd_ = -1;
};

}  // namespace machine
