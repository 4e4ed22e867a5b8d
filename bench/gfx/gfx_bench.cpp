// Speed of the graphics room: decoding the background against giflib on the same file,
// mapping a picture onto the system palette, drawing a sprite.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/giflib.h"
#include "gfx/sprite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 256-colour picture as the game's backgrounds are: a dark sky in bands with scattered
// stars ("stars"), or pure noise, which LZW compresses worst ("noise").
Bytes Picture(bool noise, int width, int height) {
  std::mt19937 rng(2026);
  Bytes p(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(y * 32 / height);
      if (noise || rng() % 50 == 0) v = static_cast<std::uint8_t>(rng() % 256);
      p[static_cast<std::size_t>(y) * width + x] = v;
    }
  }
  return p;
}

std::vector<std::string>& Written() {
  static std::vector<std::string> paths;
  return paths;
}

void RemoveWritten() {
  for (const std::string& p : Written()) std::remove(p.c_str());
}

std::string WriteGif(const std::string& name, const Bytes& pixels, int width, int height) {
  const std::string path = "/tmp/vexalune-gfx-bench-" + std::to_string(getpid()) + "-" + name + ".gif";
  if (Written().empty()) std::atexit(RemoveWritten);
  Written().push_back(path);
  int err = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
  if (gif == nullptr) throw std::runtime_error("cannot write " + path);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int y = 0; y < height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + static_cast<std::size_t>(y) * width), width);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &err);
  return path;
}

const std::string& File(bool noise) {
  static const std::string stars = WriteGif("stars", Picture(false, 320, 200), 320, 200);
  static const std::string noisy = WriteGif("noise", Picture(true, 320, 200), 320, 200);
  return noise ? noisy : stars;
}

void BM_DecodeOurs(benchmark::State& state) {
  const std::string& path = File(state.range(0) != 0);
  for (auto _ : state) {
    CGIFImage image;
    image.LoadGIFFromFile(path.c_str());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeOurs)->ArgName("noise")->Arg(0)->Arg(1);

void BM_DecodeGiflib(benchmark::State& state) {
  const std::string& path = File(state.range(0) != 0);
  for (auto _ : state) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &err);
  }
}
BENCHMARK(BM_DecodeGiflib)->ArgName("noise")->Arg(0)->Arg(1);

// Both decoders in turn on the same file, each timed on its own, so that a change in the
// machine's load between two separate benchmarks cannot tilt the comparison. The counter
// "ratio" is our time over giflib's.
void BM_DecodeRatio(benchmark::State& state) {
  const std::string& path = File(state.range(0) != 0);
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      CGIFImage image;
      image.LoadGIFFromFile(path.c_str());
      benchmark::DoNotOptimize(image);
    }
    const auto t1 = Clock::now();
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &err);
    const auto t2 = Clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
  state.counters["giflib_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}
BENCHMARK(BM_DecodeRatio)->ArgName("noise")->Arg(0)->Arg(1);

void SystemPalette(T_PALETA pal) {
  for (int i = 0; i < 256; ++i)
    pal[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 5) % 64),
              static_cast<std::uint8_t>((i / 4) % 64)};
}

// The work is the same whatever the pixels hold, so the picture is converted again and again.
void BM_ConvertToSystemPalette(benchmark::State& state) {
  CGIFImage image;
  image.LoadGIFFromFile(File(true).c_str());
  T_PALETA pal;
  SystemPalette(pal);
  for (auto _ : state) {
    image.ConvertGifPaletteToSystem(pal);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertToSystemPalette)->Unit(benchmark::kMicrosecond);

void BM_DrawSprite40x30(benchmark::State& state) {
  static const std::string path = WriteGif("sprite", Picture(false, 40, 30), 40, 30);
  CSprite sprite;
  sprite.LoadSpriteFromFile(path.c_str());
  T_PALETA pal;
  SystemPalette(pal);
  sprite.ConvertGifPaletteToSystem(pal);
  sprite.SetCoords(140, 170);
  std::vector<std::uint8_t> frame(64000, 0);
  for (auto _ : state) {
    sprite.DrawSpriteToBuffer(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSprite40x30);

}  // namespace

BENCHMARK_MAIN();
