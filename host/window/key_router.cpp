/*
 * Counts the controls holding each PC key, so that the live keys hear only the first press and the
 * last release. Host keys go through the bindings and are remembered in sent_; gamepad holds join
 * the same counts directly.
 */
#include "host/window/key_router.h"

namespace host::window {

KeyRouter::KeyRouter(LiveKeys& keys, const KeyBindings& bindings) : keys_(keys), bindings_(bindings) {
  sent_.fill(SDL_SCANCODE_UNKNOWN);
}

PlatformAction KeyRouter::KeyDown(SDL_Scancode key, bool alt) {
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return PlatformAction::kNone;
  const PlatformAction action = PlatformKeyAction(key, alt);
  // A second press of a key still in sent_ would add a count that its single release could not
  // take back.
  if (action != PlatformAction::kNone || held_ || sent_[key] != SDL_SCANCODE_UNKNOWN) return action;
  const SDL_Scancode pc = bindings_.Target(key);
  sent_[key] = pc;
  Press(pc);
  return PlatformAction::kNone;
}

void KeyRouter::KeyUp(SDL_Scancode key) {
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return;
  // Looked up from the press, not the bindings, so the same PC key is released.
  const SDL_Scancode pc = sent_[key];
  if (pc == SDL_SCANCODE_UNKNOWN) return;
  sent_[key] = SDL_SCANCODE_UNKNOWN;
  Release(pc);
}

void KeyRouter::HoldPcKey(SDL_Scancode pc_key) {
  if (held_ || pc_key <= SDL_SCANCODE_UNKNOWN || pc_key >= SDL_NUM_SCANCODES) return;
  Press(pc_key);
}

void KeyRouter::LetGoPcKey(SDL_Scancode pc_key) {
  if (pc_key <= SDL_SCANCODE_UNKNOWN || pc_key >= SDL_NUM_SCANCODES) return;
  Release(pc_key);
}

void KeyRouter::ReleaseAll() {
  sent_.fill(SDL_SCANCODE_UNKNOWN);
  holders_.fill(0);
  keys_.ReleaseAll();
}

void KeyRouter::Press(SDL_Scancode pc) {
  if (holders_[pc]++ == 0) keys_.Press(pc);
}

void KeyRouter::Release(SDL_Scancode pc) {
  if (holders_[pc] == 0) return;  // forgotten at a focus loss or a pause
  // Two holders count 2, 1, 0, and only the 0 releases.
  if (--holders_[pc] == 0) keys_.Release(pc);
}

}  // namespace host::window
