#include "host/window/live_keys.h"

#include <algorithm>
#include <cstdio>

#include "host/timings.h"
#include "host/window/scancodes.h"
#include "machine/keyboard_controller.h"

namespace host::window {

LiveKeys::LiveKeys(std::uint32_t typematic_delay_ms, std::uint32_t typematic_rate_hz)
    : delay_us_(std::uint64_t{typematic_delay_ms} * 1000), rate_hz_(typematic_rate_hz) {
  // Room for every press allowed plus a release of every key: the queue never grows while
  // the game runs, so the window thread never allocates under the lock.
  pending_.reserve(kMaxPendingPresses + SDL_NUM_SCANCODES);
  taking_.reserve(kMaxPendingPresses + SDL_NUM_SCANCODES);
}

void LiveKeys::Press(SDL_Scancode key) {
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return;
  std::lock_guard lock(mutex_);
  if (held_[key] || pending_presses_ >= kMaxPendingPresses) return;
  held_[key] = true;
  pending_.push_back({key, true});
  ++pending_presses_;
  has_pending_.store(true, std::memory_order_release);
}

void LiveKeys::Release(SDL_Scancode key) {
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return;
  std::lock_guard lock(mutex_);
  if (!held_[key]) return;
  held_[key] = false;
  pending_.push_back({key, false});
  has_pending_.store(true, std::memory_order_release);
}

void LiveKeys::ReleaseAll() {
  std::lock_guard lock(mutex_);
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    if (!held_[k]) continue;
    held_[k] = false;
    pending_.push_back({static_cast<SDL_Scancode>(k), false});
    has_pending_.store(true, std::memory_order_release);
  }
}

void LiveKeys::Reset() {
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    pending_presses_ = 0;
    held_.reset();
    has_pending_.store(false, std::memory_order_relaxed);
    sent_.clear();
  }
  repeat_key_ = SDL_SCANCODE_UNKNOWN;
  repeats_ = 0;
  next_repeat_us_ = machine::kNever;
  pending_at_us_ = machine::kNever;
}

std::uint64_t LiveKeys::NextEventUs(const machine::Machine& m) {
  if (pending_at_us_ == machine::kNever && has_pending_.load(std::memory_order_acquire))
    pending_at_us_ = m.PresentUs();
  return std::min(next_repeat_us_, pending_at_us_);
}

void LiveKeys::RunEvents(machine::Machine& m, std::uint64_t now_us) {
  // A repeat due before the keys that arrive now goes out first, as the keyboard sent it.
  if (next_repeat_us_ <= now_us) {
    Send(m, repeat_key_, true);
    ++repeats_;
    ScheduleRepeat();
    // A wait that came late (the machine only ever runs due events, so this is a guard)
    // picks up the schedule from now instead of bursting the missed repeats.
    while (next_repeat_us_ <= now_us) {
      ++repeats_;
      ScheduleRepeat();
    }
  }
  if (pending_at_us_ > now_us) return;
  pending_at_us_ = machine::kNever;
  {
    std::lock_guard lock(mutex_);
    taking_.swap(pending_);
    pending_presses_ = 0;
    has_pending_.store(false, std::memory_order_relaxed);
  }
  for (const Action& a : taking_) {
    Send(m, a.key, a.down);
    if (a.down) {
      // Pause sends make and break at once, so a keyboard never repeats it.
      if (a.key != SDL_SCANCODE_PAUSE && rate_hz_ != 0) {
        repeat_key_ = a.key;
        repeat_from_us_ = now_us;
        repeats_ = 0;
        ScheduleRepeat();
      }
    } else if (a.key == repeat_key_) {
      repeat_key_ = SDL_SCANCODE_UNKNOWN;
      next_repeat_us_ = machine::kNever;
    }
  }
  taking_.clear();
}

void LiveKeys::Send(machine::Machine& m, SDL_Scancode key, bool down) {
  const KeyBytes bytes = down ? MakeBytes(key) : BreakBytes(key);
  std::lock_guard lock(mutex_);
  for (std::uint8_t b : bytes.view()) {
    sent_.push_back({m.NowUs(), b});
    m.keyboard().Push(b);
    timings::Note("byte", m.NowUs(), b);
  }
}

std::string ClipScript(std::int64_t boot_time_s, const std::vector<KeyByte>& keys, std::uint64_t end_us) {
  std::string text = "time " + std::to_string(boot_time_s) + "\n";
  char line[64];
  for (const KeyByte& k : keys) {
    if (k.time_us >= end_us) break;
    std::snprintf(line, sizeof line, "@%llu key %02x\n", static_cast<unsigned long long>(k.time_us), k.byte);
    text += line;
  }
  return text + "@" + std::to_string(end_us) + " close\n";
}

std::vector<KeyByte> LiveKeys::Sent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

void LiveKeys::ScheduleRepeat() {
  // Repeat n (from 0) at press + delay + n / rate, computed from the press each time so the
  // rate is exact over any length of hold, with no drift from rounding each period.
  next_repeat_us_ = repeat_from_us_ + delay_us_ + repeats_ * 1000000 / rate_hz_;
}

}  // namespace host::window
