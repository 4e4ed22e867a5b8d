/*
 * Runs interrupt handlers with the interrupt flag clear, and lets hlt wait in the machine's event
 * loop until one has run.
 */
#include "machine/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "machine/machine.h"

namespace machine {

Cpu::Cpu(Machine& m) : machine_(m) {}

void Cpu::Sti() {
  if_ = true;
  machine_.RunDue(false);
}

void Cpu::Hlt() {
  if (!if_) {
    std::fputs("machine: hlt with interrupts disabled: the PC would hang here for ever\n", stderr);
    std::abort();
  }
  const std::uint64_t before = handlers_run_;
  machine_.RunUntil([&] {
    if (handlers_run_ != before) return true;
    if (!machine_.CanEverInterrupt()) {
      std::fputs("machine: hlt with nothing left that could interrupt it (no timer, no keys)\n", stderr);
      std::abort();
    }
    return false;
  });
}

void Cpu::Interrupt(std::uint8_t n) {
  const bool saved = if_;
  if_ = false;
  // Counted even when the vector is empty, so such an interrupt also ends Hlt's wait.
  ++handlers_run_;
  // The handler reaches this machine through pc.h, also when a test drives an unbound one.
  Machine::Bind bind(machine_);
  if (pc::Isr handler = vectors_[n]) handler();
  // Overrides any cli or sti the handler did.
  if_ = saved;
}

}  // namespace machine
