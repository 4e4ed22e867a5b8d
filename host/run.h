// The host's whole run of a DOS program: settings and script first, then the machine, the
// front end, the program, and every way out. host/main.cpp calls it with the game; the
// host's tests call it with a small stand-in program.
#pragma once

#include <memory>

#include "host/front_end.h"

namespace host {

using Program = int (*)();
using WindowFactory = std::unique_ptr<FrontEnd> (*)(const Settings&);

// Returns the process's exit status: 2 for a bad setting or script (before anything
// starts), 1 when the front end cannot start, else the program's own (its return, its
// pc::exit, 0 for the close button, 128 + signo for SIGINT/SIGTERM). window may be null: the
// window front end is not built.
int Run(Program program, WindowFactory window);

}  // namespace host
