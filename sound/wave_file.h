// The RIFF WAVE reader behind MIDASloadWaveSample.
//
// A WAVE file is a RIFF container: "RIFF", a 32-bit little-endian size, "WAVE", then chunks of
// a four-byte id, a 32-bit size and that many bytes, each padded to an even length. Only "fmt "
// (how the samples are stored) and "data" (the samples) matter here; every other chunk is
// skipped. Writers get the sizes wrong often enough (a RIFF size that counts too much or too
// little, a data size left at 0xFFFFFFFF by a program that never finished the file), so every
// size is held against the bytes that are really there, and a data chunk that runs past the
// end of the file is cut to what the file holds.
//
// Called on the main thread only; pure: bytes in, a sample or an error code out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sample.h"

namespace sound {

// Returns MIDAS_OK and fills out, MIDAS_ERR_NOT_WAVE (no RIFF/WAVE header, no fmt or data chunk,
// a fmt chunk too short), or MIDAS_ERR_WAVE_ENCODING (compressed, more than two channels, a
// sample width other than 8/16/24-bit PCM or 32-bit float, a zero rate).
int ParseWave(const std::uint8_t* bytes, std::size_t size, Sample& out);

}  // namespace sound
