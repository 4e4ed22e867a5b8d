// What the window spends on each presented frame before the GPU (or llvmpipe) draws it: the
// DAC expansion of 64000 indices, and that plus the sharp scaling and the upload into the
// streaming texture, for the default 1280x960 window and a 1920x1080 full screen.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <vector>

#include "host/window/picture.h"
#include "host/window/sharp_scaler.h"

namespace {

machine::ScanOut TestFrame() {
  machine::ScanOut f;
  f.mode = 0x13;
  for (int i = 0; i < machine::kScreenBytes; ++i) f.pixels[i] = static_cast<std::uint8_t>(i * 7);
  for (int i = 0; i < 768; ++i) f.dac[i] = static_cast<std::uint8_t>(i & 63);
  return f;
}

void BM_ExpandFrame(benchmark::State& state) {
  const machine::ScanOut frame = TestFrame();
  static std::uint32_t out[320 * 200];
  for (auto _ : state) {
    host::window::ExpandFrame(frame, out, 320 * 4);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ExpandFrame)->Unit(benchmark::kMicrosecond);

void BM_SharpScale(benchmark::State& state) {
  static std::uint32_t src[320 * 200];
  for (int i = 0; i < 320 * 200; ++i) src[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  host::window::SharpScaler scaler;
  scaler.Resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<std::uint32_t> out(static_cast<std::size_t>(scaler.width()) * scaler.height());
  for (auto _ : state) {
    scaler.Scale(src, out.data(), scaler.width() * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharpScale)->Args({1280, 960})->Args({320, 240})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);

// Needs a display (run under Xvfb: bench/window/compare_cpu.sh does).
void BM_ExpandAndUpload(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, static_cast<int>(state.range(0)),
                                        static_cast<int>(state.range(1)), SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  if (!renderer) {
    state.SkipWithError("no renderer");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  {
    host::window::Picture picture(renderer, host::window::Aspect::kFourThree,
                                  static_cast<host::window::Filter>(state.range(2)));
    // Two frames in turn: an unchanged frame would be skipped, and that is not the cost.
    machine::ScanOut frames[2] = {TestFrame(), TestFrame()};
    frames[1].pixels[12345] ^= 1;
    int n = 0;
    for (auto _ : state) {
      picture.SetFrame(frames[n ^= 1]);
      picture.Upload();
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
// Window width, height, filter (0 sharp, 1 integer, 2 nearest).
BENCHMARK(BM_ExpandAndUpload)
    ->Args({1280, 960, 0})
    ->Args({320, 240, 0})
    ->Args({1920, 1080, 0})
    ->Args({1280, 960, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
