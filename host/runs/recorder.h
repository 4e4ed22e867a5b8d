// --record: every byte pushed into the keyboard controller, stamped with its machine
// time, written as a script that replays the run exactly ("time SECONDS", then "@US key XX").
// Written through host/runs/line_file (never through a link at its name); when a write fails
// it is reported once and the file is cut back to its last whole line, so what reached the
// disk still replays.
//
// Who calls: the run's outputs (host/outputs.h) open it before the program starts and close
// it on every way out; the keyboard controller's push observer feeds it, on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include "host/runs/line_file.h"
#include "machine/machine.h"

namespace host {

class Recorder {
 public:
  ~Recorder();
  // Creates the file and writes its first line; false (reported) when it cannot.
  bool Open(const std::string& path, std::int64_t boot_time_s);
  void Attach(machine::Machine& m);
  // Stops hearing the machine; the file stays open.
  void Detach();
  void OnByte(std::uint64_t time_us, std::uint8_t byte);
  // Detaches from the machine, flushes and syncs; false when the file could not be written
  // whole (reported).
  bool Close();

 private:
  LineFile file_{"the key record"};
  machine::Machine* machine_ = nullptr;
};

}  // namespace host
