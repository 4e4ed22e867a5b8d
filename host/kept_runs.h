// Every game played in the window is kept: a run file (host/runs/run_file.h) written into
// DataHome/runs as it is played, named by the date and time it began and, once over, its
// score ("2026-12-19_08-31-24_1690.vxrun"; one cut off keeps the name without a score). After
// each game the newest keep_runs runs stay, and every run the best scores point to; no other
// file is touched. The best scores (DataHome/best-scores) are updated then, written whole
// (output/replace_file.h); a table that cannot be read is set aside with one line and made
// again from the runs, each one checked by a replay first.
//
// Who calls: host::Run, on the main thread: Begin before each machine's life it keeps (the
// object is then that life's observer), After once the life is over; --scores calls
// PrintBestScores.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/runs/best_scores.h"
#include "host/runs/run_writer.h"
#include "host/session.h"
#include "host/settings.h"
#include "host/verify.h"

namespace host {

// One life written as a run file: the header at Open, the keys and frames while it runs, the
// footer when the program stops (with the game's score and level through the game view).
class RunLife : public LifeObserver {
 public:
  bool Open(const std::string& path, std::int64_t boot_time_s);
  void Started(machine::Machine& m) override;
  void Stopped(machine::Machine& m, int status) override;
  void Ending(machine::Machine& m) override;
  // False when it could not be written whole (reported).
  bool Close();
  bool is_open() const { return open_; }
  bool ended() const { return writer_ && writer_->ended(); }
  const RunFooter& footer() const { return writer_->footer(); }
  const std::string& path() const { return writer_->path(); }
  void Also(std::function<void(std::uint64_t, std::uint8_t)> also) { also_ = std::move(also); }
  // A byte that reached the machine before the run was attached (a take-over's prefix).
  void Replay(std::uint64_t time_us, std::uint8_t byte) {
    if (open_) writer_->OnByte(time_us, byte);
  }

 private:
  std::unique_ptr<RunWriter> writer_;
  bool open_ = false;
  std::function<void(std::uint64_t, std::uint8_t)> also_;
};

class KeptRuns : public LifeObserver {
 public:
  KeptRuns(const Settings& settings, ProgramToRun program);

  // Opens this life's run; false (reported once) when it cannot, and the game is then not kept.
  bool Begin(std::int64_t boot_time_s, std::time_t wall);
  void Started(machine::Machine& m) override;
  void Stopped(machine::Machine& m, int status) override;
  void Ending(machine::Machine& m) override;
  // Closes the run, names it by its score, updates the best scores and keeps the newest.
  void After();

  // A key tap that hears every byte as well (--record's recorder), or null.
  void Also(std::function<void(std::uint64_t, std::uint8_t)> also) { life_.Also(std::move(also)); }
  void Replay(std::uint64_t time_us, std::uint8_t byte) { life_.Replay(time_us, byte); }
  // The path of the last run kept (for tests and messages), "" for none.
  const std::string& last_run() const { return last_run_; }

 private:
  Settings settings_;
  ProgramToRun program_;
  std::string stamp_;  // the game's start, local time
  std::string date_;
  RunLife life_;
  std::string last_run_;
};

std::string RunsDir(const Settings& settings);
std::string BestScoresPath(const Settings& settings);

// The best scores table, read; a damaged one is set aside (best-scores.damaged) with one line
// on standard error and made again from the runs folder (and written).
std::vector<BestScore> LoadBestScores(const Settings& settings, const ProgramToRun& program);

// The table as it stands, read only (none when it cannot be read): what the window shows.
std::vector<BestScore> ReadBestScores(const Settings& settings);

// The run of the best score in the table as it stands (not checked, not made again), or ""
// when there is none; for the demo.
std::string BestRunPath(const Settings& settings);

// --scores: the table, each run checked by a replay; one whose run does not verify is left out
// (and said so). Returns the exit status.
int PrintBestScores(const Settings& settings, const ProgramToRun& program);

}  // namespace host
