// The keyboard controller (8042) with the keyboard's own buffer behind it.
//
// Data port 0x60 holds one byte. While it holds a byte that has not been acknowledged, IRQ 1
// is raised for it; the bit-7 pulse on system control port 0x61 acknowledges it and lets the
// next byte in. Bytes the keyboard sends while the port is full wait in a bounded buffer, as
// in a real keyboard: a flood loses bytes, never memory.
//
// Who calls: the host's event sources (Push, inside a wait, on the main thread); the port bus
// (the program's keyboard handler reading 0x60 and pulsing 0x61).
#pragma once

#include <array>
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
  // Whether port 0x60 holds a byte not yet acknowledged.
  bool port_full() const { return port_full_; }
  // Sees every byte pushed, with the machine time it arrived (the recorder of a run).
  void SetPushObserver(std::function<void(std::uint64_t time_us, std::uint8_t byte)> observer);

  // Port handlers.
  std::uint8_t read_p60();
  std::uint8_t read_p61();
  void write_p61(std::uint8_t value);

 private:
  void MoveNextIntoPort();

  Machine& machine_;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint8_t data_ = 0;
  bool port_full_ = false;
  std::uint8_t p61_ = 0;  // bit 7 clear at power-on: the keyboard is not held in acknowledge
  std::function<void(std::uint64_t, std::uint8_t)> observer_;
};

}  // namespace machine
