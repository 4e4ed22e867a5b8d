// What a run leaves behind besides the picture: the recording of every key the machine
// receives (--record) and the sound's capture (--audio, written by the sound kit itself).
// Script snapshots are the script player's (host/runs/script_player.h); F12 shots the window's.
//
// Who calls: host::Run on the main thread: Open before the first power-on, Attach and
// Detach around the machine's life, Close once at the very end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/runs/recorder.h"
#include "host/settings.h"
#include "machine/machine.h"

namespace host {

class Outputs {
 public:
  // Creates the recording (its first line says the boot time) and tells the sound kit where
  // the mix goes. False when the recording cannot be created (reported, output/report.h).
  bool Open(const Settings& settings, std::int64_t boot_time_s);
  void Attach(machine::Machine& m);
  void Detach();
  // False when the recording could not be written whole (reported).
  bool Close();
  // The recording's ear for a key byte, for a run writer that hears the keyboard in its
  // place (a kept run); null when nothing is recorded.
  std::function<void(std::uint64_t, std::uint8_t)> KeyTap();

 private:
  std::string record_path_;
  Recorder recorder_;
};

}  // namespace host
