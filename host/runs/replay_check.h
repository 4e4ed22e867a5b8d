// What a viewer says of a run it plays, the same words in the window (--watch) and on the
// page: before it plays, that a run from another version or other data files may not replay;
// at its end, where the replay parts from what the footer says (its score and speed level,
// else its last frame), or that the run is unfinished. --verify holds a replay against the
// same footer (host/verify.h).
//
// Who calls: host::Run and the window's viewer (host/watch.h), the page's viewer
// (host/web/web_watch.h) and --verify, on the machine's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/runs/run_file.h"

namespace host {

// "M:SS.t" for a machine time, as a run's moments and lengths are shown.
std::string ClockText(std::uint64_t us);

// Why a run's origin is not this program's ("" when it is): another version, other data.
std::string OtherOrigin(const RunFile& run, const std::string& version);

// "PATH was played by version ..., this is ...: it may not replay as it was played", or "".
std::string OriginWarning(const RunFile& run, const std::string& version);

// What a replay gave at the run's end: the machine held there (the run's end reached with the
// program still running), or the program stopped by itself on the way (the run's own Esc).
struct ReplayEnd {
  std::optional<std::uint64_t> stopped_us;  // where the program stopped by itself, if it did
  int score = 0;                            // the game's then (host/game_view.h)
  int level = 0;
  std::optional<std::uint64_t> frame_digest;  // the footer's frame, once it was scanned out
};

// The replay's end held against the footer: "" when they agree, else "PATH did not replay as
// it was played: at its end (M:SS.t) ..." with the first that differs: where the program
// stopped, its score and speed level, its last frame. For a run without a footer, "PATH is
// unfinished: its keys end at M:SS.t".
std::string EndWarning(const RunFile& run, const ReplayEnd& replay);

}  // namespace host
