// Without its library the forwarders fail each call as SDL's own failure would, and say why,
// so that the window, the sound card and the settings report it through their own paths.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sdl/sdl_library.h"

namespace {

TEST(SdlLibraryMissing, EveryCallFailsAsSdlsOwnAndTheErrorSaysWhy) {
  EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), -1);
  EXPECT_FALSE(sdl::Loaded());
  const std::string why = SDL_GetError();
  EXPECT_NE(why.find("SDL2 cannot be loaded: "), std::string::npos) << why;
  EXPECT_NE(why.find("libvexalune-no-such-sdl.so.0"), std::string::npos) << why;
  EXPECT_EQ(SDL_CreateWindow("t", 0, 0, 8, 8, 0), nullptr);
  SDL_AudioSpec want{};
  EXPECT_EQ(SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0), 0u);
  EXPECT_EQ(SDL_GetNumAudioDrivers(), 0);
  EXPECT_EQ(SDL_GetScancodeFromName("Space"), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(SDL_GameControllerGetButtonFromString("a"), SDL_CONTROLLER_BUTTON_INVALID);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  SDL_Quit();  // does nothing, and does not crash
  // The C library's two still answer.
  setenv("VX_SDL_MISSING_TEST", "yes", 1);
  ASSERT_NE(SDL_getenv("VX_SDL_MISSING_TEST"), nullptr);
  EXPECT_STREQ(SDL_getenv("VX_SDL_MISSING_TEST"), "yes");
  char bytes[4] = {1, 2, 3, 4};
  SDL_memset(bytes, 0, sizeof bytes);
  EXPECT_EQ(bytes[3], 0);
}

}  // namespace
