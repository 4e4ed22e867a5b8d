// The game's main program. host/main.cpp calls it on the main thread once the machine is
// bound and the front end has started; it returns the game's exit status after an orderly
// shutdown (Esc), and every other way out leaves through pc::exit.
#pragma once

int VexaluneMain();
