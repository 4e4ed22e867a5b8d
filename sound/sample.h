// A loaded effect sample: its frames as floats in -1..1, interleaved when stereo.
//
// Built by the WAVE loader on the main thread, then only read (by the mixer, on whichever
// thread mixes). Shared by the kit's sample table and every voice playing it, so freeing the
// sample while a voice still plays never leaves the voice with a dangling buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

struct Sample {
  int channels = 1;              // 1 or 2
  std::uint32_t file_rate_hz = 0;  // the rate the file declares; playback uses the caller's
  bool loop = false;             // repeat the whole sample until stopped
  std::vector<float> data;       // frames() * channels values

  std::size_t frames() const { return data.size() / static_cast<std::size_t>(channels); }
};

}  // namespace sound
