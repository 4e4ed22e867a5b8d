// The mix written to a WAV file (--audio) in step with machine time: the file holds
// exactly the frames from MIDASinit up to the machine time of the last Sync, 48000 a second,
// whatever the wall clock did. Rendering happens on the main thread, inside Sync.
//
// Who calls: the kit (MIDASinit opens it; its timer handler and every change Sync it;
// MIDASclose closes it, after a last Sync).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/kit_settings.h"
#include "sound/output.h"
#include "sound/wav_writer.h"

namespace sound {

// Null when the file cannot be created. start_us is the machine time of the file's first frame.
std::unique_ptr<Output> OpenWavOutput(const std::string& path, std::uint64_t start_us);
// The same into a writer already open (the host creates its outputs before power-on), or
// into none; a tap, when given, gets the same frames as they are made.
std::unique_ptr<Output> MakeWavOutput(std::unique_ptr<WavWriter> writer, std::uint64_t start_us,
                                      MixTap* tap = nullptr);

}  // namespace sound
