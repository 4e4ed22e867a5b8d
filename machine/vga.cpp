/*
 * Turns a count of beam edges into the retrace state, the status byte and the published frames.
 * RunEdge moves the count on and works out the next edge time; a status read looks at the same
 * count and, when polled long enough, runs the machine until it changes. The DAC ports fill the
 * palette that the next wanted retrace start copies out.
 */
#include "machine/vga.h"

#include <cstring>

#include "machine/bios.h"
#include "machine/machine.h"
#include "machine/memory_window.h"

namespace machine {
namespace {

constexpr std::uint64_t kLinesPerFrame = 449;
constexpr std::uint64_t kRetraceStartLine = 412;
constexpr std::uint64_t kRetraceEndLine = 414;
// One line is 800 dots of 1/25.175 MHz: 800 * 1e6 / 25175000 us = 32000 / 1007 us.
constexpr std::uint64_t kLineUsNumerator = 32000;
constexpr std::uint64_t kLineUsDenominator = 1007;

}  // namespace

Vga::Vga(Machine& m) : machine_(m), next_edge_us_(EdgeUs(0)) {}

std::uint64_t Vga::RetraceStartUs(std::uint64_t n) {
  // Computed from n each time rather than by adding a rounded frame length, so the rounding never
  // builds up. Retrace 0 starts at 412 * 32000 / 1007 = 13092 us and ends at 13155.
  return (kLinesPerFrame * n + kRetraceStartLine) * kLineUsNumerator / kLineUsDenominator;
}

std::uint64_t Vga::RetraceEndUs(std::uint64_t n) {
  return (kLinesPerFrame * n + kRetraceEndLine) * kLineUsNumerator / kLineUsDenominator;
}

std::uint64_t Vga::DisplayStartUs(std::uint64_t n) {
  return kLinesPerFrame * n * kLineUsNumerator / kLineUsDenominator;
}

std::uint64_t Vga::EdgeUs(std::uint64_t edge) {
  // Even edges are starts and odd ones ends: edges 0 and 1 bound retrace 0, edge 2 starts retrace
  // 1.
  return (edge & 1) ? RetraceEndUs(edge / 2) : RetraceStartUs(edge / 2);
}

void Vga::RunEdge() {
  // Must be read before edges_run_ goes up, which flips in_retrace().
  const bool starting = !in_retrace();
  const std::uint64_t frame = edges_run_ / 2;
  ++edges_run_;
  next_edge_us_ = EdgeUs(edges_run_);
  if (!starting || !machine_.FrameWanted(frame, machine_.NowUs())) return;
  scanout_.frame = frame;
  scanout_.time_us = machine_.NowUs();
  scanout_.mode = machine_.bios().video_mode();
  std::memcpy(scanout_.pixels.data(), machine_.memory().At(0xA0000), kScreenBytes);
  scanout_.dac = dac_;
  machine_.PublishFrame(scanout_);
}

std::uint8_t Vga::read_p3da() {
  std::uint8_t value = Status();
  if (status_read_armed_ && status_read_us_ == machine_.NowUs() && status_read_value_ == value) {
    // The first read sets the count to 0 and the next 63 pass at once; the 65th read in the run
    // waits for an edge.
    if (++status_repeats_ > kFreeRepeats) {
      const std::uint64_t edges = edges_run_;
      machine_.RunUntil([&] { return edges_run_ != edges; });
      value = Status();
      status_repeats_ = 0;
    }
  } else {
    status_repeats_ = 0;
  }
  // Armed again after any wait, with the time and value as they are now, since code run during the
  // wait may have used a port and disarmed it.
  status_read_armed_ = true;
  status_read_us_ = machine_.NowUs();
  status_read_value_ = value;
  return value;
}

void Vga::write_p3c7(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  dac_reading_ = true;
}

void Vga::write_p3c8(std::uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
  dac_reading_ = false;
}

void Vga::write_p3c9(std::uint8_t value) {
  // The DAC has 6 bits a component; the port drops the top two.
  write_latch_[write_component_] = value & 63;
  if (++write_component_ < 3) return;
  // A colour changes only when its third byte arrives, so a half-written one never shows; index 5
  // fills bytes 15 to 17.
  std::memcpy(&dac_[write_index_ * 3u], write_latch_.data(), 3);
  write_component_ = 0;
  ++write_index_;  // wraps at 256 by itself
}

std::uint8_t Vga::read_p3c9() {
  const std::uint8_t value = dac_[read_index_ * 3u + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;
  }
  return value;
}

}  // namespace machine
