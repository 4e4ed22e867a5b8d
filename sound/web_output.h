// The sound output of a web page (the emscripten build, in place of SDL2 audio): the mix,
// rendered in step with machine time as the WAV output does, goes in blocks to the page,
// which plays them through Web Audio at the audio context's own rate
// (host/web/page/vexalune.js, vxAudioBlock; the AudioWorklet in host/web/page/audio.js).
//
// Who calls: the kit, on the page's one thread: Open from MIDASinit, Sync at every timer tick
// and before every change to the mixer, Close from MIDASclose. There is no other thread, so
// Lock and Unlock have nothing to do. Volume and mute are the page's, after the mix.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/output.h"

namespace sound {

// Null when the page has no audio context (the browser has no Web Audio, or no device).
std::unique_ptr<Output> OpenWebOutput(std::uint64_t start_us);

}  // namespace sound
