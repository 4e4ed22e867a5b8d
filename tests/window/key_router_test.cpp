// The window's key path on a fresh machine: which keys the window keeps (the game never sees
// them), which go to the game, and through which bindings.
#include "host/window/key_router.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/key_bindings.h"
#include "machine/keyboard_controller.h"

namespace host::window {
namespace {

using machine::Machine;

struct Router : ::testing::Test {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  LiveKeys keys{500, 0};
  std::string pushed;

  void SetUp() override {
    m.AddEventSource(&keys);
    m.keyboard().SetPushObserver([this](std::uint64_t, std::uint8_t b) {
      char buf[4];
      std::snprintf(buf, sizeof buf, pushed.empty() ? "%02x" : " %02x", b);
      pushed += buf;
    });
  }
  void TearDown() override { m.RemoveEventSource(&keys); }
  // What reached the keyboard controller since the last call.
  std::string Sent() {
    m.RunUntil([&, until = m.NowUs() + 1000] { return m.NowUs() >= until; });
    return std::exchange(pushed, "");
  }
};

TEST_F(Router, TheWindowsOwnKeysNeverReachTheGame) {
  struct Case {
    SDL_Scancode key;
    bool alt;
    PlatformAction action;
  };
  const Case kCases[] = {
      {SDL_SCANCODE_F3, false, PlatformAction::kPause},
      {SDL_SCANCODE_PAUSE, false, PlatformAction::kPause},
      {SDL_SCANCODE_F2, false, PlatformAction::kNewGame},
      {SDL_SCANCODE_F6, false, PlatformAction::kMute},
      {SDL_SCANCODE_F7, false, PlatformAction::kVolumeDown},
      {SDL_SCANCODE_F8, false, PlatformAction::kVolumeUp},
      {SDL_SCANCODE_F12, false, PlatformAction::kSnapshot},
      {SDL_SCANCODE_RETURN, true, PlatformAction::kFullscreen},
      {SDL_SCANCODE_KP_ENTER, true, PlatformAction::kFullscreen},
  };
  KeyRouter router(keys, KeyBindings());
  for (const Case& c : kCases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(router.KeyDown(c.key, c.alt), c.action);
    router.KeyUp(c.key);
    EXPECT_EQ(Sent(), "");
  }
  // The keys the game and its break combinations read are all the game's, Alt+Enter's
  // Enter alone included.
  const SDL_Scancode kGame[] = {SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT, SDL_SCANCODE_SPACE,
                                SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
                                SDL_SCANCODE_LALT,   SDL_SCANCODE_C,     SDL_SCANCODE_NUMLOCKCLEAR,
                                SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_RETURN};
  for (SDL_Scancode k : kGame) {
    SCOPED_TRACE(SDL_GetScancodeName(k));
    EXPECT_EQ(router.KeyDown(k, false), PlatformAction::kNone);
    router.KeyUp(k);
    EXPECT_NE(Sent(), "");
  }
}

TEST_F(Router, BindingsSendAnotherPcKeyAndOneKeyHeldTwiceGoesUpWithTheLast) {
  std::string error;
  const auto b = ParseKeyBindings("Keypad_4=Left, keypad 6 = Right,W=Up", &error);
  ASSERT_TRUE(b) << error;
  KeyRouter router(keys, *b);
  router.KeyDown(SDL_SCANCODE_KP_4, false);
  router.KeyUp(SDL_SCANCODE_KP_4);
  EXPECT_EQ(Sent(), "e0 4b e0 cb");  // the grey Left, not the keypad's 4 (4b cb)
  router.KeyDown(SDL_SCANCODE_W, false);
  EXPECT_EQ(Sent(), "e0 48");
  // Grey Right, then Keypad 6 bound to it, then a gamepad on it: one press, one release.
  router.KeyDown(SDL_SCANCODE_RIGHT, false);
  router.KeyDown(SDL_SCANCODE_KP_6, false);
  router.HoldPcKey(SDL_SCANCODE_RIGHT);
  router.KeyUp(SDL_SCANCODE_RIGHT);
  router.LetGoPcKey(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(Sent(), "e0 4d");
  router.KeyUp(SDL_SCANCODE_KP_6);
  EXPECT_EQ(Sent(), "e0 cd");
  // Focus lost: W comes up; its own release later sends nothing more.
  router.ReleaseAll();
  EXPECT_EQ(Sent(), "e0 c8");
  router.KeyUp(SDL_SCANCODE_W);
  EXPECT_EQ(Sent(), "");
  // Held (paused): game keys go nowhere, the window's still act.
  router.set_held(true);
  EXPECT_EQ(router.KeyDown(SDL_SCANCODE_SPACE, false), PlatformAction::kNone);
  EXPECT_EQ(router.KeyDown(SDL_SCANCODE_F6, false), PlatformAction::kMute);
  router.KeyUp(SDL_SCANCODE_SPACE);
  EXPECT_EQ(Sent(), "");
}

TEST(KeyBindings, RefusesWhatCannotBeBound) {
  const std::pair<const char*, const char*> kBad[] = {
      {"Keypad_4", "expected HOST_KEY=PC_KEY"},
      {"Nosuchkey=Left", "no key is called \"Nosuchkey\""},
      {"W=Volume Up", "the PC keyboard has no key \"Volume Up\""},
      {"F6=Space", "F6 is one of the window's own keys"},
      {"W=Up,W=Down", "W is bound twice"},
  };
  for (const auto& [text, why] : kBad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseKeyBindings(text, &error));
    EXPECT_NE(error.find(why), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(ParseKeyBindings("", &error));
  EXPECT_TRUE(ParseKeyBindings(" , ", &error)) << error;
}

}  // namespace
}  // namespace host::window
