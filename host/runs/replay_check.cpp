/*
 * Compares a run's recorded origin and ending with the present program and a replay, and words the
 * first difference found. An empty string means there is nothing to warn of.
 */
#include "host/runs/replay_check.h"

#include <cstdio>

#include "host/runs/digest.h"

namespace host {

// Cuts to tenths without rounding: 83456789 gives 834 tenths, so 834 / 600 = 1 minute, 83 % 60 =
// 23 seconds and 4 tenths, "1:23.4".
std::string ClockText(std::uint64_t us) {
  const std::uint64_t tenths = us / 100000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 600),
                static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
  return text;
}

std::string OtherOrigin(const RunFile& run, const std::string& version) {
  // The version is compared first, so the data files are read only when it matches.
  if (run.program != version) return "played by version " + run.program + ", this is " + version;
  const std::string data = DigestText(DataDigest());
  if (run.data != data) return "played with other data files (" + run.data + ", these are " + data + ")";
  return "";
}

std::string OriginWarning(const RunFile& run, const std::string& version) {
  const std::string why = OtherOrigin(run, version);
  if (why.empty()) return "";
  return run.path + " was " + why + ": it may not replay as it was played";
}

std::string EndWarning(const RunFile& run, const ReplayEnd& replay) {
  if (!run.footer) return run.path + " is unfinished: its keys end at " + ClockText(run.LengthUs());
  const RunFooter& f = *run.footer;
  std::string why;
  // A program that stopped by itself at exactly the footer's end time agrees with the run, and the
  // checks go on to the score.
  if (replay.stopped_us && *replay.stopped_us != f.end_us) {
    why = "the replay stopped at " + ClockText(*replay.stopped_us);
  } else if (replay.score != f.score || replay.level != f.level) {
    why = "the replay scores " + std::to_string(replay.score) + " at level " + std::to_string(replay.level) +
          ", the run says " + std::to_string(f.score) + " at level " + std::to_string(f.level);
  } else if (replay.frame_digest != f.frame_digest) {
    why = "its last frame is not the run's";
  }
  if (why.empty()) return "";
  return run.path + " did not replay as it was played: at its end (" + ClockText(f.end_us) + ") " + why;
}

}  // namespace host
