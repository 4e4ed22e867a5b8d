// The yardstick for the window's CPU cost: the least an SDL2 program can do to show a
// 320x200 picture 70 times a second: fill a streaming texture, upload it, present it into a
// window, with the renderer the window front end asks for (the default driver, vsync).
//
// ROWS (default 200, the whole picture) is how many rows of the texture are filled and
// uploaded each frame, a band that moves down the picture: the rest is presented as it was.
// It tells what uploading less saves once the renderer has to read the whole texture again
// (on llvmpipe, nothing: the rows left alone have gone cold in the cache by the next frame).
//
// --frames N presents N frames spread evenly over SECONDS by its own clock instead of 70 a
// second: the yardstick at the game's own present count (compare_cpu.sh), since a display
// slower than 70 Hz lets neither present more than its refreshes; --frames 0 presents at
// every refresh for SECONDS, as fast as vsync lets it (the display's own pacing, the floor of
// latency.sh). --presents FILE writes "present WALL N US" a line when each present returns:
// the host's monotonic clock in microseconds, as the game's --timings has it, and how long
// the drawing and the present took (with vsync off, what showing a frame costs at the least).
//
// Usage: bare_sdl WIDTH HEIGHT SECONDS [ROWS] [--frames N] [--presents FILE]
#include <SDL2/SDL.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  long frames_asked = -1;
  const char* presents_path = nullptr;
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      frames_asked = std::strtol(argv[++i], &end, 10);
      bad |= *end != 0 || frames_asked < 0;
    } else if (a == "--presents" && i + 1 < argc) {
      presents_path = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  const int w = args.size() > 0 ? std::atoi(args[0].c_str()) : 1280;
  const int h = args.size() > 1 ? std::atoi(args[1].c_str()) : 960;
  const int seconds = args.size() > 2 ? std::atoi(args[2].c_str()) : 10;
  const int rows = args.size() > 3 ? std::atoi(args[3].c_str()) : 200;
  if (bad || args.size() > 4 || w <= 0 || h <= 0 || seconds <= 0 || rows < 0 || rows > 200) {
    std::fputs("usage: bare_sdl WIDTH HEIGHT SECONDS [ROWS 0..200] [--frames N] [--presents FILE]\n", stderr);
    return 2;
  }
  std::FILE* presents = presents_path ? std::fopen(presents_path, "w") : nullptr;
  if (presents_path && !presents) {
    std::perror(presents_path);
    return 1;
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

  // 70 frames a second on a fixed schedule from the start, as the VGA's retrace comes, or
  // the number asked for over SECONDS; 0: every refresh until SECONDS are up.
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  const bool every_refresh = frames_asked == 0;
  const long frames = frames_asked > 0 ? frames_asked : static_cast<long>(seconds) * 70;
  const Uint64 end = start + static_cast<Uint64>(seconds) * freq;
  long shown = 0;
  for (long n = 0; every_refresh ? SDL_GetPerformanceCounter() < end : n < frames; ++n) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) n = frames;
    }
    void* pixels;
    int pitch;
    const SDL_Rect band{0, rows < 200 ? static_cast<int>(n * 7 % (201 - rows)) : 0, 320, rows};
    if (rows > 0 && SDL_LockTexture(texture, &band, &pixels, &pitch) == 0) {
      for (int y = 0; y < rows; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < 320; ++x) row[x] = 0xFF000000u | static_cast<std::uint32_t>((x + y + n) & 255);
      }
      SDL_UnlockTexture(texture);
    }
    const std::uint64_t drawn_us = NowUs();
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    ++shown;
    const std::uint64_t presented_us = NowUs();
    if (presents) std::fprintf(presents, "present %" PRIu64 " %ld %" PRIu64 "\n", presented_us, n, presented_us - drawn_us);
    if (every_refresh) continue;
    const Uint64 due = start + (static_cast<Uint64>(n) + 1) * static_cast<Uint64>(seconds) * freq / static_cast<Uint64>(frames);
    const Uint64 now = SDL_GetPerformanceCounter();
    if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
  }
  const double wall_s = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(freq);
  std::fprintf(stderr, "bare_sdl: %ld frames presented over %.2f s\n", shown, wall_s);
  if (presents && std::fclose(presents) != 0) {
    std::perror(presents_path);
    return 1;
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
