// The autopilot: plays the real game to keep it alive, and writes what it typed as a script
// that replays the same game exactly (VEXALUNE_SCRIPT), for the benchmarks that must measure
// real play: the ship steering under meteors and shooting them, the score rising, the
// picture changing every frame, shots and explosions in the mix.
//
// It runs the game in this process on a fast machine and looks only at what a player sees:
// each scanned-out frame, compared with the background picture. Every frame it picks the
// lowest meteor, steers the ship's gun under it (one arrow code a frame, which the game turns
// into steps of 1, 2, then 3 pixels) and fires once the gun is under the meteor. The keys go in
// just after the retrace that showed the frame; each byte is written with the machine time it
// reached the keyboard controller, so the script replays the game byte for byte.
//
// Usage: autopilot DATA_DIR SECONDS BOOT_TIME OUT_SCRIPT [demo [PREVIEW_PNG]]
//   plays SECONDS of machine time with the machine's clock starting at BOOT_TIME (which seeds
//   the meteors), then Esc. Prints the score line and whether the game was still on, and
//   exits 1 when it was lost before the end (the script is still written).
//   With "demo" the script leaves the Esc out: it is the window's and the page's demo (made
//   at every build, run/demo.txt), which lets go of the keys at SECONDS and so ends, some
//   seconds later, in the game's own Game over. PREVIEW_PNG: the last frame before SECONDS,
//   4:3 at 1280x960 (each game pixel 4 screen pixels wide and 4 or 5 tall), as an RGB PNG: the
//   page's preview picture.
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/vexalune.h"
#include "gfx/giflib.h"
#include "gfx/palettes.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/scanout.h"
#include "tools/png_file.h"

namespace {

constexpr int kColumns = 6;
constexpr int kColumnStep = 55;     // meteor columns at x 0, 55, ... 275
constexpr int kMeteorWidth = 45;
constexpr int kShipTop = 170;
constexpr int kGunOffset = 18;      // the bullet leaves at the ship's x + 18, 4 pixels wide
constexpr std::uint8_t kTextColour = 50;  // the score line and the bullets
constexpr std::uint64_t kKeyDelayUs = 1;  // after the retrace that showed the frame

// A fast machine's pacer that never waits: the autopilot looks at nothing but machine time.
// (Made by every build, the web page's too, where a machine must be given its pacer.)
class NoWallPacer : public machine::Pacer {
 public:
  std::uint64_t NowUs() const override { return 0; }
  bool WaitUntil(std::uint64_t) override { return true; }
  void Wake() override {}
};

machine::Config FastMachine(std::int64_t boot_time_s) {
  return machine::Config{machine::ClockMode::kFast, boot_time_s, std::make_shared<NoWallPacer>()};
}

// The background as the game draws it: stars.gif through the game's own loaders, in the
// system palette.
std::vector<std::uint8_t> Background() {
  machine::Machine scratch(FastMachine(0));
  machine::Machine::Bind bind(scratch);
  CUniversalPalette palette;
  palette.LoadFromFile("vexalune.pal");
  T_PALETA system;
  palette.GetPalette(system);
  auto picture = std::make_unique<CGIFImage>();
  picture->LoadGIFFromFile("stars.gif");
  picture->ConvertGifPaletteToSystem(system);
  std::vector<std::uint8_t> pixels(machine::kScreenBytes);
  picture->BlitImageToBuffer(pixels.data());
  return pixels;
}

class Pilot : public machine::EventSource, public machine::FrameSink {
 public:
  Pilot(std::vector<std::uint8_t> background, std::vector<std::uint8_t> font, std::uint64_t end_us, bool quit)
      : background_(std::move(background)), end_us_(end_us), quit_(quit), font_(std::move(font)) {}

  std::uint64_t NextEventUs(const machine::Machine&) override { return keys_.empty() ? machine::kNever : keys_at_; }
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override {
    if (keys_.empty() || now_us < keys_at_) return;
    for (std::uint8_t b : keys_) m.keyboard().Push(b);
    keys_.clear();
  }

