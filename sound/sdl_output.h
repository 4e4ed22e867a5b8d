// The host's sound output through SDL2 audio: float stereo at the device's own rate and
// buffer size (kDeviceBufferFrames asked for), mixed in SDL's audio callback on SDL's thread,
// one render of the mixer straight into each buffer the device asks for.
//
// Who calls: the kit, from MIDASinit (Open) and MIDASclose (Close), on the main thread.
// Open initialises only SDL's audio subsystem and quits it again at Close, which also ends
// SDL's audio thread; except over the PC's reset button (the window's new game), when the
// device stays open and plays silence until the next MIDASinit takes it again.
//
// The machine: the output is one of its watchers (each buffer the device asks for is a
// moment a paced machine wakes for, so that everything due by then is in the mix; with no
// live keys to answer, the machine may run a buffer ahead of the wall for it), and while the
// machine is paused the device plays silence without moving the mix on.
#pragma once

#include <memory>

#include "machine/machine.h"
#include "sound/output.h"

namespace sound {

// Null when no output can be opened (no driver, no server, no card); the first time in a
// process, with one line on standard error saying that the game plays without sound.
std::unique_ptr<Output> OpenSdlOutput(machine::Machine& m);

// The reset button (any thread): the next Close leaves the device open for the next Open.
void KeepSdlDeviceAtNextClose();
// The last word (main thread, after the kit has closed): a device still kept is closed.
void CloseKeptSdlDevice();

}  // namespace sound
