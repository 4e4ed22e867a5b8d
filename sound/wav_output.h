// The mix written to a WAV file (--audio) in step with machine time: the file holds
// exactly the frames from MIDASinit up to the machine time of the last Sync, 48000 a second,
// whatever the wall clock did. Rendering happens on the main thread, inside Sync.
//
// Who calls: the kit (MIDASinit opens it; its timer handler and every change Sync it;
// MIDASclose closes it, after a last Sync).
//
// The file either belongs to the output (closed with it) or is the session's: the capture
// the host opened before the first power-on, which every game in the window writes on in,
// one after the other; closing the output then only brings the file's header up to date.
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
// The same into a writer already open, or into none; a tap, when given, gets the same frames
// as they are made.
std::unique_ptr<Output> MakeWavOutput(std::unique_ptr<WavWriter> writer, std::uint64_t start_us,
                                      MixTap* tap = nullptr);
// Into the session's writer, which outlives the output: its frames follow what is already on
// the file, and Close leaves it open for the next game.
std::unique_ptr<Output> MakeWavOutputOnto(WavWriter& session, std::uint64_t start_us, MixTap* tap = nullptr);

}  // namespace sound
