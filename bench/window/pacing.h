// Frame pacing read from a --timings file (host/timings.h): which machine frames the window
// took and presented, which it never took, and how evenly its presents fell against the
// display's refresh.
//
// A frame the window takes that looks exactly like the picture on screen is not drawn again
// (host/window/picture.h): the display goes on showing it at the next refresh, so it counts
// as shown, not as skipped. The present intervals are counted per display refresh: an
// interval between two presents with such a frame taken between them spans the refreshes
// that showed it, and is told apart (over_same) instead of standing in the distribution as a
// late present. An interval with no frame between its two presents that lasts 1.5 display
// periods or more is a late present: the picture stood still half a refresh or more too long
// (a present issued after its refresh waits for the next one on a strict display, and
// returns at once under Xvfb).
//
// Who calls: bench/window/key_latency (pacing), and its test.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace bench::pacing {

struct Line {
  std::string kind;
  std::uint64_t wall = 0, a = 0, b = 0;
};

// Every well-formed line; others (a line cut off by a killed run) are passed over.
std::vector<Line> ReadTimings(std::istream& in);

struct Figures {
  std::uint64_t spanned = 0;    // machine frames from the first taken to the last, each life
  std::uint64_t taken = 0;      // frames the window took
  std::uint64_t presented = 0;  // ... and presented
  std::uint64_t same = 0;       // ... and did not draw again: the picture on screen already
  std::uint64_t skipped = 0;    // frames never taken
  std::uint64_t longest_skip_run = 0;  // the most frames skipped in a row
  std::vector<double> shown_between_skips;  // frames taken between two skips
  std::vector<double> intervals_ms;         // presents with no frame taken between them
  std::uint64_t over_same = 0;              // intervals over frames not drawn again
  std::uint64_t late = 0;                   // intervals_ms of 1.5 periods or more
  // Each frame presented, from its scan-out's hand-over (the newest one when it was taken):
  // to the window taking it, and to its present returning; and from the take to that return.
  // Take to present is the window's own work (the upload, the draw, the picture out), and
  // where the present waits for the display's refresh, that wait too.
  std::vector<double> scan_to_take_ms, scan_to_present_ms, take_to_present_ms;
};

// period_ms: the display's refresh period (the bare presenter's median interval); 0 takes
// the median of the game's own intervals.
Figures Analyse(const std::vector<Line>& lines, double period_ms);

// One line per frame the window took: the machine frame, when its present returned (0: not
// drawn again), the interval since the present before, the frames skipped before it.
void WriteShown(const std::vector<Line>& lines, std::ostream& out);

double Percentile(std::vector<double> v, double p);

}  // namespace bench::pacing
