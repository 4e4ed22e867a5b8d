// The host's whole run of a DOS program: the settings first, then the script, the outputs
// and the data folder, then the front end and the machine's life (again for each new game
// the front end asks for), and every way out. host/main.cpp calls it with the game; the
// host's tests call it with a small stand-in program.
#pragma once

#include "host/game_view.h"
#include "host/session.h"

namespace host {

// argv: the command line (host/settings.h). Returns the process's exit status: 0 after
// --help, --version, --write-config; 2 for a bad setting or script (before anything
// starts); 1 when the front end cannot start; else the program's own (RunMachine).
// load_program, when given, runs before each new game's machine powers on: it puts the
// program's variables back as loading it from disk leaves them.
// read_view, when given, is the program's read-only view of its game (host/game_view.h).
using ProgramLoader = void (*)();
int Run(Program program, int argc, char** argv, ProgramLoader load_program = nullptr,
        GameViewReader read_view = nullptr);

}  // namespace host
