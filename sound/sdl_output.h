// The host's sound output through SDL2 audio: float stereo at the device's own rate, about
// 512 frames a buffer, mixed in SDL's audio callback on SDL's thread.
//
// Who calls: the kit, from MIDASinit (Open) and MIDASclose (Close), on the main thread.
// Open initialises only SDL's audio subsystem and quits it again at Close, which also ends
// SDL's audio thread.
#pragma once

#include <memory>

#include "sound/output.h"

namespace sound {

// Null when no output can be opened (no driver, no server, no card).
std::unique_ptr<Output> OpenSdlOutput();

}  // namespace sound
