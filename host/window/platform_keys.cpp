#include "host/window/platform_keys.h"

namespace host::window {

PlatformAction PlatformKeyAction(SDL_Scancode key, bool alt) {
  switch (key) {
    // The Pause key would reach the game as Ctrl+Num Lock, one of its break combinations:
    // a player pressing it means pause, never "User terminated".
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_F3:
      return PlatformAction::kPause;
    case SDL_SCANCODE_F2:
      return PlatformAction::kNewGame;
    case SDL_SCANCODE_F6:
      return PlatformAction::kMute;
    case SDL_SCANCODE_F7:
      return PlatformAction::kVolumeDown;
    case SDL_SCANCODE_F8:
      return PlatformAction::kVolumeUp;
    case SDL_SCANCODE_F12:
      return PlatformAction::kSnapshot;
    case SDL_SCANCODE_F9:
      return PlatformAction::kGifClip;
    case SDL_SCANCODE_F5:
      return PlatformAction::kBestScores;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return alt ? PlatformAction::kFullscreen : PlatformAction::kNone;
    default:
      return PlatformAction::kNone;
  }
}

}  // namespace host::window
