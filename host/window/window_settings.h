// How the window shows the game. Read with every other setting by the settings module
// (host/settings.h), on the main thread; the window thread gets its own copy.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/key_bindings.h"
#include "host/window/pad_mapping.h"

namespace host::window {

enum class Aspect {
  kFourThree,  // the monitor the game was drawn for: 320x200 on a 4:3 tube, pixels 1.2 tall
  kSquare,     // one pixel one square
};

enum class Filter {
  kSharp,    // integer prescale, then linear to the window: crisp and evenly sized pixels
  kInteger,  // largest whole-number scale only, black borders round it
  kNearest,  // nearest-neighbour to the window: fills it, pixels of uneven size
};

// What F12 writes.
enum class ShotSize {
  kWindow,   // the picture as the window shows it, at its size there, through its filter
  kFixed,    // the same at 1280x960 (1280x800 when square), whatever the window's size
  kExact,    // the machine's 320x200 frame, an indexed PNG with the DAC as its palette
};

struct WindowSettings {
  // The window opens at scale x 320x240 (4:3) or scale x 320x200 (square); 0: the largest
  // that fits the display.
  int scale = 0;
  bool fullscreen = false;
  Aspect aspect = Aspect::kFourThree;
  Filter filter = Filter::kSharp;
  std::uint32_t typematic_delay_ms = 500;  // a held key starts repeating after this
  std::uint32_t typematic_rate_hz = 30;    // then repeats this many times a second; 0: never
  KeyBindings bindings;                    // none: every key sends its own
  std::string key_bindings;                // the text they were read from (key_bindings.h)
  PadMapping pad = DefaultPadMapping();    // what a game controller's buttons do
  std::string pad_mapping = kDefaultPadMapping;  // the text it was read from
  bool pause_on_focus_loss = false;
  int volume = 100;  // the sound card's output, percent
  bool muted = false;
  // While nobody plays (the window just opened, a while after Game over) the demo plays;
  // off: the machine is held at its first frame instead. Either way a key starts a game.
  bool demo = true;
  ShotSize shot_size = ShotSize::kWindow;
};

}  // namespace host::window
