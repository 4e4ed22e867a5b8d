// The game's main program. host/main.cpp calls it on the main thread once the machine is
// bound and the front end has started; it returns the game's exit status after an orderly
// shutdown (Esc), and every other way out leaves through pc::exit.
#pragma once

#include <cstdint>

int VexaluneMain();

// The tick counter: 0 at start, one more every 2 ms from the sound kit's timer once the game
// has registered TimerCallback. Written only by TimerCallback (at interrupt time); the main
// loop and the playfield's update routines only read it.
extern volatile std::uint32_t frameCount;
// True until a meteor reaches the bottom line (the playfield's meteor update clears it, once);
// gates movement and the game's keys.
extern bool bInGame;

// The kit's timer callback, called before each retrace slot at 500 Hz. Only counts.
void TimerCallback();
// The one way out for every sound-kit failure: text mode, "MIDAS error: ..." on standard
// output, the keyboard handler removed, the kit closed, status 666. Called by the main program
// and by the playfield's explosion.
[[noreturn]] void MIDASerror();
