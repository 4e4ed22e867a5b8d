// The window's key path: every key and gamepad control the window thread hears goes through
// here. The window's own keys (host/window/platform_keys.h) come back as actions and never
// reach the game; the rest go, through the key bindings, to the live keys (the PC keyboard).
//
// Several controls may hold one PC key (grey Right, a Keypad_6 bound to it, the d-pad): it
// goes down with the first and up with the last, as one key would.
//
// Threads: the window thread only (it then wakes the machine). Pure beyond LiveKeys.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <array>
#include <cstdint>

#include "host/window/key_bindings.h"
#include "host/window/live_keys.h"
#include "host/window/platform_keys.h"

namespace host::window {

class KeyRouter {
 public:
  KeyRouter(LiveKeys& keys, const KeyBindings& bindings);

  // A key went down (not the desktop's own repeat; that never comes here). Returns the
  // window's action for it, or kNone after pressing its PC key (unless held).
  PlatformAction KeyDown(SDL_Scancode key, bool alt);
  void KeyUp(SDL_Scancode key);

  // A control other than a key (a gamepad's) holding a PC key, or letting it go.
  void HoldPcKey(SDL_Scancode pc_key);
  void LetGoPcKey(SDL_Scancode pc_key);

  // Focus lost, or the game paused: every PC key held comes up, and the keys and controls
  // still down are forgotten (their releases do nothing).
  void ReleaseAll();
  // While held, game keys go nowhere (the game is paused); the window's keys still act.
  void set_held(bool held) { held_ = held; }

 private:
  void Press(SDL_Scancode pc);
  void Release(SDL_Scancode pc);

  LiveKeys& keys_;
  KeyBindings bindings_;
  bool held_ = false;
  // Per host key: the PC key its press sent (UNKNOWN: none, or it was the window's own).
  std::array<SDL_Scancode, SDL_NUM_SCANCODES> sent_{};
  std::array<std::uint8_t, SDL_NUM_SCANCODES> holders_{};  // per PC key
};

}  // namespace host::window
