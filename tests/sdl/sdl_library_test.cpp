// The program's SDL calls reach libSDL2, opened on the first one and not before.
#include <SDL.h>
#include <gtest/gtest.h>

#include "sdl/sdl_library.h"

namespace {

TEST(SdlLibrary, OpensSdlOnTheFirstCallAndAnswersAsSdl) {
  EXPECT_FALSE(sdl::Loaded()) << "nothing has called SDL yet";
  EXPECT_EQ(SDL_GetScancodeFromName("Keypad 4"), SDL_SCANCODE_KP_4);
  EXPECT_TRUE(sdl::Loaded());
  EXPECT_EQ(SDL_GameControllerGetButtonFromString("dpleft"), SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  EXPECT_EQ(SDL_GetScancodeFromName("no such key"), SDL_SCANCODE_UNKNOWN);
  EXPECT_GT(SDL_GetNumAudioDrivers(), 0);
  EXPECT_NE(SDL_GetAudioDriver(0), nullptr);
}

}  // namespace
