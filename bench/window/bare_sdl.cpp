// The yardstick for the window's CPU cost: the least an SDL2 program can do to show a
// 320x200 picture 70 times a second: fill a streaming texture, upload it, present it into a
// window, with the renderer the window front end asks for (the default driver, vsync).
//
// ROWS (default 200, the whole picture) is how many rows of the texture are filled and
// uploaded each frame, a band that moves down the picture: the rest is presented as it was.
// It tells what uploading less saves once the renderer has to read the whole texture again
// (on llvmpipe, nothing: the rows left alone have gone cold in the cache by the next frame).
//
// Usage: bare_sdl WIDTH HEIGHT SECONDS [ROWS]
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const int w = argc > 1 ? std::atoi(argv[1]) : 1280;
  const int h = argc > 2 ? std::atoi(argv[2]) : 960;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  const int rows = argc > 4 ? std::atoi(argv[4]) : 200;
  if (w <= 0 || h <= 0 || seconds <= 0 || rows < 0 || rows > 200) {
    std::fputs("usage: bare_sdl WIDTH HEIGHT SECONDS [ROWS 0..200]\n", stderr);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  // The pixel format the window uses, the fastest to upload (see host/window/picture.h).
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                                      SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                  : nullptr;
  if (!texture) {
    std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  std::fprintf(stderr, "bare_sdl: renderer %s, %dx%d\n", info.name, w, h);

  // 70 frames a second on a fixed schedule from the start, as the VGA's retrace comes.
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  const int frames = seconds * 70;
  for (int n = 0; n < frames; ++n) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) n = frames;
    }
    void* pixels;
    int pitch;
    const SDL_Rect band{0, rows < 200 ? n * 7 % (201 - rows) : 0, 320, rows};
    if (rows > 0 && SDL_LockTexture(texture, &band, &pixels, &pitch) == 0) {
      for (int y = 0; y < rows; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < 320; ++x) row[x] = 0xFF000000u | static_cast<std::uint32_t>((x + y + n) & 255);
      }
      SDL_UnlockTexture(texture);
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const Uint64 due = start + (static_cast<Uint64>(n) + 1) * freq / 70;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
