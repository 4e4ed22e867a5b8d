#include "host/window/platform_keys.h"

namespace host::window {

PlatformAction PlatformKeyAction(SDL_Scancode key, bool alt) {
  switch (key) {
    case SDL_SCANCODE_F6:
      return PlatformAction::kMute;
    case SDL_SCANCODE_F7:
      return PlatformAction::kVolumeDown;
    case SDL_SCANCODE_F8:
      return PlatformAction::kVolumeUp;
    case SDL_SCANCODE_F12:
      return PlatformAction::kSnapshot;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return alt ? PlatformAction::kFullscreen : PlatformAction::kNone;
    default:
      return PlatformAction::kNone;
  }
}

}  // namespace host::window
