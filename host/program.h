// The game as the host runs it: its entry point, the load that puts its variables back as
// DOS leaves them for each power-on, and the platform's read-only view of its game. One copy
// for the desktop's program, the page's and the tests that run the game in their process.
//
// Who calls: host/main.cpp and host/web/web_main.cpp hand them to the host; tests likewise.
#pragma once

#include "host/game_view.h"

namespace host {

// The PC's reset button loads the program again as DOS loads it from disk: its variables as
// the file holds them (the keyboard's vector and the sound kit are put back by the game's own
// clean-ups, which run first).
void LoadVexalune();

// What the platform may know of a game (host/game_view.h).
GameView ReadVexalune();

}  // namespace host
