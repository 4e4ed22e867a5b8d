// What the window spends on each presented frame before the GPU (or llvmpipe) draws it: the
// DAC expansion of 64000 indices, and that plus the sharp scaling and the upload into the
// streaming texture, for the default 1280x960 window and a 1920x1080 full screen. The upload
// is timed for three kinds of frame: every row changed (the worst case), a new DAC (all
// redone), and a game frame, where only the moving things change.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <algorithm>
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

// Draws a solid w x h box of colour c at x, y (clipped at the screen's edges).
void Box(machine::ScanOut& f, int x, int y, int w, int h, std::uint8_t c) {
  for (int r = std::max(y, 0); r < std::min(y + h, machine::kScreenHeight); ++r)
    for (int q = std::max(x, 0); q < std::min(x + w, machine::kScreenWidth); ++q)
      f.pixels[r * machine::kScreenWidth + q] = c;
}

// The playfield at step t of a busy moment: a still background, two rows of meteors (45x20)
// falling two lines a frame, a bullet (2x8) rising four, the ship (40x30) moving across two
// pixels, and the score line (rows 0..15) showing a new score. About half the rows change
// from one step to the next.
machine::ScanOut GameFrame(int t) {
  machine::ScanOut f = TestFrame();
  Box(f, 76, 0, 160, 16, 0);
  for (int i = 0; i < 4; ++i) Box(f, 76 + 8 * (t % 5) + 40 * i, 2 + i % 3, 6, 11, 50);
  for (const int column : {0, 2, 5}) Box(f, 10 + column * 50, 40 + 2 * t, 45, 20, 90);
  for (const int column : {1, 4}) Box(f, 10 + column * 50, 110 + 2 * t, 45, 20, 91);
  Box(f, 180, 140 - 4 * t, 2, 8, 15);
  Box(f, 140 + 2 * t, 168, 40, 30, 40);
  return f;
}

// One snapshot back into a scanned-out frame: its indices, and its palette (the DAC widened
// with DacTo8Bit, which loses nothing) narrowed back to six bits. False if it is not a
// 320x200 indexed PNG.
bool ReadSnapshot(const std::filesystem::path& file, machine::ScanOut& f) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, in);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp palette = nullptr;
    int colours = 0;
    if (png_get_image_width(png, info) == machine::kScreenWidth &&
        png_get_image_height(png, info) == machine::kScreenHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &palette, &colours) == PNG_INFO_PLTE) {
      png_bytepp rows = png_get_rows(png, info);
      for (int y = 0; y < machine::kScreenHeight; ++y)
        std::copy_n(rows[y], machine::kScreenWidth, f.pixels.data() + y * machine::kScreenWidth);
      f.dac.fill(0);
      for (int i = 0; i < colours && i < 256; ++i) {
        const png_byte c[3] = {palette[i].red, palette[i].green, palette[i].blue};
        for (int k = 0; k < 3; ++k)
          f.dac[i * 3 + k] = static_cast<std::uint8_t>((c[k] * 63 + 127) / 255);
      }
      f.mode = 0x13;
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  return ok;
}

// Consecutive frames of the real game, as snapshots in $VEXALUNE_BENCH_FRAMES (made by
// bench/window/game_frames.sh), in name order, each differing from the one before.
std::vector<machine::ScanOut> RecordedFrames() {
  std::vector<machine::ScanOut> frames;
  const char* dir = std::getenv("VEXALUNE_BENCH_FRAMES");
  if (!dir || !std::filesystem::is_directory(dir)) return frames;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  machine::ScanOut f;
  for (const auto& file : files) {
    if (!ReadSnapshot(file, f)) continue;
    if (frames.empty() || frames.back().pixels != f.pixels || frames.back().dac != f.dac)
      frames.push_back(f);
  }
  return frames;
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
    // Two frames in turn (an unchanged frame would be skipped, and that is not the cost), or
    // the recorded ones one after another.
    std::vector<machine::ScanOut> frames = {TestFrame(), TestFrame()};
    switch (state.range(3)) {
      case 0:
        for (auto& p : frames[1].pixels) p ^= 1;
        state.SetLabel("every row changes");
        break;
      case 1:
        frames[1].dac[frames[1].pixels[0] * 3] ^= 1;
        state.SetLabel("new DAC");
        break;
      default:
        frames[0] = GameFrame(0);
        frames[1] = GameFrame(1);
        state.SetLabel("game frame");
        break;
      case 3:
        frames = RecordedFrames();
        if (frames.size() < 2) {
          state.SkipWithError("no recorded frames: set VEXALUNE_BENCH_FRAMES");
          break;
        }
        // From the last back to the first is one more change, as any other.
        state.SetLabel("recorded game frames (" + std::to_string(frames.size()) + ")");
        break;
    }
    std::size_t n = 0;
    for (auto _ : state) {
      n = n + 1 == frames.size() ? 0 : n + 1;
      picture.SetFrame(frames[n]);
      picture.Upload();
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
// Window width, height, filter (0 sharp, 1 integer, 2 nearest), frame (0 every row changes,
// 1 new DAC, 2 game frame, 3 recorded game frames).
BENCHMARK(BM_ExpandAndUpload)
    ->Args({1280, 960, 0, 0})
    ->Args({1280, 960, 0, 1})
    ->Args({1280, 960, 0, 2})
    ->Args({1280, 960, 0, 3})
    ->Args({320, 240, 0, 0})
    ->Args({320, 240, 0, 2})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 0, 2})
    ->Args({1280, 960, 2, 0})
    ->Args({1280, 960, 2, 2})
    ->Unit(benchmark::kMicrosecond);

// The whole of a presented frame as the window does it, new frame, upload, draw and present,
// against the least an SDL program can do for the same (bench/window/bare_sdl's loop: fill a
// streaming texture, copy it to the window, present). The present is where most of the
// window's CPU goes when the GPU is llvmpipe (Xvfb), so both are timed in CPU time: run under
// Xvfb, e.g. xvfb-run -a -s "-screen 0 1600x1200x24" window_bench --benchmark_filter=Present
// Arguments: window width, height, and 0 for the window's picture, 1 for the bare program.
void BM_Present(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (!renderer) {
    state.SkipWithError("no renderer");
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  if (state.range(2) == 0) {
    host::window::Picture picture(renderer, host::window::Aspect::kFourThree, host::window::Filter::kSharp);
    const std::vector<machine::ScanOut> frames = {GameFrame(0), GameFrame(1)};
    std::size_t n = 0;
    for (auto _ : state) {
      n ^= 1;
      picture.SetFrame(frames[n]);
      picture.Upload();
      picture.Present();
    }
    state.SetLabel("window: game frame, sharp");
  } else {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    std::uint32_t shade = 0;
    for (auto _ : state) {
      void* pixels = nullptr;
      int pitch = 0;
      if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < 200; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
          for (int x = 0; x < 320; ++x) row[x] = 0xFF000000u | (shade + static_cast<std::uint32_t>(x + y));
        }
        SDL_UnlockTexture(texture);
      }
      ++shade;
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    if (texture) SDL_DestroyTexture(texture);
    state.SetLabel("bare SDL");
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_Present)
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
