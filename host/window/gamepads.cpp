#include "host/window/gamepads.h"

#include <algorithm>

namespace host::window {

Gamepads::Gamepads(KeyRouter& router, const PadMapping& mapping) : router_(router), mapping_(mapping) {}

Gamepads::~Gamepads() {
  for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
}

Gamepads::Pad* Gamepads::Find(SDL_JoystickID id) {
  for (Pad& p : pads_)
    if (p.id == id) return &p;
  return nullptr;
}

PlatformAction Gamepads::Handle(const SDL_Event& e) {
  action_ = PlatformAction::kNone;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // Sent for every controller present when the subsystem starts, and for each plugged in.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) break;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (Find(id)) {
        SDL_GameControllerClose(c);  // opened twice: SDL counts, one close
        break;
      }
      pads_.push_back(Pad{c, id, {}, 0, 0});
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      Pad* p = Find(e.cdevice.which);
      if (!p) break;
      // Unplugged with a button down: the game sees it come up.
      LetGoAll(*p);
      SDL_GameControllerClose(p->controller);
      pads_.erase(pads_.begin() + (p - pads_.data()));
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* p = Find(e.cbutton.which))
        Button(*p, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* p = Find(e.caxis.which)) {
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
          Stick(&p->stick_x, e.caxis.value, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT);
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
          Stick(&p->stick_y, e.caxis.value, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN);
      }
      break;
    default:
      break;
  }
  return action_;
}

void Gamepads::Button(Pad& p, int button, bool down) {
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX || p.down[button] == down) return;
  p.down[button] = down;
  const PadTarget& t = mapping_.buttons[button];
  if (t.action != PlatformAction::kNone) {
    if (down) action_ = t.action;
  } else if (t.pc_key != SDL_SCANCODE_UNKNOWN) {
    if (down) {
      router_.HoldPcKey(t.pc_key);
    } else {
      router_.LetGoPcKey(t.pc_key);
    }
  }
}

void Gamepads::Stick(int* held, int value, SDL_Scancode negative, SDL_Scancode positive) {
  // Past half way it holds that arrow; back under a quarter it lets go (no chatter at the
  // edge); across the middle at once it swaps arrows.
  int want = *held;
  if (value <= -kPress) want = -1;
  else if (value >= kPress) want = 1;
  else if (std::abs(value) < kRelease) want = 0;
  if (want == *held) return;
  if (*held != 0) router_.LetGoPcKey(*held < 0 ? negative : positive);
  if (want != 0) router_.HoldPcKey(want < 0 ? negative : positive);
  *held = want;
}

void Gamepads::LetGoAll(Pad& p) {
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (p.down[b]) Button(p, b, false);
  Stick(&p.stick_x, 0, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT);
  Stick(&p.stick_y, 0, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN);
}

void Gamepads::Forget() {
  for (Pad& p : pads_) {
    p.down.reset();
    p.stick_x = p.stick_y = 0;
  }
}

}  // namespace host::window
