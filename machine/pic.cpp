#include "machine/pic.h"

namespace machine {

int Pic::NextDeliverable() const {
  for (int irq = 0; irq < kLines; ++irq) {
    if (in_service(irq)) return -1;  // it blocks itself and everything below it
    if (requested(irq) && !(mask_ & (1u << irq))) return irq;
  }
  return -1;
}

void Pic::Acknowledge(int irq) {
  request_ &= static_cast<std::uint8_t>(~(1u << irq));
  in_service_ |= static_cast<std::uint8_t>(1u << irq);
}

void Pic::write_p20(std::uint8_t value) {
  if (value != 0x20) return;  // only the non-specific EOI is modelled
  for (int irq = 0; irq < kLines; ++irq) {
    if (in_service(irq)) {
      in_service_ &= static_cast<std::uint8_t>(~(1u << irq));
      return;
    }
  }
}

}  // namespace machine
