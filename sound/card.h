// The sound card's output, as the player sets it: the volume knob and the mute button at the
// speakers. Only what reaches the card changes: the game's mix, and the capture file made of
// it, stay as they are.
//
// Who calls: the window (host/window), on its own thread, when the player turns the volume;
// the SDL output (sound/sdl_output.cpp), on SDL's audio thread, for every buffer it mixed.
// Everything here is lock-free and safe from both at once.
#pragma once

#include <cstddef>

namespace sound::card {

constexpr int kMaxVolume = 100;  // percent
constexpr int kVolumeStep = 10;

// 0..kMaxVolume, clamped. At 100 the mix goes out as it is.
void SetVolume(int percent);
int Volume();
void SetMuted(bool muted);
bool Muted();
// SDL's audio thread: a buffer the mixer rendered, turned to the player's volume.
void Apply(float* stereo, std::size_t frames);

// The gain for a volume setting: a fader's curve, 100% 0 dB, each step down a little more
// than the last, 0% silence.
float GainFor(int percent);

}  // namespace sound::card
