// A front end shows the machine to someone: a window for a player (host/window), nothing
// for a test (headless). Both implement this interface; host/main.cpp picks one from
// VEXALUNE_HOST and drives it.
//
// Order of calls, all on the main thread: Start before the game runs; the game runs (the
// front end sees it through the frame sinks and event sources it added to the machine);
// Stop on every way out, after the clean-ups have run.
#pragma once

#include <memory>

#include "host/settings.h"
#include "machine/machine.h"

namespace host {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Adds the front end's frame sinks and event sources to the machine and starts its
  // threads. On failure prints one line on standard error and returns false.
  virtual bool Start(machine::Machine& m) = 0;
  // Ends every thread the front end started and removes what it added to the machine.
  virtual void Stop() = 0;
};

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Settings& settings);
// SDL2 window (host/window/). Reads its own display settings from the environment.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Settings& settings);

}  // namespace host
