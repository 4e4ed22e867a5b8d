// Key bindings: which PC key each key of the player's keyboard sends, by physical position.
// Unbound keys send their own PC key. A binding takes the host key away from its own PC key:
// with Keypad_4=Left the keypad's 4 is the grey Left arrow and no longer the keypad's 4.
//
// Parsed on the main thread when the window starts (from the key bindings setting); read by
// the key router on the window thread.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace host::window {

class KeyBindings {
 public:
  KeyBindings();
  // The PC key that host key sends.
  SDL_Scancode Target(SDL_Scancode host_key) const;
  void Bind(SDL_Scancode host_key, SDL_Scancode pc_key) { target_[host_key] = pc_key; }

 private:
  std::array<SDL_Scancode, SDL_NUM_SCANCODES> target_;
};

// "HOST=PC,HOST=PC..." with SDL's key names, any case, '_' for a space (Keypad_4, Left,
// Right_Ctrl, W). Empty: no bindings. nullopt and one line in *error for a name SDL does not
// know, a PC key the PC keyboard does not have, a host key the window keeps for itself, or a
// host key bound twice.
std::optional<KeyBindings> ParseKeyBindings(std::string_view text, std::string* error);

// An item of a setting's comma list without the spaces and tabs around it (the gamepad
// mapping's list is read the same way).
std::string_view TrimBlanks(std::string_view s);

// A key by its SDL name, any case, '_' for a space; SDL_SCANCODE_UNKNOWN when there is none.
SDL_Scancode KeyByName(std::string_view name);

}  // namespace host::window
