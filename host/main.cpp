// The process's entry point: the host runs the game on its virtual PC.
#include "game/vexalune.h"
#include "host/run.h"
#include "input/keyboard.h"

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

}  // namespace

int main(int argc, char** argv) { return host::Run(VexaluneMain, argc, argv, LoadVexalune); }
