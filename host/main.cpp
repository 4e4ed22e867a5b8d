// The process's entry point: the host runs the game on its virtual PC.
#include "game/vexalune.h"
#include "host/program.h"
#include "host/run.h"

int main(int argc, char** argv) {
  return host::Run(VexaluneMain, argc, argv, host::LoadVexalune, host::ReadVexalune);
}
