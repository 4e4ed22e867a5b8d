// The programmable interval timer, channel 0, on IRQ 0 (vector 8).
//
// The sound kit starts it at its timer rate and installs its own handler on vector 8; the
// handler is the kit's timer interrupt. Ticks fall at exact machine times: tick n (n >= 1)
// at start + floor(n * 1e9 / rate_mhz) microseconds, so 500000 mHz gives exactly 500 ticks
// in every machine second, none lost or doubled. A tick raises IRQ 0; the handler runs at
// that moment unless interrupts are disabled.
#pragma once

#include <cstdint>

namespace machine {

class Machine;

class Pit {
 public:
  explicit Pit(Machine& m);

  // Starts (or restarts) the timer at rate_mhz (milli-Hertz) from the present machine time;
  // the tick count starts again at 0.
  void Start(std::uint32_t rate_mhz);
  void Stop();
  bool running() const { return running_; }
  std::uint32_t rate_mhz() const { return rate_mhz_; }

  // Ticks raised since the last Start.
  std::uint64_t ticks() const { return ticks_; }
  // Machine time of tick n (n >= 1) of the present run; kNever when stopped.
  std::uint64_t TickTimeUs(std::uint64_t n) const;
  // Machine time of the next tick; kNever when stopped.
  std::uint64_t NextTickUs() const;
  // Called by the machine at NextTickUs: counts the tick and raises IRQ 0.
  void Fire();

 private:
  Machine& machine_;
  bool running_ = false;
  std::uint32_t rate_mhz_ = 0;
  std::uint64_t start_us_ = 0;
  std::uint64_t ticks_ = 0;
};

}  // namespace machine
