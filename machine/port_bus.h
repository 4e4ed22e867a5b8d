// The ISA I/O space: sends each inp/outp to the device register behind that port.
//
// Who calls: pc::inp and pc::outp. A port nothing answers reads 0xFF, as an open bus does;
// a write to it is lost. A probe, like a bus analyser clipped onto the ISA slot, sees every
// access in order after the device has answered it; tests use one to check the order of a
// routine's reads and writes where machine time alone cannot tell (port accesses take none).
#pragma once

#include <cstdint>

namespace machine {

class Machine;

class BusProbe {
 public:
  virtual ~BusProbe() = default;
  virtual void OnIn(std::uint16_t port, std::uint8_t value) = 0;
  virtual void OnOut(std::uint16_t port, std::uint8_t value) = 0;
};

class PortBus {
 public:
  explicit PortBus(Machine& m);
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // At most one probe; null removes it. Called on the machine's thread only.
  void SetProbe(BusProbe* probe) { probe_ = probe; }

 private:
  std::uint8_t Answer(std::uint16_t port);
  void Deliver(std::uint16_t port, std::uint8_t value);

  Machine& machine_;
  BusProbe* probe_ = nullptr;
};

}  // namespace machine
