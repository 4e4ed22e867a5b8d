// The processor as far as the game can tell: the interrupt flag, the protected-mode
// interrupt vector table, and hlt.
//
// Who calls: pc.cpp (cli, sti, hlt, the DOS vector services), the Machine when it delivers
// an interrupt. A handler runs on the caller's stack with the interrupt flag clear and the
// flag restored afterwards, as an interrupt gate and iret do; it may call pc.h freely.
#pragma once

#include <array>
#include <cstdint>

#include "machine/pc.h"

namespace machine {

class Machine;

class Cpu {
 public:
  explicit Cpu(Machine& m);

  bool interrupt_flag() const { return if_; }
  void Cli() { if_ = false; }
  // Sets the flag and at once delivers what is pending at the present time (no time passes,
  // and no event source is asked).
  void Sti();
  // Waits until an interrupt handler has run. Aborts with a message when nothing could ever
  // interrupt it (the flag clear; or, in fast mode, no timer, no key and no event source).
  void Hlt();

  pc::Isr vector(std::uint8_t n) const { return vectors_[n]; }
  void set_vector(std::uint8_t n, pc::Isr handler) { vectors_[n] = handler; }

  // Runs the handler on vector n as the hardware does for an interrupt.
  void Interrupt(std::uint8_t n);
  // Handlers run since power-on.
  std::uint64_t handlers_run() const { return handlers_run_; }

 private:
  Machine& machine_;
  bool if_ = true;  // DOS hands a program control with interrupts enabled
  std::uint64_t handlers_run_ = 0;
  std::array<pc::Isr, 256> vectors_{};
};

}  // namespace machine
