#include "machine/pit.h"

#include "machine/machine.h"
#include "machine/pic.h"

namespace machine {

Pit::Pit(Machine& m) : machine_(m) {}

void Pit::Start(std::uint32_t rate_mhz) {
  if (rate_mhz == 0) {
    Stop();
    return;
  }
  running_ = true;
  rate_mhz_ = rate_mhz;
  start_us_ = machine_.NowUs();
  ticks_ = 0;
}

void Pit::Stop() { running_ = false; }

std::uint64_t Pit::TickTimeUs(std::uint64_t n) const {
  if (!running_) return kNever;
  // floor(n * 1e9 / rate) without overflowing: split n by the rate first.
  const std::uint64_t r = rate_mhz_;
  const std::uint64_t whole = n / r;  // in units of 1000 s: ticks over milli-Hertz
  if (whole > (kNever - 1 - start_us_) / 1000000000ull - 1) return kNever;  // beyond any machine time
  return start_us_ + whole * 1000000000ull + (n % r) * 1000000000ull / r;
}

std::uint64_t Pit::NextTickUs() const { return TickTimeUs(ticks_ + 1); }

void Pit::Fire() {
  ++ticks_;
  machine_.pic().Raise(0);
}

}  // namespace machine
