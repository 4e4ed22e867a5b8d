/*
 * Turns the text of a gamepad mapping setting into a table with one target for each controller
 * button, and builds the default table without any text. ParsePadMapping cuts the text at commas,
 * resolves both names of each item and stops at the first bad one, so a caller gets a complete
 * mapping or none. DefaultPadMapping fills the same table straight from constants.
 */
#include "host/window/pad_mapping.h"

#include <bitset>

#include "host/window/key_bindings.h"
#include "host/window/scancodes.h"

namespace host::window {
namespace {

struct ActionName {
  const char* name;
  PlatformAction action;
};
constexpr ActionName kActions[] = {
    {"pause", PlatformAction::kPause},           {"new-game", PlatformAction::kNewGame},
    {"mute", PlatformAction::kMute},             {"volume-down", PlatformAction::kVolumeDown},
    {"volume-up", PlatformAction::kVolumeUp},
};

// The message quotes the whole trimmed item: for the item a it can read gamepad mapping "a":
// expected BUTTON=TARGET.
std::string Refused(std::string_view item, std::string_view why) {
  std::string s("gamepad mapping \"");
  s.append(item).append("\": ").append(why);
  return s;
}

}  // namespace

// error must point to a string, as it is written without a check, and it is left untouched on
// success. Empty text gives a mapping where no button does anything, not the default one.
std::optional<PadMapping> ParsePadMapping(std::string_view text, std::string* error) {
  PadMapping m;
  std::bitset<SDL_CONTROLLER_BUTTON_MAX> given;
  while (!TrimBlanks(text).empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = TrimBlanks(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // Doubled or trailing commas are harmless: "a=Space,,b=Escape," holds two items.
    if (item.empty()) continue;
    // The first equals sign splits the item, so "x==" means button x with the target "=".
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      *error = Refused(item, "expected BUTTON=TARGET");
      return std::nullopt;
    }
    const std::string button_name(TrimBlanks(item.substr(0, eq)));
    const std::string_view target = TrimBlanks(item.substr(eq + 1));
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(button_name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
      *error = Refused(item, std::string("no button is called \"").append(button_name).append("\""));
      return std::nullopt;
    }
    // The test for the invalid button, which is negative, has to come before this index.
    if (given[button]) {
      *error = Refused(item, button_name + " is given twice");
      return std::nullopt;
    }
    given[button] = true;
    PadTarget t;
    // Actions are tried before keys and match by exact case: "pause" is the action, while "Pause"
    // goes on to KeyByName.
    for (const ActionName& a : kActions)
      if (target == a.name) t.action = a.action;
    if (t.action == PlatformAction::kNone) {
      t.pc_key = KeyByName(target);
      if (t.pc_key == SDL_SCANCODE_UNKNOWN || MakeBytes(t.pc_key).empty()) {
        *error = Refused(item, std::string("\"").append(target).append(
                                   "\" is neither a PC key nor pause, new-game, mute, volume-down, volume-up"));
        return std::nullopt;
      }
    }
    m.buttons[button] = t;
  }
  return m;
}

PadMapping DefaultPadMapping() {
  // kDefaultPadMapping as ParsePadMapping reads it, written out: SDL's name tables would load
  // SDL2 at every start (every Settings holds this mapping), a headless one's too
  // (sdl/sdl_library.h). The pad tests hold the two the same.
  PadMapping m;
  // A target has either a key or an action here; buttons not listed, such as B, X and Y, keep
  // PadTarget's empty defaults.
  m.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT].pc_key = SDL_SCANCODE_LEFT;
  m.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT].pc_key = SDL_SCANCODE_RIGHT;
  m.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP].pc_key = SDL_SCANCODE_UP;
  m.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN].pc_key = SDL_SCANCODE_DOWN;
  m.buttons[SDL_CONTROLLER_BUTTON_A].pc_key = SDL_SCANCODE_SPACE;
  m.buttons[SDL_CONTROLLER_BUTTON_START].action = PlatformAction::kPause;
  m.buttons[SDL_CONTROLLER_BUTTON_BACK].pc_key = SDL_SCANCODE_ESCAPE;
  m.buttons[SDL_CONTROLLER_BUTTON_LEFTSHOULDER].action = PlatformAction::kVolumeDown;
  m.buttons[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER].action = PlatformAction::kVolumeUp;
  return m;
}

}  // namespace host::window
