// The host's whole run of a DOS program: the settings first, then the script, the outputs
// and the data folder, then the front end and the machine's life (again for each new game
// the front end asks for), and every way out. host/main.cpp calls it with the game; the
// host's tests call it with a small stand-in program.
#pragma once

#include "host/session.h"

namespace host {

// argv: the command line (host/settings.h). Returns the process's exit status: 0 after
// --help, --version, --write-config; 2 for a bad setting or script (before anything
// starts); 1 when the front end cannot start; else the program's own (RunMachine).
int Run(Program program, int argc, char** argv);

}  // namespace host
