// What a run leaves behind besides the picture: the recording of every key the machine
// receives (--record), the window's hand-over moments (--timings, host/timings.h) and the
// sound's capture (--audio, written by the sound kit itself: one file for every game of the
// session, sound/kit_settings.h).
// Script snapshots are the script player's (host/runs/script_player.h); F12 shots the window's.
//
// Every output is checked and created before the machine powers on, so that a bad one costs
// the player nothing but one line: no output may be the script, the configuration file or
// another output (the same file, or the same path once links are resolved), or the run would
// destroy what it reads or mix two files into one.
//
// Who calls: host::Run on the main thread: Open before the first power-on, Attach and
// Detach around the machine's life, Close once at the very end (after a failed Open too).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/runs/recorder.h"
#include "host/runs/script.h"
#include "host/settings.h"
#include "machine/machine.h"

namespace host {

class Outputs {
 public:
  // Checks the outputs (with --save-run's run file, which host::Run writes) against the
  // script (with its snapshots' names), the run --watch plays, the configuration file and
  // each other, then creates the recording (its first line says the boot time) and
  // the audio capture. Returns 0, or the status to leave with after one line on standard
  // error: 2 for two that are the same file (nothing is written), 74 (output/report.h) for
  // one that cannot be created, 128 + N when signal N cut short an open (a FIFO's).
  int Open(const Settings& settings, const Script& script, std::int64_t boot_time_s);
  void Attach(machine::Machine& m);
  void Detach();
  // False when the recording or the capture could not be written whole (reported).
  bool Close();
  // The recording's ear for a key byte, for a run writer that hears the keyboard in its
  // place (a kept run); null when nothing is recorded.
  std::function<void(std::uint64_t, std::uint8_t)> KeyTap();

 private:
  std::string record_path_;
  Recorder recorder_;
};

}  // namespace host
