// The process's entry point: the host runs the game on its virtual PC.
#include "host/run.h"

#if VEXALUNE_HAVE_GAME
#include "game/vexalune.h"
#else
#include <cstdio>
static int VexaluneMain() {
  std::fputs("vexalune: the game is not built\n", stderr);
  return 1;
}
#endif

int main() {
#if VEXALUNE_HAVE_WINDOW
  return host::Run(VexaluneMain, host::MakeWindowFrontEnd);
#else
  return host::Run(VexaluneMain, nullptr);
#endif
}
