// The signals that end a program: every one a desktop or a shell sends to end it (SIGHUP when
// the terminal closes, SIGINT, SIGQUIT, SIGTERM, SIGPIPE from another process or from an
// output file's reader going away, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU) ends the
// game through the same clean-ups as Esc, every output finished, with status 128 + N.
//
// How: the handler only notes the first signal and asks the machine to leave
// (Machine::RequestExit, async-signal-safe); the machine leaves at its next wait. A signal
// that lands on another thread (SDL's, the window's, the audio's) is passed on to the main
// thread, so that a blocking open or read of a data file there is cut short and the game
// leaves with the signal's status rather than a missing file's. A repeat of a signal more
// than a second after the first ends the process at once, for a program stuck outside any
// wait. SIGPIPE from our own write to a closed pipe is not a signal to end by: a closed
// standard output is ignored, an output file reports itself (output/report.h) and then
// ends the game as SIGPIPE would (BrokenPipe). SIGXFSZ is ignored: a write past the file
// size limit fails with EFBIG and is reported as any other failed write.
//
// Who calls: host::Run installs the handlers first thing, before anything is written, and
// attaches its machine while the program runs.
#pragma once

#include "machine/machine.h"

namespace host::signals {

// Installs the handlers (once; later calls do nothing). Call from the main thread.
void Install();
// Exits are requested on this machine from now on (null: none); a signal caught before is
// requested at once.
void Attach(machine::Machine* m);
// The program has left (its exit is taken): the nudges stop, so the clean-ups and the
// outputs' last writes run undisturbed.
void Leaving();
// The first signal caught, 0 for none.
int Caught();
// As if SIGPIPE had come from outside: an output file's reader has gone.
void BrokenPipe();

}  // namespace host::signals
