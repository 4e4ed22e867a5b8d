// The yardstick for the window's key-to-picture latency: the least an SDL2 program can do to
// answer a key. A 320x200 streaming texture in a window, presented with vsync as the window
// front end asks for it, with a 20x10 block where the game's ship sits (x 140, y 170); each
// press of Left or Right moves the block one pixel, on the very next frame. Esc or the close
// button ends it. bench/window/latency.sh types on it as on the game, in the same run.
//
// Usage: bare_keys WIDTH HEIGHT
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int w = argc > 1 ? std::atoi(argv[1]) : 1280;
  const int h = argc > 2 ? std::atoi(argv[2]) : 960;
  if (argc > 3 || w <= 0 || h <= 0) {
    std::fputs("usage: bare_keys WIDTH HEIGHT\n", stderr);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_keys: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare_keys", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                                      SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                  : nullptr;
  if (!texture) {
    std::fprintf(stderr, "bare_keys: %s\n", SDL_GetError());
    return 1;
  }
  int x = 140;
  for (bool done = false; !done;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) done = true;
      if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
      switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_ESCAPE: done = true; break;
        case SDL_SCANCODE_LEFT: x = x > 0 ? x - 1 : 0; break;
        case SDL_SCANCODE_RIGHT: x = x < 300 ? x + 1 : 300; break;
        default: break;
      }
    }
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < 200; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int i = 0; i < 320; ++i)
          row[i] = y >= 170 && y < 180 && i >= x && i < x + 20 ? 0xFFFFFFFFu : 0xFF000000u;
      }
      SDL_UnlockTexture(texture);
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
