// The background tune (aurora.mod): a 4-channel ProTracker module, "M.K." at offset 1080,
// composed and with its instruments synthesized here as signed 8-bit samples.
//
// Channels: 1 drums, 2 bass, 3 lead, 4 chords played as fast arpeggios; the song's first rows
// pan them in from ProTracker's hard left and right. Nine patterns in A minor, 7.68 s each at speed 6 / 125 BPM,
// about 69 s before the song returns to its start, which it does without a seam: the last
// bars end on the dominant that leads back into the opening chord.
//
// Who calls: make_data; pure.
#pragma once

#include <cstdint>
#include <vector>

namespace maker {

std::vector<std::uint8_t> MakeModule();

}  // namespace maker
