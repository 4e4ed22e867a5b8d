// One life of the machine: power-on, the program, every way out, power-off, shown by a front
// end that is already open. host::Run calls it once, and again for each new game the front
// end asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/front_end.h"
#include "host/outputs.h"
#include "host/runs/script.h"
#include "host/settings.h"

namespace host {

using Program = int (*)();

// What else hears one life of the machine (a kept run, a replay being checked or watched),
// all on the main thread: Started once the front end has started on the machine, Stopped
// the moment the program stops (before its clean-ups run), Ending before power-off.
class LifeObserver {
 public:
  virtual ~LifeObserver() = default;
  virtual void Started(machine::Machine& m) = 0;
  virtual void Stopped(machine::Machine& m, int status) = 0;
  virtual void Ending(machine::Machine& m) = 0;
};

// Returns the program's status (its return, its pc::exit, 0 for the close button, 128 + N
// for an ending signal), or nullopt when the front end cannot start on this machine (it has
// said why). The script plays into this life; outputs may be null (they heard only an
// earlier life); observer may be null; pacer, a paced clock's own (else the host's).
std::optional<int> RunMachine(Program program, const Settings& settings, Script script, std::int64_t boot_time_s,
               FrontEnd& front_end, Outputs* outputs, LifeObserver* observer = nullptr,
               std::shared_ptr<machine::Pacer> pacer = nullptr);

}  // namespace host
