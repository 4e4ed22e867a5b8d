// What the kit is doing, for the tests and benchmarks that check it from outside; the game
// never calls these.
#pragma once

namespace sound {

// "none" before MIDASinit and after MIDASclose; then "sdl", "wav" or "silent".
const char* OutputName();
// Effect voices sounding now (the mixer's own view).
int ActiveEffectVoices();
// Buffers a sound card's device thread has mixed so far (0 for the WAV file and the silent
// device).
unsigned long long OutputBuffersRendered();

}  // namespace sound
