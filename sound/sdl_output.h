// The host's sound output through SDL2 audio: float stereo at the device's own rate and
// buffer size (about 512 frames asked for), mixed in SDL's audio callback on SDL's thread,
// one render of the mixer straight into each buffer the device asks for.
//
// Who calls: the kit, from MIDASinit (Open) and MIDASclose (Close), on the main thread.
// Open initialises only SDL's audio subsystem and quits it again at Close, which also ends
// SDL's audio thread.
//
// The machine: the output is one of its watchers (each buffer the device asks for is a
// moment a paced machine wakes for, so that everything due by then is in the mix), and while
// the machine is paused the device plays silence without moving the mix on.
#pragma once

#include <memory>

#include "machine/machine.h"
#include "sound/output.h"

namespace sound {

// Null when no output can be opened (no driver, no server, no card).
std::unique_ptr<Output> OpenSdlOutput(machine::Machine& m);

}  // namespace sound
