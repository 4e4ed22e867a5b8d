// The hand-over of scanned-out frames from the machine (main thread) to the window thread:
// four frame buffers, so that the main thread copies into one while the window shows
// another, the newest waits in the third and the one before it, when the window has not
// taken it either, in the fourth; each side only swaps pointers under the lock.
//
// The window takes the newest frame, as late as it can, for the least latency. On a display
// slower than the machine's 70 Hz one frame in a few is never shown, and the window that
// misses a refresh (a busy host) would pass over two in a row, a jerk a player sees: so when
// the newest is the third after the one last taken, the window is given the second, and the
// newest stays waiting for the next refresh. One frame is left out instead of two.
//
// OnScanOut runs on the main thread at every retrace and calls `on_new_frame` (the window's
// wake-up) when a frame becomes waiting where none was. Take runs on the window thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "machine/clock.h"
#include "machine/machine.h"
#include "machine/scanout.h"

namespace host::window {

class FrameSlot : public machine::FrameSink {
 public:
  FrameSlot(machine::ClockMode clock, std::function<void()> on_new_frame);

  // The window shows a frame as the PC's monitor begins to draw it.
  bool AtDisplayStart() const override { return true; }
  void OnScanOut(const machine::ScanOut& frame) override;
  // Frames before show_from_us are not copied (a replay catching up to a moment asked for).
  bool WantsFrame(std::uint64_t, std::uint64_t time_us) override { return time_us >= show_from_us_; }
  // Main thread, before the machine runs.
  void ShowFrom(std::uint64_t time_us) { show_from_us_ = time_us; }

  // The newest frame not yet taken (or the one before it, as above), or nullptr. It stays
  // valid, and unchanged, until the next Take that returns non-null.
  const machine::ScanOut* Take();
  // A frame waits still, after a Take that gave the one before it: the window takes it at
  // once, with no wake-up of its own.
  bool waiting();
  // The frame the last successful Take returned (black text mode before any).
  const machine::ScanOut& shown() const { return *shown_; }

 private:
  const machine::ClockMode clock_;
  const std::function<void()> on_new_frame_;
  std::uint64_t show_from_us_ = 0;
  std::unique_ptr<machine::ScanOut> filling_;  // main thread's
  std::unique_ptr<machine::ScanOut> shown_;    // window thread's
  std::mutex mutex_;
  std::unique_ptr<machine::ScanOut> waiting_;   // under mutex_
  std::unique_ptr<machine::ScanOut> previous_;  // under mutex_: the frame before waiting_
  bool fresh_ = false;           // under mutex_: waiting_ is newer than shown_
  bool previous_fresh_ = false;  // under mutex_: previous_ is too
  bool taken_any_ = false;       // under mutex_: shown_ is a frame the window took
};

}  // namespace host::window
