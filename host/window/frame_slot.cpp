#include "host/window/frame_slot.h"

#include <utility>

#include "host/timings.h"

namespace host::window {

FrameSlot::FrameSlot(machine::ClockMode clock, std::function<void()> on_new_frame)
    : clock_(clock),
      on_new_frame_(std::move(on_new_frame)),
      filling_(std::make_unique<machine::ScanOut>()),
      shown_(std::make_unique<machine::ScanOut>()),
      waiting_(std::make_unique<machine::ScanOut>()),
      previous_(std::make_unique<machine::ScanOut>()) {}

void FrameSlot::OnScanOut(const machine::ScanOut& frame) {
  if (frame.time_us < show_from_us_) return;
  if (clock_ == machine::ClockMode::kFast) {
    // Fast mode scans out thousands of frames a second; copying those the window has had
    // no chance to show would only slow the run. It still sees the game move.
    std::lock_guard lock(mutex_);
    if (fresh_) return;
  }
  *filling_ = frame;
  bool was_fresh;
  {
    std::lock_guard lock(mutex_);
    // A frame the window has not taken yet stays, as the one before the newest.
    if (fresh_) std::swap(previous_, waiting_);
    previous_fresh_ = fresh_;
    std::swap(filling_, waiting_);
    was_fresh = fresh_;
    fresh_ = true;
  }
  timings::Note("scanout", frame.time_us, frame.frame);
  if (!was_fresh && on_new_frame_) on_new_frame_();
}

const machine::ScanOut* FrameSlot::Take() {
  std::lock_guard lock(mutex_);
  if (!fresh_) return nullptr;
  // Taking the newest would pass over exactly two frames: show the one between them first.
  // (A new life counts its frames from 0 again, and a longer gap has to be caught up.)
  const std::uint64_t last = shown_->frame;
  if (taken_any_ && previous_fresh_ && waiting_->frame == last + 3 && previous_->frame == last + 2) {
    std::swap(shown_, previous_);
    previous_fresh_ = false;
    return shown_.get();
  }
  std::swap(shown_, waiting_);
  fresh_ = false;
  previous_fresh_ = false;
  taken_any_ = true;
  return shown_.get();
}

bool FrameSlot::waiting() {
  std::lock_guard lock(mutex_);
  return fresh_;
}

}  // namespace host::window
