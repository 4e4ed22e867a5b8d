/*
 * Feeds keyboard bytes one at a time from a ring buffer to port 0x60. Push queues a byte, which
 * enters the port and raises IRQ 1 once the port is free; a pulse on bit 7 of port 0x61 frees it
 * for the next.
 */
#include "machine/keyboard_controller.h"

#include <utility>

#include "machine/machine.h"
#include "machine/pic.h"

namespace machine {

KeyboardController::KeyboardController(Machine& m) : machine_(m) {}

bool KeyboardController::Push(std::uint8_t byte) {
  // The observer also sees bytes that a full buffer then turns away.
  if (observer_) observer_(machine_.NowUs(), byte);
  if (count_ == kBufferBytes) return false;
  buffer_[(head_ + count_) % kBufferBytes] = byte;
  ++count_;
  MoveNextIntoPort();
  return true;
}

std::size_t KeyboardController::buffered() const { return count_; }

void KeyboardController::SetPushObserver(std::function<void(std::uint64_t, std::uint8_t)> observer) {
  observer_ = std::move(observer);
}

void KeyboardController::MoveNextIntoPort() {
  if (port_full_ || count_ == 0) return;
  data_ = buffer_[head_];
  head_ = (head_ + 1) % kBufferBytes;
  --count_;
  port_full_ = true;
  machine_.pic().Raise(1);
}

// Reading leaves the port full; only the acknowledge pulse lets another byte in.
std::uint8_t KeyboardController::read_p60() { return data_; }

std::uint8_t KeyboardController::read_p61() { return p61_; }

void KeyboardController::write_p61(std::uint8_t value) {
  // The falling edge of bit 7 ends the acknowledge pulse: the port is free again.
  const bool acknowledge = (p61_ & 0x80) && !(value & 0x80);
  p61_ = value;
  if (acknowledge) {
    port_full_ = false;
    MoveNextIntoPort();
  }
}

}  // namespace machine
