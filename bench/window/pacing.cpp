/*
 * Turns the timing lines of a run into pacing figures and a per-frame list. Lines parsed by
 * ReadTimings go to Analyse or WriteShown, and both first pass them through TakenFrames, which
 * joins scan-out, take and present into one record per taken frame. The join relies on the lines
 * being in the order things happened. Wall times are in microseconds, the resulting figures in
 * milliseconds.
 */
#include "bench/window/pacing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace bench::pacing {
namespace {

// A frame the window took, in the timings' order. A new game counts its frames from 0
// again: a frame number lower than the one before begins a new life.
struct Taken {
  // A zero scan_wall means the scan-out is not known, a zero present_wall that the frame was taken
  // but not drawn again.
  std::uint64_t frame = 0, scan_wall = 0, take_wall = 0, present_wall = 0;
  bool new_life = false;
};

std::vector<Taken> TakenFrames(const std::vector<Line>& lines) {
  std::vector<Taken> taken;
  std::uint64_t scan_frame = 0, scan_wall = 0;  // the newest scan-out handed over
  for (const Line& l : lines) {
    if (l.kind == "scanout") scan_frame = l.b, scan_wall = l.wall;
    if (l.kind == "take") {
      // The first frame counts as a new life too, so code that looks at taken[i - 1] when new_life
      // is false never reaches before the start.
      const bool new_life = taken.empty() || l.a < taken.back().frame;
      taken.push_back({l.a, scan_frame == l.a ? scan_wall : 0, l.wall, 0, new_life});
    } else if (l.kind == "present" && !taken.empty() && taken.back().frame == l.a && !taken.back().present_wall) {
      taken.back().present_wall = l.wall;
    }
  }
  return taken;
}

}  // namespace

std::vector<Line> ReadTimings(std::istream& in) {
  std::vector<Line> lines;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream s(text);
    Line l;
    // A line without a kind and two numbers is passed over; a missing third number reads as 0.
    if (!(s >> l.kind >> l.wall >> l.a)) continue;
    if (!(s >> l.b)) l.b = 0;
    lines.push_back(l);
  }
  return lines;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank: of 4 values the median is index 0.5 * 3 + 0.5 = 2, the upper of the middle two.
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

Figures Analyse(const std::vector<Line>& lines, double period_ms) {
  Figures f;
  // The bare presenter's file has presents and nothing else: every interval counts.
  const std::vector<Taken> taken = TakenFrames(lines);
  if (taken.empty()) {
    std::uint64_t last = 0;
    for (const Line& l : lines) {
      if (l.kind != "present") continue;
      ++f.presented;
      if (last) f.intervals_ms.push_back(static_cast<double>(l.wall - last) / 1000.0);
      last = l.wall;
    }
  }
  std::uint64_t life_start = 0, since_skip = 0;
  bool seen_skip = false;
  const Taken* last_present = nullptr;
  bool same_since = false;  // a frame not drawn again was taken since last_present
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Taken& t = taken[i];
    ++f.taken;
    if (t.new_life) {
      // Closes the life before, both ends counted: frames 10, 11 and 14 span 5, of which 2 were
      // skipped.
      if (i) f.spanned += taken[i - 1].frame - life_start + 1;
      life_start = t.frame;
      last_present = nullptr;
      seen_skip = false;
      since_skip = 0;
    } else {
      const std::uint64_t gap = t.frame - taken[i - 1].frame - 1;
      if (gap) {
        f.skipped += gap;
        f.longest_skip_run = std::max(f.longest_skip_run, gap);
        // The run before a life's first skip has no skip at its start, so it is not recorded.
        if (seen_skip) f.shown_between_skips.push_back(static_cast<double>(since_skip));
        seen_skip = true;
        since_skip = 0;
      }
    }
    ++since_skip;
    if (!t.present_wall) {
      ++f.same;
      same_since = true;
      continue;
    }
    ++f.presented;
    if (t.scan_wall) {
      f.scan_to_take_ms.push_back(static_cast<double>(t.take_wall - t.scan_wall) / 1000.0);
      f.scan_to_present_ms.push_back(static_cast<double>(t.present_wall - t.scan_wall) / 1000.0);
      f.take_to_present_ms.push_back(static_cast<double>(t.present_wall - t.take_wall) / 1000.0);
    }
    if (last_present) {
      // An interval across a frame not drawn again is long because the picture stood still, so it
      // is counted apart and cannot pass for a late one.
      if (same_since) {
        ++f.over_same;
      } else {
        f.intervals_ms.push_back(static_cast<double>(t.present_wall - last_present->present_wall) / 1000.0);
      }
    }
    last_present = &t;
    same_since = false;
  }
  if (!taken.empty()) f.spanned += taken.back().frame - life_start + 1;
  // With no period given, the run's own median stands in; at 16 ms, an interval of 24 ms or more
  // is late.
  if (period_ms <= 0) period_ms = Percentile(f.intervals_ms, 0.5);
  for (double ms : f.intervals_ms)
    if (period_ms > 0 && ms >= 1.5 * period_ms) ++f.late;
  return f;
}

void WriteShown(const std::vector<Line>& lines, std::ostream& out) {
  const std::vector<Taken> taken = TakenFrames(lines);
  std::uint64_t last_present = 0;
  char text[128];
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Taken& t = taken[i];
    if (t.new_life) last_present = 0;
    const std::uint64_t skipped = t.new_life ? 0 : t.frame - taken[i - 1].frame - 1;
    // Unlike in Analyse, this interval does run across frames not drawn again; it is 0 for a
    // life's first present.
    const std::uint64_t interval = t.present_wall && last_present ? t.present_wall - last_present : 0;
    std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", t.frame, t.present_wall,
                  interval, skipped);
    out << text;
    if (t.present_wall) last_present = t.present_wall;
  }
}

}  // namespace bench::pacing
