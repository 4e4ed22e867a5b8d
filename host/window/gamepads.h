// Game controllers, through SDL's game controller API, plugged in before the game or while it
// runs: each button does what the pad mapping says (a PC key held, or one of the window's own
// actions), and the left stick, pushed past half way, holds the grey arrows. A key held this
// way goes through the key router and the live keys like a key on the keyboard, typematic
// repeat and all.
//
// Threads: the window thread only, which owns SDL's events (it initialises SDL's game
// controller subsystem before making this, and quits it after).
#pragma once

#include <SDL2/SDL.h>

#include <bitset>
#include <vector>

#include "host/window/key_router.h"
#include "host/window/pad_mapping.h"

namespace host::window {

class Gamepads {
 public:
  // The stick holds an arrow past this much of its travel and lets it go below kRelease.
  static constexpr int kPress = 16384;
  static constexpr int kRelease = 8192;

  Gamepads(KeyRouter& router, const PadMapping& mapping);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // A controller event (others are ignored). Returns the window's action a button press
  // stands for, kNone otherwise.
  PlatformAction Handle(const SDL_Event& e);
  // After the router let every key go (focus lost, pause): nothing is held any more.
  void Forget();
  int count() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::bitset<SDL_CONTROLLER_BUTTON_MAX> down;
    int stick_x = 0, stick_y = 0;  // -1, 0, 1: which arrow the stick holds on each axis
  };
  Pad* Find(SDL_JoystickID id);
  void Button(Pad& p, int button, bool down);
  void Stick(int* held, int value, SDL_Scancode negative, SDL_Scancode positive);
  void LetGoAll(Pad& p);

  KeyRouter& router_;
  PadMapping mapping_;
  std::vector<Pad> pads_;
  PlatformAction action_ = PlatformAction::kNone;  // of the event being handled
};

}  // namespace host::window
