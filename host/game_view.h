// The game's state as the platform sees it: a read-only view of the few things a new game
// starts again from (in a game or over, the score, the speed level). The platform reads it to
// know when a game is over and what it scored; nothing writes through it, and the game does
// not know it is there.
//
// Who calls: host/main.cpp gives host::Run the program's reader (it knows the program's
// variables, as it knows how to load them again for a new game); host::Run installs it with
// SetGameViewReader before the first machine powers on (the page's main, host/web/web_main.cpp,
// installs it itself). Front ends, the run recorder, the viewers and the
// tests call ReadGameView on the machine's thread (the main thread: in a frame sink, an event
// source, or between two lives of the machine), never from a thread of their own.
#pragma once

#include <optional>

namespace host {

struct GameView {
  bool in_game = true;  // false from the moment the game is over
  int score = 0;
  int speed_level = 0;  // 0..4
};

using GameViewReader = GameView (*)();

// nullptr: no program's view (a stand-in program in a test); ReadGameView then has none.
void SetGameViewReader(GameViewReader reader);
std::optional<GameView> ReadGameView();

}  // namespace host