  void OnScanOut(const machine::ScanOut& f) override {
    if (f.mode != 0x13) return;
    if (f.time_us < end_us_) {
      ++frames_;
      if (f.pixels != last_pixels_ || f.dac != last_dac_) ++changed_frames_;
      last_pixels_ = f.pixels;
      last_dac_ = f.dac;
    }
    if (!keys_.empty()) return;
    keys_at_ = f.time_us + kKeyDelayUs;
    if (f.time_us >= end_us_) {
      if (!quit_sent_ && quit_) keys_ = {0x01};  // Esc
      quit_sent_ = true;
      return;
    }
    if (const int score = ReadScore(f); score >= 0) score_ = score;
    const int ship = ShipX(f);
    if (ship < 0) return;
    // The lowest meteor is the most urgent; the gun goes under its middle.
    int target_column = -1, lowest = -1;
    for (int c = 0; c < kColumns; ++c) {
      const int bottom = MeteorBottom(f, c);
      if (bottom > lowest) lowest = bottom, target_column = c;
    }
    if (target_column < 0) return;
    const int gun = ship + kGunOffset + 2;
    const int aim = target_column * kColumnStep + kMeteorWidth / 2;
    const int off = aim - gun;
    if (off > 2) {
      keys_ = {0xE0, 0x4D};  // grey Right
    } else if (off < -2) {
      keys_ = {0xE0, 0x4B};  // grey Left
    } else if (f.frame >= next_shot_frame_) {
      // Space, as soon as the game takes another shot (one every 0.4 s: 28.03 frames).
      keys_ = {0x39};
      next_shot_frame_ = f.frame + 29;
      ++shots_;
    }
  }

 int shots() const { return shots_; }
  int frames() const { return frames_; }
  int changed_frames() const { return changed_frames_; }
  // The last frame scanned out before the end (mode 13h), as the DAC shows it.
  bool WriteLastFrame(const std::string& path) const {
    constexpr int kW = 1280, kH = 960;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t i = last_pixels_[static_cast<std::size_t>(y * 200 / kH * machine::kScreenWidth + x / 4)];
        for (int c = 0; c < 3; ++c)
          rgb[(static_cast<std::size_t>(y) * kW + x) * 3 + c] = machine::DacTo8Bit(last_dac_[i * 3 + c]);
      }
    return maker::WritePng(path, kW, kH, 3, rgb.data());
  }
  int score() const { return score_; }

 private:
  bool Differs(const machine::ScanOut& f, int x, int y) const {
    const std::size_t at = static_cast<std::size_t>(y * machine::kScreenWidth + x);
    return f.pixels[at] != background_[at] && f.pixels[at] != kTextColour;
  }
  // The score as the score line shows it ("Score: 0300 ..." from column 76, in the font's
  // 8x16 cells), or -1 when the digits cannot be read.
  int ReadScore(const machine::ScanOut& f) const {
    if (font_.size() < 256 * 16) return -1;
    int score = 0, digits = 0;
    for (int cell = 7; cell < 14; ++cell) {
      int digit = -1;
      for (int d = 0; d < 10 && digit < 0; ++d) {
        bool same = true;
        for (int row = 0; row < 16 && same; ++row) {
          std::uint8_t bits = 0;
          for (int bit = 0; bit < 8; ++bit)
            if (f.pixels[static_cast<std::size_t>(row * machine::kScreenWidth + 76 + 8 * cell + bit)] == kTextColour)
              bits |= static_cast<std::uint8_t>(0x80 >> bit);
          same = bits == font_[static_cast<std::size_t>(('0' + d) * 16 + row)];
        }
        if (same) digit = d;
      }
      if (digit < 0) break;
      score = score * 10 + digit;
      ++digits;
    }
    return digits >= 4 ? score : -1;
  }
  // The ship's left edge: the first column from the left that differs in the ship's rows.
  int ShipX(const machine::ScanOut& f) const {
    for (int x = 0; x < machine::kScreenWidth; ++x)
      for (int y = kShipTop + 5; y < machine::kScreenHeight; y += 3)
        if (Differs(f, x, y)) return x;
    return -1;
  }
  // The lowest row of column c that shows a meteor (several pixels across its middle
  // differ from the background), or -1.
  int MeteorBottom(const machine::ScanOut& f, int c) const {
    const int x0 = c * kColumnStep + 8, x1 = c * kColumnStep + kMeteorWidth - 8;
    for (int y = kShipTop - 6; y >= 0; --y) {
      int n = 0;
      for (int x = x0; x < x1; ++x) n += Differs(f, x, y);
      if (n >= 6) return y;
    }
    return -1;
  }

