// Game controllers through SDL's virtual joystick: plugged in, steering and firing as the grey
// arrows and Space, the window's own buttons, and unplugged with a button down. No device and
// no display needed.
#include "host/window/gamepads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/window/key_router.h"
#include "machine/keyboard_controller.h"

namespace host::window {
namespace {

using machine::Machine;

class Pads : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    m.AddEventSource(&keys);
    m.keyboard().SetPushObserver([this](std::uint64_t, std::uint8_t b) {
      char buf[4];
      std::snprintf(buf, sizeof buf, pushed.empty() ? "%02x" : " %02x", b);
      pushed += buf;
    });
  }
  void TearDown() override {
    m.RemoveEventSource(&keys);
    pads.reset();
    if (stick) SDL_JoystickClose(stick);
    SDL_Quit();
  }
  // Plugs in a pad with every button and axis of SDL's standard controller.
  int PlugIn() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    stick = SDL_JoystickOpen(index);
    Pump();
    return index;
  }
  // SDL's events so far, through the gamepads, as the window thread takes them.
  void Pump() {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      const PlatformAction a = pads->Handle(e);
      if (a != PlatformAction::kNone) actions.push_back(a);
    }
  }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(stick, b, down ? 1 : 0);
    Pump();
  }
  void Axis(SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(stick, a, static_cast<Sint16>(value));
    Pump();
  }
  // What reached the keyboard controller since the last call.
  std::string Sent(std::uint64_t run_us = 1000) {
    m.RunUntil([&, until = m.NowUs() + run_us] { return m.NowUs() >= until; });
    return std::exchange(pushed, "");
  }

  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  LiveKeys keys{500, 30};
  KeyRouter router{keys, KeyBindings()};
  std::unique_ptr<Gamepads> pads = std::make_unique<Gamepads>(router, DefaultPadMapping());
  SDL_Joystick* stick = nullptr;
  std::string pushed;
  std::vector<PlatformAction> actions;
};

TEST_F(Pads, TheDpadAndTheStickSteerAndTheSouthButtonFires) {
  PlugIn();
  ASSERT_EQ(pads->count(), 1);
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(Sent(), "e0 4d");
  // Held, it repeats as a held key does: after 500 ms, 30 a second.
  EXPECT_EQ(Sent(540000), "e0 4d e0 4d");
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_EQ(Sent(), "e0 cd");
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(Sent(), "39 b9");
  // The stick past half way holds an arrow, lets it go near the middle, and swaps sides.
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_EQ(Sent(), "e0 4b");
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -12000);  // between the two marks: still held
  EXPECT_EQ(Sent(), "");
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  EXPECT_EQ(Sent(), "e0 cb e0 4d");
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 2000);
  EXPECT_EQ(Sent(), "e0 cd");
  // Back is Esc.
  Button(SDL_CONTROLLER_BUTTON_BACK, true);
  Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_EQ(Sent(), "01 81");
  EXPECT_TRUE(actions.empty());
}

TEST_F(Pads, StartAndTheShouldersAreTheWindowsAndUnpluggingLetsGo) {
  PlugIn();
  for (auto b : {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                 SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}) {
    Button(b, true);
    Button(b, false);
  }
  EXPECT_EQ(actions, (std::vector<PlatformAction>{PlatformAction::kPause, PlatformAction::kVolumeDown,
                                                  PlatformAction::kVolumeUp}));
  EXPECT_EQ(Sent(), "");
  // Space held on the pad when it is pulled out: the game sees Space come up.
  Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Sent(), "39");
  SDL_JoystickClose(stick);
  stick = nullptr;
  SDL_JoystickDetachVirtual(0);
  Pump();
  EXPECT_EQ(pads->count(), 0);
  EXPECT_EQ(Sent(), "b9");
  // Plugged in again: it plays again.
  PlugIn();
  EXPECT_EQ(pads->count(), 1);
  Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(Sent(), "e0 4b");
}

// The default mapping is written out, not parsed at start-up: it must be what its text says.
TEST(PadMapping, TheDefaultIsItsTextParsed) {
  std::string error;
  const auto parsed = ParsePadMapping(kDefaultPadMapping, &error);
  ASSERT_TRUE(parsed) << error;
  const PadMapping written = DefaultPadMapping();
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)));
    EXPECT_EQ(written.buttons[b].pc_key, parsed->buttons[b].pc_key);
    EXPECT_EQ(written.buttons[b].action, parsed->buttons[b].action);
  }
}

TEST(PadMapping, ReadsButtonsAndTargetsAndRefusesWhatIsNeither) {
  std::string error;
  const auto m = ParsePadMapping("x=Space, y = new-game ,b=Keypad_5", &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->buttons[SDL_CONTROLLER_BUTTON_X].pc_key, SDL_SCANCODE_SPACE);
  EXPECT_EQ(m->buttons[SDL_CONTROLLER_BUTTON_Y].action, PlatformAction::kNewGame);
  EXPECT_EQ(m->buttons[SDL_CONTROLLER_BUTTON_B].pc_key, SDL_SCANCODE_KP_5);
  EXPECT_EQ(m->buttons[SDL_CONTROLLER_BUTTON_A].pc_key, SDL_SCANCODE_UNKNOWN);  // not named: nothing
  const std::pair<const char*, const char*> kBad[] = {
      {"a", "expected BUTTON=TARGET"},
      {"z=Space", "no button is called \"z\""},
      {"a=jump", "\"jump\" is neither a PC key nor"},
      {"a=Space,a=Left", "a is given twice"},
  };
  for (const auto& [text, why] : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParsePadMapping(text, &error));
    EXPECT_NE(error.find(why), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace host::window
