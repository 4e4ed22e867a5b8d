/*
 * Holds one reader function for the whole process; until one is installed, reading yields nothing.
 */
#include "host/game_view.h"

namespace host {
namespace {

GameViewReader installed = nullptr;

}  // namespace

void SetGameViewReader(GameViewReader reader) { installed = reader; }

std::optional<GameView> ReadGameView() {
  if (installed == nullptr) return std::nullopt;
  return installed();
}

}  // namespace host
