// --verify and the best scores' check: a run replayed headless in fast machine time from
// power-on, with its own keys at their own times, and what the replay gives (where the
// program stopped, its score and speed level, the digest of its last frame) held against
// what the file claims. A run is verified only when it was played by this version on these
// data files, is finished, and the replay gives exactly what its footer says.
//
// Who calls: host::Run for --verify and --scores, and the kept runs (host/kept_runs.h) when
// the best scores are rebuilt; on the main thread, between the machine's other lives (each
// replay is a life of its own, after load_program has put the program back as loaded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/game_view.h"
#include "host/runs/replay_check.h"
#include "host/runs/run_file.h"
#include "host/runs/script.h"
#include "host/session.h"
#include "host/settings.h"

namespace host {

using ProgramLoader = void (*)();

struct ProgramToRun {
  Program program = nullptr;
  ProgramLoader load = nullptr;  // may be null
};

struct Replay {
  bool ran = false;
  std::uint64_t stop_us = 0;   // where the program stopped
  GameView view;               // the game then (all zero without a program's view)
  bool frame_seen = false;     // the frame the footer names was scanned out
  std::uint64_t frame_digest = 0;
};

// Plays the run headless and fast to its end (or, unfinished, to its last key) and says what
// the replay gave. The program's standard output is silenced meanwhile.
Replay ReplayRun(const ProgramToRun& program, const Settings& settings, const RunFile& run);

struct Verdict {
  bool verified = false;
  std::string line;  // "PATH: verified: score 1690, level 4, 10:00.1", or why not
};

// Reads, checks and replays one run file.
Verdict VerifyRunFile(const ProgramToRun& program, const Settings& settings, const std::string& path);

// --verify RUN...: a line each on standard output; 0 when all verify, else 1.
int VerifyRuns(const ProgramToRun& program, const Settings& settings);

}  // namespace host
