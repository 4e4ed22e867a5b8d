// The PC keyboard as the game's keyboard driver hears it: every key of a 102-key keyboard
// (plus the three Windows keys) by its physical position, as the bytes of scan-code set 1
// that the keyboard controller hands to port 0x60.
//
// Called by the window's live keys (host/window/live_keys.h) on the main thread when a key
// event is taken in, and by the tests. Pure: no state, no SDL calls beyond its key names.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <array>
#include <cstdint>
#include <span>

namespace host::window {

// One key's bytes: at most six (Pause sends E1 1D 45 E1 9D C5).
struct KeyBytes {
  std::array<std::uint8_t, 6> bytes{};
  std::uint8_t size = 0;

  bool empty() const { return size == 0; }
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// The make code the keyboard sends when the key goes down (and again on every typematic
// repeat). Empty for a key the PC keyboard does not have.
KeyBytes MakeBytes(SDL_Scancode key);
// The break code sent when the key comes up. Empty for Pause, which sends its whole
// sequence on the press and nothing on release, and for keys the PC keyboard lacks.
KeyBytes BreakBytes(SDL_Scancode key);

}  // namespace host::window