  std::vector<std::uint8_t> background_;
  std::uint64_t end_us_;
  bool quit_;
  std::vector<std::uint8_t> keys_;
  std::uint64_t keys_at_ = 0;
  std::uint64_t next_shot_frame_ = 0;
  bool quit_sent_ = false;
  int shots_ = 0;
  int score_ = 0;
  int frames_ = 0;
  int changed_frames_ = 0;
  std::array<std::uint8_t, machine::kScreenBytes> last_pixels_{};
  std::array<std::uint8_t, 768> last_dac_{};
  std::vector<std::uint8_t> font_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool demo = argc >= 6 && std::string(argv[5]) == "demo";
  if (argc != 5 && !(demo && argc <= 7)) {
    std::fputs("usage: autopilot DATA_DIR SECONDS BOOT_TIME OUT_SCRIPT [demo [PREVIEW_PNG]]\n", stderr);
    return 2;
  }
  // An absolute path: the data folder becomes the working directory.
  const std::string preview_path = argc == 7 ? argv[6] : "";
  const std::string out_path = argv[4];
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  if (!out) {
    std::perror(out_path.c_str());
    return 2;
  }
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  const std::uint64_t end_us = static_cast<std::uint64_t>(std::atof(argv[2]) * 1e6);
  const std::int64_t boot = std::atoll(argv[3]);
  // The pilot plays with no sound device: the script plays the same game with any.
  unsetenv("VEXALUNE_AUDIO");
  std::fprintf(out, "time %" PRId64 "\n", boot);
  std::vector<std::uint8_t> font(256 * 16);
  if (std::FILE* f = std::fopen("standard.fnt", "rb")) {
    font.resize(std::fread(font.data(), 1, font.size(), f));
    std::fclose(f);
  }
  Pilot pilot(Background(), std::move(font), end_us, !demo);
  bool alive_at_end = false;
  int status = 0;
  {
    machine::Machine m(FastMachine(boot));
    machine::Machine::Bind bind(m);
    m.keyboard().SetPushObserver(
        [out](std::uint64_t t, std::uint8_t b) { std::fprintf(out, "@%" PRIu64 " key %02x\n", t, b); });
    m.AddEventSource(&pilot);
    m.AddFrameSink(&pilot);
    struct AliveAtEnd : machine::EventSource {
      std::uint64_t at;
      bool* alive;
      bool leave;  // the demo has no Esc: the machine is switched off here instead
      bool done = false;
      std::uint64_t NextEventUs(const machine::Machine&) override { return done ? machine::kNever : at; }
      void RunEvents(machine::Machine& m, std::uint64_t now) override {
        if (done || now < at) return;
        *alive = bInGame, done = true;
        if (leave) m.RequestExit(0);
      }
    } watch;
    watch.leave = demo;
    watch.at = end_us;
    watch.alive = &alive_at_end;
    m.AddEventSource(&watch);
    try {
      status = VexaluneMain();
      m.RunCleanups();
    } catch (const pc::ProcessExit& e) {
      status = e.status;
      try {
        m.RunCleanups();
      } catch (const pc::ProcessExit&) {
      }
    }
    m.keyboard().SetPushObserver(nullptr);
  }
  if (std::fclose(out) != 0 || status != 0) {
    std::fprintf(stderr, "autopilot: the game ended with status %d\n", status);
    return 2;
  }
  if (!preview_path.empty() && !pilot.WriteLastFrame(preview_path)) {
    std::fprintf(stderr, "autopilot: cannot write %s\n", preview_path.c_str());
    return 2;
  }
  std::printf("autopilot: %.0f s of play, %d shots, score %d (%d meteors hit), %d of %d frames changed, %s at the end\n",
              static_cast<double>(end_us) / 1e6, pilot.shots(), pilot.score(), pilot.score() / 10,
              pilot.changed_frames(), pilot.frames(),
              alive_at_end ? "still in the game" : "the game was lost");
  return alive_at_end ? 0 : 1;
}
