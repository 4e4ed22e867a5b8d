// The ISA I/O space: sends each inp/outp to the device register behind that port.
//
// Who calls: pc::inp and pc::outp. A port nothing answers reads 0xFF, as an open bus does;
// a write to it is lost.
#pragma once

#include <cstdint>

namespace machine {

class Machine;

class PortBus {
 public:
  explicit PortBus(Machine& m);
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

 private:
  Machine& machine_;
};

}  // namespace machine
