// The master 8259 interrupt controller, as far as the game uses it: IRQ 0 (the timer) and
// IRQ 1 (the keyboard), fixed priority (IRQ 0 highest), non-specific end of interrupt.
//
// Who calls: the devices raise their lines (Pit::Fire, KeyboardController); the Machine asks
// which request may be delivered and acknowledges it; the program's handlers write 0x20 to
// port 0x20 through the port bus.
#pragma once

#include <cstdint>

namespace machine {

class Pic {
 public:
  static constexpr int kLines = 2;

  void Raise(int irq) { request_ |= static_cast<std::uint8_t>(1u << irq); }
  bool requested(int irq) const { return request_ & (1u << irq); }
  bool in_service(int irq) const { return in_service_ & (1u << irq); }
  // The highest-priority request that is not masked and not blocked by an equal or higher
  // one in service; -1 for none.
  int NextDeliverable() const;
  // The CPU took the interrupt: the request becomes in service.
  void Acknowledge(int irq);

  // Port handlers. OCW2 0x20 on port 0x20 is the non-specific EOI; port 0x21 is the mask.
  void write_p20(std::uint8_t value);
  std::uint8_t read_p20() const { return in_service_; }
  void write_p21(std::uint8_t value) { mask_ = value; }
  std::uint8_t read_p21() const { return mask_; }

 private:
  std::uint8_t request_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0;
};

}  // namespace machine
