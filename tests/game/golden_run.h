// Runs the real vexalune binary headless in fast mode in a directory of data files, with a
// script, and reads back what it left: status, standard output and error, snapshots, WAV.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Snapshot {
  std::vector<std::uint8_t> pixels;   // 64000 palette indices
  std::vector<std::uint8_t> palette;  // 768 bytes, 8-bit
};

struct RunResult {
  int status = -1;  // exit status; -1 for a signal or a hang
  std::string out;
  std::string err;
  double wall_s = 0;
};

struct RunOptions {
  std::string script = {};                     // text of VEXALUNE_SCRIPT, or empty for none
  std::map<std::string, std::string> env = {}; // extra variables
  // > 0: SIGTERM after this much wall time, once the game has its handlers in and (when
  // named) this file has more than its first 1000 bytes: a busy host may take longer to
  // get there than any fixed time.
  double send_sigterm_after_s = -1;
  std::string sigterm_once_file_grows = {};
  double timeout_s = 30;
};

// dir holds the data files; the script, snapshots and any WAV go there too.
RunResult RunGame(const std::string& dir, const RunOptions& options);
std::optional<Snapshot> ReadSnapshot(const std::string& path);
// The samples of a 16-bit stereo WAV file, or nothing if it is not a complete one (the sizes in
// its header must agree with the file: the kit writes them when it closes).
std::optional<std::vector<std::int16_t>> ReadCompleteWav(const std::string& path);
