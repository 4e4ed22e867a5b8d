// The keys the window keeps for itself: the game never sees them. Chosen among keys the game
// reads for nothing (it reads the grey arrows, Space and Esc, and for its break combinations
// Ctrl, Alt, C, Num Lock and Del): function keys, the Pause key and Alt+Enter.
//
// Called by the key router (host/window/key_router.h) on the window thread for every key that
// goes down, and by the tests. Pure: no SDL calls beyond its key names.
#pragma once

#include <SDL2/SDL_scancode.h>

namespace host::window {

enum class PlatformAction {
  kNone,  // a key for the game
  kPause,
  kNewGame,
  kVolumeDown,
  kVolumeUp,
  kMute,
  kFullscreen,
  kSnapshot,
  kGifClip,  // the last 10 s as a GIF
  kBestScores,  // the best scores over the picture, and away again
};

// What the key does when it goes down with Alt held (alt) or not.
PlatformAction PlatformKeyAction(SDL_Scancode key, bool alt);

// For the window's title: the keys a player needs to know about, short.
constexpr const char* kTitleHint = "F2 new game  F3 pause  F7/F8 volume  F6 mute";

}  // namespace host::window
