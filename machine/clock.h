// Machine time: microseconds since power-on, advanced only by the machine's waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace machine {

enum class ClockMode {
  kPaced,  // machine time follows the wall clock; idle waits sleep
  kFast,   // machine time jumps to the next event at once
};

// Where a paced clock reads the wall and how it waits for it. The host's (the default) is
// the monotonic clock and an eventfd; a front end that must hand control back to its own
// event loop between slices of machine time (a browser page) supplies its own.
//
// Who calls: the Clock, on the machine's thread, except Wake (any thread).
class Pacer {
 public:
  static constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

  virtual ~Pacer() = default;
  // Monotonic microseconds since the pacer was made.
  virtual std::uint64_t NowUs() const = 0;
  // Waits until NowUs() reaches until_us (kForever: no limit) and returns true; returns false
  // as soon as Wake was called, or a signal arrived, since the last return.
  virtual bool WaitUntil(std::uint64_t until_us) = 0;
  // Any thread; the host's is async-signal-safe (one write to an eventfd).
  virtual void Wake() = 0;
  // Called whenever the clock lets the machine run on without waiting: at every step when
  // fast, and when paced whenever the wall has already got there. A pacer that shares its
  // thread with an event loop (a browser page) hands the thread back here now and then, so
  // that a long fast run, or a machine that cannot keep up, never freezes its page. The
  // host's does nothing.
  virtual void RunOn() {}
};

// The host's pacer: steady_clock and ppoll on an eventfd.
std::unique_ptr<Pacer> MakeHostPacer();

// The machine's one clock. Machine (machine.cpp) owns it and is its only caller, except for
// Wake, Pause, Resume and paused, which any thread may call (the window's event thread
// pauses; a signal handler wakes).
//
// Pause freezes the wall as the machine sees it: WallUs stands still from Pause to Resume,
// and after Resume it counts on from where it stopped, so a paced machine carries on as if
// the pause had never been.
class Clock {
 public:
  // How far ahead of the wall clock a paced machine may run an event instead of sleeping
  // (further only for a watcher, while nothing else looks: Watcher::RunAheadUs).
  static constexpr std::uint64_t kRunAheadUs = 200;

  // pacer: null for the host's. Only a paced clock uses it.
  explicit Clock(ClockMode mode, std::shared_ptr<Pacer> pacer = nullptr);
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  ClockMode mode() const { return mode_; }
  std::uint64_t now_us() const { return now_us_; }
  // Machine time never runs backwards; a time in the past is ignored.
  void AdvanceTo(std::uint64_t t_us) {
    if (t_us > now_us_) now_us_ = t_us;
  }

  // Paced: when the wall clock has not yet got within kRunAheadUs of wake_us, blocks without
  // spinning until it does and returns true; returns false early when Wake was called, a
  // signal arrived or the clock is paused, so the caller can look at the world again.
  // Fast: returns true at once. Either way, while paused, first blocks until Resume or Wake.
  bool SleepUntil(std::uint64_t wake_us);
  // Thread-safe and async-signal-safe.
  void Wake();
  // Wall-clock microseconds since power-on, paused time left out: how far a paced machine
  // should have got.
  std::uint64_t WallUs() const;

  // Any thread. Pausing twice, or resuming a running clock, does nothing.
  void Pause();
  void Resume();
  bool paused() const { return paused_.load(); }
  // Microseconds of wall time spent paused so far.
  std::uint64_t paused_total_us() const { return paused_total_us_.load(); }

 private:
  // Blocks while paused; returns at Resume or at any Wake.
  void WaitWhilePaused();

  ClockMode mode_;
  std::uint64_t now_us_ = 0;
  std::shared_ptr<Pacer> pacer_;
  std::mutex pause_mutex_;  // orders Pause and Resume against each other
  std::atomic<bool> paused_{false};
  std::atomic<std::uint64_t> paused_total_us_{0};
  std::atomic<std::uint64_t> pause_began_us_{0};  // the pacer's time at Pause
};

}  // namespace machine
