#include "host/program.h"

#include "game/vexalune.h"
#include "input/keyboard.h"
#include "sound/kit_status.h"

namespace host {
namespace {

// The score lives in the playfield, which the program keeps to itself; but every hit, and
// nothing else, sets off the explosion, so the sound kit's count of it is the count of hits,
// 10 points each. The speed level follows the score as the playfield raises it: one level
// each time a hit takes the score past the next 250 points, at most 4.
constexpr int kPointsPerHit = 10;
constexpr int kPointsPerLevel = 250;
constexpr int kTopLevel = 4;

}  // namespace

void LoadVexalune() {
  frameCount = 0;
  bInGame = true;
  for (volatile std::uint8_t& k : key) k = 0;
  keystate = 0;
}

GameView ReadVexalune() {
  GameView view;
  view.in_game = bInGame;
  view.score = static_cast<int>(sound::SamplePlays("m_exp.wav")) * kPointsPerHit;
  while (view.speed_level < kTopLevel && view.score > (view.speed_level + 1) * kPointsPerLevel) ++view.speed_level;
  return view;
}

}  // namespace host
