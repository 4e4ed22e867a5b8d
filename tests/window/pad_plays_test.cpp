// The real game on a fast machine, played with nothing but a game controller through SDL's
// virtual joystick: the d-pad steers the ship, the south button fires, Back leaves the game.
// The pad's events go the window's own way: gamepads, key router, live keys.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>

#include "game/vexalune.h"
#include "host/window/gamepads.h"
#include "host/window/key_router.h"
#include "host/window/live_keys.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/scanout.h"

namespace host::window {
namespace {

using Picture = std::array<std::uint8_t, machine::kScreenBytes>;

// Presses and releases of the pad's buttons at frames of the game (counted from its first
// frame in mode 13h), and copies of the frames the test looks at.
class PadPlayer : public machine::FrameSink {
 public:
  PadPlayer(Gamepads& pads, SDL_Joystick* stick) : pads_(pads), stick_(stick) {}
  std::map<int, std::pair<SDL_GameControllerButton, bool>> presses;
  std::map<int, Picture> kept;  // frame number -> its pixels, for the frames asked for

  void OnScanOut(const machine::ScanOut& f) override {
    if (f.mode != 0x13) return;
    const int k = frame_++;
    if (auto it = kept.find(k); it != kept.end()) it->second = f.pixels;
    if (auto it = presses.find(k); it != presses.end()) {
      SDL_JoystickSetVirtualButton(stick_, it->second.first, it->second.second ? 1 : 0);
      SDL_JoystickUpdate();
      SDL_Event e;
      while (SDL_PollEvent(&e)) pads_.Handle(e);
    }
  }

 private:
  Gamepads& pads_;
  SDL_Joystick* stick_;
  int frame_ = 0;
};

// The sideways shift that best lays the ship's rows (170-199, 40 wide at x 140 + from_x) of
// `from` onto `to`.
int ShipShift(const Picture& from, const Picture& to, int from_x = 0) {
  int best = 0, best_misses = INT_MAX;
  for (int dx = -140; dx <= 140; ++dx) {
    int misses = 0;
    for (int y = 170; y < 200; ++y)
      for (int x = 140 + from_x; x < 180 + from_x; ++x) {
        const int tx = x + dx;
        if (tx < 0 || tx >= 320 || to[y * 320 + tx] != from[y * 320 + x]) ++misses;
      }
    if (misses < best_misses) best_misses = misses, best = dx;
  }
  return best;
}

TEST(PadPlaysTheGame, TheDpadSteersTheSouthButtonFiresAndBackLeaves) {
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_EQ(chdir(VX_RUN_DIR), 0) << "the game's data files";
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  {
    machine::Machine m(machine::Config{machine::ClockMode::kFast, 1000});
    machine::Machine::Bind bind(m);
    LiveKeys keys(500, 30);
    KeyRouter router(keys, KeyBindings());
    Gamepads pads(router, DefaultPadMapping());
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual pad";
    SDL_Joystick* stick = SDL_JoystickOpen(SDL_JoystickAttachVirtualEx(&desc));
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads.Handle(e);
    ASSERT_EQ(pads.count(), 1);

    PadPlayer player(pads, stick);
    // Three taps of the d-pad's right, each held for four frames; then a shot; then Back.
    player.presses = {{60, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true}},  {64, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false}},
                      {68, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true}},  {72, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false}},
                      {76, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true}},  {80, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false}},
                      {90, {SDL_CONTROLLER_BUTTON_A, true}},           {94, {SDL_CONTROLLER_BUTTON_A, false}},
                      {110, {SDL_CONTROLLER_BUTTON_BACK, true}},       {114, {SDL_CONTROLLER_BUTTON_BACK, false}}};
    player.kept = {{59, {}}, {89, {}}, {100, {}}};
    m.AddFrameSink(&player);
    m.AddEventSource(&keys);
    int status = -1;
    try {
      status = VexaluneMain();
    } catch (const pc::ProcessExit& exit) {
      status = exit.status;
    }
    try {
      m.RunCleanups();
    } catch (const pc::ProcessExit&) {
    }
    m.RemoveEventSource(&keys);
    m.RemoveFrameSink(&player);
    SDL_JoystickClose(stick);

    EXPECT_EQ(status, 0) << "Back is Esc: the game's orderly way out";
    const Picture& start = player.kept[59];
    const Picture& moved = player.kept[89];
    const Picture& fired = player.kept[100];
    // 1, 2, then 3 pixels: three presses of a held key, as the keyboard's arrow gives.
    EXPECT_EQ(ShipShift(start, moved), 6);
    // The shot climbs from the ship's nose (x + 18, four pixels wide) in the score's colour.
    int shot = 0;
    for (int y = 100; y < 170; ++y)
      for (int x = 146 + 18; x < 146 + 22; ++x) shot += fired[y * 320 + x] == 50 && moved[y * 320 + x] != 50;
    EXPECT_GT(shot, 0);
  }
  SDL_Quit();
  ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace
}  // namespace host::window
