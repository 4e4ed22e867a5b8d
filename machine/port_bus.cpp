/*
 * Routes each port access by its number to one device call, with separate switches for reads and
 * writes, so a register that works both ways needs a case in both. The probe hears of an access
 * last, so for a read it gets the very byte the program gets.
 */
#include "machine/port_bus.h"

#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pic.h"
#include "machine/vga.h"

namespace machine {

PortBus::PortBus(Machine& m) : machine_(m) {}

std::uint8_t PortBus::In(std::uint16_t port) {
  const std::uint8_t value = Answer(port);
  if (probe_) probe_->OnIn(port, value);
  return value;
}

void PortBus::Out(std::uint16_t port, std::uint8_t value) {
  Deliver(port, value);
  if (probe_) probe_->OnOut(port, value);
}

std::uint8_t PortBus::Answer(std::uint16_t port) {
  Vga& vga = machine_.vga();
  // This port returns before ForgetStatusRead because read_p3da counts identical reads in a row.
  // Forgetting them here would keep that count at 0, and a loop polling for the retrace would spin
  // without moving machine time.
  if (port == 0x3DA) return vga.read_p3da();
  vga.ForgetStatusRead();
  switch (port) {
    case 0x20: return machine_.pic().read_p20();
    case 0x21: return machine_.pic().read_p21();
    case 0x60: return machine_.keyboard().read_p60();
    case 0x61: return machine_.keyboard().read_p61();
    case 0x3C7: return vga.read_p3c7();
    case 0x3C8: return vga.read_p3c8();
    case 0x3C9: return vga.read_p3c9();
    default: return 0xFF;
  }
}

void PortBus::Deliver(std::uint16_t port, std::uint8_t value) {
  Vga& vga = machine_.vga();
  vga.ForgetStatusRead();
  switch (port) {
    case 0x20: machine_.pic().write_p20(value); break;
    case 0x21: machine_.pic().write_p21(value); break;
    case 0x61: machine_.keyboard().write_p61(value); break;
    case 0x3C7: vga.write_p3c7(value); break;
    case 0x3C8: vga.write_p3c8(value); break;
    case 0x3C9: vga.write_p3c9(value); break;
    default: break;
  }
}

}  // namespace machine
