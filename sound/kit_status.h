// What the kit is doing, for the tests and benchmarks that check it from outside, and for the
// platform's read-only view of the game (host/game_view.h); the game never calls these.
#pragma once

#include <string>

namespace sound {

// "none" before MIDASinit and after MIDASclose; then "sdl", "wav" or "silent".
const char* OutputName();
// Effect voices sounding now (the mixer's own view).
int ActiveEffectVoices();
// Buffers a sound card's device thread has mixed so far (0 for the WAV file and the silent
// device).
unsigned long long OutputBuffersRendered();
// The machine time up to which everything the game did is in what a sound card has taken so
// far: a sound started at machine time t is first heard in the buffer taken once this reaches
// t (0 for the WAV file and the silent device). Any thread, between MIDASinit and MIDASclose.
unsigned long long OutputHeardUntilUs();
// How many times a sample loaded from this file (the name as the program passed it) has been
// started since MIDASstartup: a game's sound effects, counted as the sound card hears them.
unsigned long long SamplePlays(const std::string& file_name);

}  // namespace sound
