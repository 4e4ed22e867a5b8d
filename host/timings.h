// The moments a player's key and the picture pass from hand to hand (--timings FILE), for
// the window's latency and pacing benches (bench/window/latency.sh). One line each, the
// first field what happened, the second the host's monotonic clock (CLOCK_MONOTONIC) in
// microseconds, so that a program outside, on the same host, can set its own moments
// beside them:
//   key WALL SCANCODE DOWN        the window thread took a key event from SDL (DOWN 1 or 0)
//   byte WALL MACHINE_US BYTE     the byte went into the keyboard controller
//   scanout WALL MACHINE_US FRAME the machine handed the window frame FRAME (MACHINE_US: the
//                                 machine time the frame was scanned out at)
//   take WALL FRAME               the window thread took that frame to show
//   present WALL FRAME            its present returned: the picture is out (where the present
//                                 waits for the display's refresh, that wait too)
//   refresh WALL 0                the display keeps no refresh the window could wait for:
//                                 each frame is presented as it comes
//
// Who calls: host::Outputs opens and closes it on the main thread; the window's threads
// note (Note is thread-safe and does nothing while no file is open).
#pragma once

#include <cstdint>
#include <string>

namespace host::timings {

// False (reported, output/report.h) when the file cannot be created.
bool Open(const std::string& path);
bool on();
// The host's monotonic clock in microseconds, as the lines give it.
std::uint64_t NowUs();
// One line: kind, the wall clock now, then each of the values.
void Note(const char* kind, std::uint64_t a);
void Note(const char* kind, std::uint64_t a, std::uint64_t b);
// False when any line failed to reach the file (reported).
bool Close();

}  // namespace host::timings
