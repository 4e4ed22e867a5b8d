// VEXALUNE_RECORD: every byte pushed into the keyboard controller, stamped with its machine
// time, written as a script that replays the run exactly ("time SECONDS", then "@US key XX").
//
// Who calls: host/run.cpp opens it before the program starts and closes it on every way out;
// the keyboard controller's push observer feeds it, on the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/machine.h"

namespace host {

class Recorder {
 public:
  ~Recorder();
  // Creates the file and writes its first line; false (with errno) when it cannot.
  bool Open(const std::string& path, std::int64_t boot_time_s);
  void Attach(machine::Machine& m);
  void OnByte(std::uint64_t time_us, std::uint8_t byte);
  // Detaches from the machine and flushes; false when the file could not be written whole.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  machine::Machine* machine_ = nullptr;
};

}  // namespace host
