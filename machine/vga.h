// The VGA as the game drives it: the DAC (0x3C7 read index, 0x3C8 write index, 0x3C9 data),
// input status register 1 (0x3DA) following the beam, and the scan-out at each retrace (a copy
// of video memory and the DAC, made only when a frame sink wants that frame).
//
// Timing. Mode 13h runs a 25.175 MHz dot clock over 800 dots x 449 lines, 70.086 frames a
// second; the vertical retrace covers lines 412 and 413 of each frame. At power-on the beam
// is at line 0 of frame 0. The same timing is used in every mode: the game only looks at the
// retrace in mode 13h, and one timeline keeps runs identical whatever mode they start in.
//
// Who calls: the port bus (the program's port accesses); the Machine (the retrace edges on
// its timeline). Reading 0x3DA may run the timeline (see read_p3da), and with it interrupt
// handlers and event sources.
#pragma once

#include <array>
#include <cstdint>

#include "machine/scanout.h"

namespace machine {

class Machine;

class Vga {
 public:
  explicit Vga(Machine& m);

  // Edge times, in integer microseconds: retrace n starts at floor((449n + 412) * 800 dots
  // / 25.175 MHz) and ends two lines later.
  static std::uint64_t RetraceStartUs(std::uint64_t n);
  static std::uint64_t RetraceEndUs(std::uint64_t n);
  // Line 0 of frame n, where the beam begins to draw the picture: floor(449n * 800 dots /
  // 25.175 MHz).
  static std::uint64_t DisplayStartUs(std::uint64_t n);

  // The timeline: the next edge and running it (a start also scans out).
  std::uint64_t NextEdgeUs() const { return next_edge_us_; }
  void RunEdge();
  std::uint64_t edges_run() const { return edges_run_; }
  bool in_retrace() const { return edges_run_ & 1; }

  // The frame published at the latest retrace start that a frame sink wanted (frame 0 is
  // blank before the first).
  const ScanOut& last_scanout() const { return scanout_; }
  // 256 entries of r, g, b, 6 bits each.
  const std::array<std::uint8_t, 768>& dac() const { return dac_; }

  // Port handlers.
  // Bit 3 is set during the vertical retrace (bit 0, display disabled, with it). Reading it
  // costs no machine time, as nothing outside a wait does; but a program that reads the
  // same value over and over, with nothing else done in between, is waiting on the beam,
  // and the read after kFreeRepeats identical ones waits for the next edge instead: a busy
  // wait costs the host a few dozen reads, not a frame's worth. Fewer repeats than that
  // pass at once, as they would on the card, where a read takes about a microsecond of bus
  // time and kFreeRepeats of them fit in the shortest stretch between two edges (the
  // retrace, 63 us): so a wait for the retrace called when one is already in progress
  // returns at once, however many such waits follow one another.
  static constexpr int kFreeRepeats = 63;
  std::uint8_t read_p3da();
  void write_p3c7(std::uint8_t index);
  void write_p3c8(std::uint8_t index);
  void write_p3c9(std::uint8_t value);
  std::uint8_t read_p3c7() const { return dac_reading_ ? 0x03 : 0x00; }
  std::uint8_t read_p3c8() const { return write_index_; }
  std::uint8_t read_p3c9();

  // Anything else the program does between two status reads (another port, cli/sti, hlt,
  // a BIOS or DOS call) ends a run of identical reads.
  void ForgetStatusRead() { status_read_armed_ = false; }

 private:
  std::uint8_t Status() const { return in_retrace() ? 0x09 : 0x00; }
  static std::uint64_t EdgeUs(std::uint64_t edge);

  Machine& machine_;
  std::uint64_t edges_run_ = 0;  // even: between retraces; odd: inside one
  std::uint64_t next_edge_us_;
  std::array<std::uint8_t, 768> dac_{};
  std::uint8_t write_index_ = 0;
  std::uint8_t write_component_ = 0;
  std::uint8_t read_index_ = 0;
  std::uint8_t read_component_ = 0;
  bool dac_reading_ = false;
  std::array<std::uint8_t, 3> write_latch_{};
  bool status_read_armed_ = false;
  std::uint64_t status_read_us_ = 0;
  std::uint8_t status_read_value_ = 0;
  int status_repeats_ = 0;  // identical reads since the value last changed
  ScanOut scanout_;
};

}  // namespace machine
