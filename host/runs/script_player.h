// Plays an automation script into a machine: keys into the keyboard controller at their
// times, snapshots of the frames scanned out, the close button.
//
// Who calls: host/run.cpp adds it to the machine as an event source and a frame sink, under
// either front end; the machine then calls it on the main thread inside the program's
// waits. A tick time is due once the timer has fired that tick (before the timer starts,
// only tick 0 is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/runs/script.h"
#include "machine/machine.h"

namespace host {

class ScriptPlayer : public machine::EventSource, public machine::FrameSink {
 public:
  ScriptPlayer(Script script, std::string snap_dir);

  std::uint64_t NextEventUs(const machine::Machine& m) override;
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override;
  // Every key of a script stands on the timeline ahead of time.
  bool Live() const override { return false; }
  // Only the frames a snapshot is waiting for: the rest are never copied.
  bool WantsFrame(std::uint64_t frame, std::uint64_t time_us) override;
  void OnScanOut(const machine::ScanOut& frame) override;

  void Attach(machine::Machine& m);
  void Detach();
  // Snapshots written so far (their paths), for tests.
  const std::vector<std::string>& written() const { return written_; }

 private:
  // When the command falls due on the machine's timeline; kNever while it cannot yet.
  std::uint64_t DueUs(const machine::Machine& m, const ScriptCommand& c) const;
  void Run(machine::Machine& m, const ScriptCommand& c);
  // A line whose own machine time is earlier than the line before's: a tick line behind an
  // "@" line or the other way round. Says so (one line) and leaves with status 2.
  bool OutOfOrder(machine::Machine& m, const ScriptCommand& c);
  // Whether the next command is a snapshot that the retrace at time_us takes in.
  bool SnapDueBy(std::uint64_t time_us) const;

  Script script_;
  std::string snap_dir_;
  std::size_t next_ = 0;
  std::uint64_t last_own_us_ = 0;  // the machine time of the line before
  int last_line_ = 0;
  std::vector<std::string> pending_snaps_;
  std::vector<std::string> written_;
  machine::Machine* machine_ = nullptr;
};

}  // namespace host
