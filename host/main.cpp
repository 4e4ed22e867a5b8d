// The process's entry point: the host runs the game on its virtual PC.
#include "game/vexalune.h"
#include "host/run.h"
#include "input/keyboard.h"
#include "sound/kit_status.h"

namespace {

// The PC's reset button loads the program again as DOS loads it from disk: its variables as
// the file holds them. These are the ones the game changes as it runs; the keyboard's vector
// and the sound kit are put back by the game's own clean-ups, which run first.
void LoadVexalune() {
  frameCount = 0;
  bInGame = true;
  for (volatile std::uint8_t& k : key) k = 0;
  keystate = 0;
}

// What the platform may know of a game. The score lives in the playfield, which the program
// keeps to itself; but every hit, and nothing else, sets off the explosion, so the sound kit's
// count of it is the count of hits, 10 points each. The speed level follows the score as the
// playfield raises it: one level each time a hit takes the score past the next 250 points,
// at most 4.
constexpr int kPointsPerHit = 10;
constexpr int kPointsPerLevel = 250;
constexpr int kTopLevel = 4;

host::GameView ReadVexalune() {
  host::GameView view;
  view.in_game = bInGame;
  view.score = static_cast<int>(sound::SamplePlays("m_exp.wav")) * kPointsPerHit;
  while (view.speed_level < kTopLevel && view.score > (view.speed_level + 1) * kPointsPerLevel) ++view.speed_level;
  return view;
}

}  // namespace

int main(int argc, char** argv) { return host::Run(VexaluneMain, argc, argv, LoadVexalune, ReadVexalune); }
