// The keyboard controller (8042) with the keyboard's own buffer behind it.
//
// Data port 0x60 holds one byte. While it holds a byte that has not been acknowledged, IRQ 1
// is raised for it; the bit-7 pulse on system control port 0x61 acknowledges it and lets the
// next byte in. Bytes the keyboard sends while the port is full wait in a bounded buffer, as
// in a real keyboard: a flood loses bytes, never memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace machine {

class Machine;

class KeyboardController {
 public:
  static constexpr std::size_t kBufferBytes = 16;

  explicit KeyboardController(Machine& m);

  // A byte from the keyboard (the host's script or window). Dropped when the buffer is full;
  // returns whether it was taken.
  bool Push(std::uint8_t byte);
  std::size_t buffered() const;
  // Sees every byte pushed, with the machine time it arrived (the recorder of a run).
  void SetPushObserver(std::function<void(std::uint64_t time_us, std::uint8_t byte)> observer);

  // Port handlers.
  std::uint8_t read_p60();
  std::uint8_t read_p61();
  void write_p61(std::uint8_t value);
};

}  // namespace machine
