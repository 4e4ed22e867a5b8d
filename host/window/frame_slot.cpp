#include "host/window/frame_slot.h"

#include <utility>

#include "host/timings.h"

namespace host::window {

FrameSlot::FrameSlot(machine::ClockMode clock, std::function<void()> on_new_frame)
    : clock_(clock),
      on_new_frame_(std::move(on_new_frame)),
      filling_(std::make_unique<machine::ScanOut>()),
      shown_(std::make_unique<machine::ScanOut>()),
      waiting_(std::make_unique<machine::ScanOut>()) {}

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
  std::swap(shown_, waiting_);
  fresh_ = false;
  return shown_.get();
}

}  // namespace host::window
