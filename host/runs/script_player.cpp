#include "host/runs/script_player.h"

#include <cstdio>
#include <utility>

#include "host/runs/snapshot.h"
#include "machine/keyboard_controller.h"
#include "machine/pit.h"

namespace host {

ScriptPlayer::ScriptPlayer(Script script, std::string snap_dir)
    : script_(std::move(script)), snap_dir_(std::move(snap_dir)) {}

void ScriptPlayer::Attach(machine::Machine& m) {
  machine_ = &m;
  m.AddEventSource(this);
  m.AddFrameSink(this);
}

void ScriptPlayer::Detach() {
  if (!machine_) return;
  machine_->RemoveEventSource(this);
  machine_->RemoveFrameSink(this);
  machine_ = nullptr;
}

std::uint64_t ScriptPlayer::DueUs(const machine::Machine& m, const ScriptCommand& c) const {
  if (c.time.in_us) return c.time.value;
  const machine::Pit& pit = m.pit();
  if (pit.ticks() >= c.time.value) return 0;  // already due: "now"
  return pit.TickTimeUs(c.time.value);        // kNever while the timer is stopped
}

std::uint64_t ScriptPlayer::NextEventUs(const machine::Machine& m) {
  if (next_ >= script_.commands.size()) return machine::kNever;
  return DueUs(m, script_.commands[next_]);
}

void ScriptPlayer::RunEvents(machine::Machine& m, std::uint64_t now_us) {
  while (next_ < script_.commands.size() && DueUs(m, script_.commands[next_]) <= now_us) {
    Run(m, script_.commands[next_++]);
  }
}

bool ScriptPlayer::OutOfOrder(machine::Machine& m, const ScriptCommand& c) {
  // Its own moment: the "@" time, or when its tick fell (tick 0 is the timer's start).
  const std::uint64_t own = c.time.in_us ? c.time.value : c.time.value == 0 ? 0 : m.pit().TickTimeUs(c.time.value);
  if (own >= last_own_us_) {
    last_own_us_ = own;
    last_line_ = c.line;
    return false;
  }
  std::fprintf(stderr, "%s:%d: %s%llu falls at @%llu, before line %d (@%llu): lines must come in order of time\n",
               script_.path.c_str(), c.line, c.time.in_us ? "@" : "tick ", static_cast<unsigned long long>(c.time.value),
               static_cast<unsigned long long>(own), last_line_, static_cast<unsigned long long>(last_own_us_));
  m.RequestExit(2);
  next_ = script_.commands.size();  // nothing more of it
  return true;
}

void ScriptPlayer::Run(machine::Machine& m, const ScriptCommand& c) {
  if (OutOfOrder(m, c)) return;
  switch (c.kind) {
    case ScriptCommand::Kind::kKey:
      for (std::uint8_t b : c.bytes) m.keyboard().Push(b);
      break;
    case ScriptCommand::Kind::kSnap:
      pending_snaps_.push_back(c.name);
      break;
    case ScriptCommand::Kind::kClose:
      m.RequestExit(0);
      break;
  }
}

bool ScriptPlayer::SnapDueBy(std::uint64_t time_us) const {
  if (!machine_ || next_ >= script_.commands.size()) return false;
  const ScriptCommand& c = script_.commands[next_];
  if (c.kind != ScriptCommand::Kind::kSnap) return false;
  return DueUs(*machine_, c) <= time_us || (!c.time.in_us && machine_->pit().TickTimeUs(c.time.value) <= time_us);
}

bool ScriptPlayer::WantsFrame(std::uint64_t, std::uint64_t time_us) {
  return !pending_snaps_.empty() || SnapDueBy(time_us);
}

void ScriptPlayer::OnScanOut(const machine::ScanOut& frame) {
  // The retrace runs before other events at its own time, so a snapshot timed at this very
  // moment is taken in here and gets this retrace's frame. Only snapshots: a key must reach
  // the controller at the same step as in a recorded live run, after the retrace.
  while (SnapDueBy(frame.time_us)) Run(*machine_, script_.commands[next_++]);
  for (const std::string& name : pending_snaps_) {
    const std::string path = snap_dir_ + "/" + name + ".png";
    if (WriteSnapshotPng(path, frame)) written_.push_back(path);  // else reported
  }
  pending_snaps_.clear();
}

}  // namespace host
