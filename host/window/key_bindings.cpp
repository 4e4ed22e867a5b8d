/*
 * Turns the bindings text into a table from host key to PC key. The table starts with each key
 * sending itself, and parsing overwrites one entry per accepted item. Names are looked up through
 * SDL and each pair is checked before it is bound; the first bad item ends the parse with an error
 * and no table.
 */
#include "host/window/key_bindings.h"

#include <SDL2/SDL_keyboard.h>

#include <bitset>

#include "host/window/platform_keys.h"
#include "host/window/scancodes.h"

namespace host::window {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

namespace {

std::string Refused(std::string_view item, std::string_view why) {
  std::string s("key binding \"");
  s.append(item).append("\": ").append(why);
  return s;
}

}  // namespace

KeyBindings::KeyBindings() {
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) target_[k] = static_cast<SDL_Scancode>(k);
}

SDL_Scancode KeyBindings::Target(SDL_Scancode host_key) const {
  if (host_key < 0 || host_key >= SDL_NUM_SCANCODES) return SDL_SCANCODE_UNKNOWN;
  return target_[host_key];
}

SDL_Scancode KeyByName(std::string_view name) {
  // A copy, since the underscores are rewritten and SDL needs a terminated string, which a view
  // does not promise.
  std::string n(TrimBlanks(name));
  for (char& c : n)
    if (c == '_') c = ' ';
  if (n.empty()) return SDL_SCANCODE_UNKNOWN;
  return SDL_GetScancodeFromName(n.c_str());
}

std::optional<KeyBindings> ParseKeyBindings(std::string_view text, std::string* error) {
  KeyBindings b;
  std::bitset<SDL_NUM_SCANCODES> bound;
  while (!TrimBlanks(text).empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = TrimBlanks(text.substr(0, comma));
    // "W=Up,,A=Left" gives "W=Up" and leaves ",A=Left", whose comma at 0 makes the next item
    // empty.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;  // a trailing or doubled comma
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      *error = Refused(item, "expected HOST_KEY=PC_KEY");
      return std::nullopt;
    }
    const std::string_view host_name = TrimBlanks(item.substr(0, eq)), pc_name = TrimBlanks(item.substr(eq + 1));
    const SDL_Scancode host = KeyByName(host_name), pc = KeyByName(pc_name);
    if (host == SDL_SCANCODE_UNKNOWN) {
      *error = Refused(item, std::string("no key is called \"").append(host_name).append("\""));
      return std::nullopt;
    }
    if (pc == SDL_SCANCODE_UNKNOWN || MakeBytes(pc).empty()) {
      *error = Refused(item, std::string("the PC keyboard has no key \"").append(pc_name).append("\""));
      return std::nullopt;
    }
    // The router looks for a window action before any binding, so this one would never be reached.
    // Asked without Alt: a key that acts only with Alt is not refused.
    if (PlatformKeyAction(host, false) != PlatformAction::kNone) {
      *error = Refused(item, std::string(host_name).append(" is one of the window's own keys"));
      return std::nullopt;
    }
    // Tracked apart from the table, where W=W looks the same as no binding.
    if (bound[host]) {
      *error = Refused(item, std::string(host_name).append(" is bound twice"));
      return std::nullopt;
    }
    bound[host] = true;
    b.Bind(host, pc);
  }
  return b;
}

}  // namespace host::window
