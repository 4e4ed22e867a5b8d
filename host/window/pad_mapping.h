// What each button of a game controller does: a PC key held while the button is (as the
// grey arrows, Space, Esc), or one of the window's own actions (pause, volume, new game).
// The d-pad's four buttons are buttons like any other; the left stick always stands for the
// grey arrows.
//
// Parsed by the settings module (host/settings.h) on the main thread; read by the gamepads
// (host/window/gamepads.h) on the window thread. No SDL calls beyond its names' tables.
#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "host/window/platform_keys.h"

namespace host::window {

struct PadTarget {
  SDL_Scancode pc_key = SDL_SCANCODE_UNKNOWN;        // held while the button is down
  PlatformAction action = PlatformAction::kNone;     // or done when it goes down
};

struct PadMapping {
  std::array<PadTarget, SDL_CONTROLLER_BUTTON_MAX> buttons{};
};

// The mapping players get without a setting: d-pad as the grey arrows, the south button (A on
// an Xbox pad, cross on a PlayStation one) as Space, Start as pause, Back as Esc, the
// shoulders as volume down and up.
constexpr const char* kDefaultPadMapping =
    "dpleft=Left,dpright=Right,dpup=Up,dpdown=Down,a=Space,start=pause,back=Escape,"
    "leftshoulder=volume-down,rightshoulder=volume-up";

// "BUTTON=TARGET,...": SDL's button names (a, b, x, y, back, start, leftshoulder, dpleft, ...)
// and for the target a PC key by SDL's key name, or pause, new-game, mute, volume-down,
// volume-up. Buttons not named do nothing. nullopt and one line in *error for a name that is
// neither, or a button given twice.
std::optional<PadMapping> ParsePadMapping(std::string_view text, std::string* error);
// kDefaultPadMapping, parsed (without SDL's name tables).
PadMapping DefaultPadMapping();

}  // namespace host::window
