// Golden runs of the real binary: headless, fast clock, fixed time, a script of keys and
// snapshots, in a directory of small crafted data files whose every pixel is known. Each
// snapshot is taken apart into the game's state (ship, meteors, bullets) and then must equal,
// pixel for pixel, the frame composed here from that state and the expected texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/screen.h"
#include "game/vexalune.h"
#include "gfx/giflib.h"
#include "gfx/palettes.h"
#include "gfx/sprite.h"
#include "input/keyboard.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "tests/input/child_process.h"
#include <unistd.h>
#include "machine/pc.h"
#include "tests/game/fixtures.h"
#include "tests/game/golden_run.h"

namespace {

namespace fs = std::filesystem;

// ---- The crafted data set ----------------------------------------------------------------
// A palette whose 256 entries differ in DAC units, and pictures whose colour tables are that
// very palette: every colour maps onto its own index, so the frame holds the file's indices.
constexpr int kShipW = 40, kShipH = 20;
constexpr int kMeteorW = 30, kMeteorH = 20;

std::uint8_t Dac(int i, int component) {
  const int t = component == 0 ? (i & 63) : component == 1 ? (i >> 6) * 20 : 0;
  return static_cast<std::uint8_t>((t * 255 + 31) / 63);
}

std::vector<Rgb8> Colours() {
  std::vector<Rgb8> c(256);
  for (int i = 0; i < 256; ++i) c[static_cast<std::size_t>(i)] = {Dac(i, 0), Dac(i, 1), Dac(i, 2)};
  return c;
}

std::vector<std::uint8_t> BackgroundPixels() {
  std::vector<std::uint8_t> p(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(100 + (x / 8 + y / 8) % 8);
  return p;
}
std::vector<std::uint8_t> ShipPixels() {
  std::vector<std::uint8_t> p(kShipW * kShipH);
  for (int j = 0; j < kShipH; ++j)
    for (int i = 0; i < kShipW; ++i) p[static_cast<std::size_t>(j * kShipW + i)] = (i + j) % 5 == 0 ? 0 : static_cast<std::uint8_t>(60 + j % 2);
  return p;
}
std::vector<std::uint8_t> MeteorPixels(int w, int h) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) p[static_cast<std::size_t>(j * w + i)] = (i * j) % 7 == 3 ? 0 : static_cast<std::uint8_t>(70 + j % 3);
  return p;
}

// A four-channel module with one empty pattern: music that makes no sound, so that what the
// WAV holds is the effects alone.
std::vector<std::uint8_t> SilentModule() {
  std::vector<std::uint8_t> m(1084 + 1024, 0);
  const char title[] = "quiet";
  std::copy(title, title + 5, m.begin());
  m[950] = 1;    // song length
  m[951] = 127;  // restart
  m[1080] = 'M';
  m[1081] = '.';
  m[1082] = 'K';
  m[1083] = '.';
  return m;
}

void WriteDataSet(const std::string& dir, int meteor_w = kMeteorW) {
  std::vector<std::uint8_t> pal;
  for (const Rgb8& c : Colours()) pal.insert(pal.end(), {c.r, c.g, c.b});
  WriteBytes(dir + "/vexalune.pal", pal);
  WriteGif(dir + "/stars.gif", 320, 200, BackgroundPixels(), Colours(), 0);
  WriteGif(dir + "/ship.gif", kShipW, kShipH, ShipPixels(), Colours(), 0);
  WriteGif(dir + "/meteor.gif", meteor_w, kMeteorH, MeteorPixels(meteor_w, kMeteorH), Colours(), 0);
  WriteBytes(dir + "/standard.fnt", CodeFont());
  std::vector<std::uint8_t> quiet = SquareWave(200);
  for (std::size_t i = 44; i < quiet.size(); ++i) quiet[i] = quiet[i] > 0x80 ? 0x88 : 0x78;
  WriteBytes(dir + "/boom.wav", quiet);
  std::vector<std::uint8_t> loud = SquareWave(11025);
  for (std::size_t i = 44; i < loud.size(); ++i) loud[i] = loud[i] > 0x80 ? 0xFF : 0x00;
  WriteBytes(dir + "/m_exp.wav", loud);
  WriteBytes(dir + "/aurora.mod", SilentModule());
}

// ---- Frames: composing and taking apart --------------------------------------------------
struct Pos {
  int x, y;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.x << "," << p.y << ")"; }

struct State {
  int ship_x = -1;
  std::vector<Pos> meteors;
  std::vector<Pos> bullets;
};

void DrawOpaque(std::vector<std::uint8_t>& f, const std::vector<std::uint8_t>& s, int w, int h, int x, int y) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const std::uint8_t v = s[static_cast<std::size_t>(j * w + i)];
      if (v) f[static_cast<std::size_t>((y + j) * 320 + x + i)] = v;
    }
}

void DrawText(std::vector<std::uint8_t>& f, int x, int y, const std::string& text) {
  // The crafted font: glyph c is the single row c at the top of its cell.
  for (std::size_t c = 0; c < text.size(); ++c)
    for (int bit = 0; bit < 8; ++bit)
      if (static_cast<std::uint8_t>(text[c]) & (0x80 >> bit)) f[static_cast<std::size_t>(y * 320 + x + static_cast<int>(c) * 8 + bit)] = 50;
}

std::vector<std::uint8_t> Compose(const State& s, const std::string& score_line, bool game_over,
                                  int meteor_w = kMeteorW) {
  std::vector<std::uint8_t> f = BackgroundPixels();
  DrawOpaque(f, ShipPixels(), kShipW, kShipH, s.ship_x, 170);
  for (const Pos& m : s.meteors) DrawOpaque(f, MeteorPixels(meteor_w, kMeteorH), meteor_w, kMeteorH, std::min(m.x, 320 - meteor_w), m.y);
  for (const Pos& b : s.bullets)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>((b.y + j) * 320 + b.x + i)] = 50;
  DrawText(f, 76, 0, score_line);
  if (game_over) DrawText(f, 101, 100, "Game over");
  return f;
}

bool Matches(const std::vector<std::uint8_t>& f, const std::vector<std::uint8_t>& s, int w, int h, int x, int y,
             int allowed_misses) {
  int misses = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const std::uint8_t v = s[static_cast<std::size_t>(j * w + i)];
      if (v && f[static_cast<std::size_t>((y + j) * 320 + x + i)] != v && ++misses > allowed_misses) return false;
    }
  return true;
}

// The state a frame shows. Meteors are listed lowest first, which is their order of creation.
State Analyse(const std::vector<std::uint8_t>& f, const std::string& score_line, bool game_over) {
  State s;
  for (int x = 0; x <= 280 && s.ship_x < 0; ++x)
    if (Matches(f, ShipPixels(), kShipW, kShipH, x, 170, 0)) s.ship_x = x;
  const std::vector<std::uint8_t> meteor = MeteorPixels(kMeteorW, kMeteorH);
  for (int y = 180; y >= 0; --y)
    for (int c = 0; c < 6; ++c)
      if (Matches(f, meteor, kMeteorW, kMeteorH, c * 55, y, 16)) s.meteors.push_back({c * 55, y});
  // Whatever differs from the frame without bullets is the bullets' colour-50 squares.
  std::vector<std::uint8_t> without = Compose(s, score_line, game_over);
  for (int y = 0; y + 3 < 200; ++y)
    for (int x = 0; x + 3 < 320; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * 320 + x);
      if (f[at] == without[at] || f[at] != 50) continue;
      s.bullets.push_back({x, y});
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) without[static_cast<std::size_t>((y + j) * 320 + x + i)] = 50;
    }
  return s;
}

// The first row, as the runtime's generator seeded with the fixed time deals it.
std::vector<Pos> FirstRow(std::uint32_t seed) {
  machine::Machine m(machine::Config{machine::ClockMode::kFast, 0});
  machine::Machine::Bind bind(m);
  pc::srand(seed);
  const int n = pc::rand() % 3 + 1;
  std::vector<int> cols;
  while (static_cast<int>(cols.size()) < n) {
    const int c = pc::rand() % 6;
    if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
  }
  std::vector<Pos> row;
  for (int c : cols) row.push_back({c * 55, 0});
  std::sort(row.begin(), row.end(), [](const Pos& a, const Pos& b) { return a.x < b.x; });
  return row;
}

std::vector<Pos> SortedByX(std::vector<Pos> v) {
  std::sort(v.begin(), v.end(), [](const Pos& a, const Pos& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return v;
}

// ---- The harness -------------------------------------------------------------------------
struct Golden : ::testing::Test {
  TempDir dir;
  void SetUp() override { WriteDataSet(dir.path()); }

  RunResult Run(const std::string& script, RunOptions o = {}) {
    o.script = script;
    return RunGame(dir.path(), o);
  }
  Snapshot Snap(const std::string& name) {
    std::optional<Snapshot> s = ReadSnapshot(dir / (name + ".png"));
    EXPECT_TRUE(s) << name;
    return s ? *s : Snapshot{std::vector<std::uint8_t>(64000), std::vector<std::uint8_t>(768)};
  }
  // Takes the frame apart and checks that it is exactly what that state composes to.
  State Frame(const std::string& name, const std::string& score_line = "Score: 0000 Speed:0", bool game_over = false) {
    const Snapshot s = Snap(name);
    const State st = Analyse(s.pixels, score_line, game_over);
    EXPECT_GE(st.ship_x, 0) << name << ": no ship";
    EXPECT_TRUE(Compose(st, score_line, game_over) == s.pixels) << name << ": the frame is not the composition of its state";
    return st;
  }
};

RunOptions Audio(const std::string& wav) {
  RunOptions o;
  o.env = {{"VEXALUNE_AUDIO", wav}};
  return o;
}

void ExpectCleanExit(const RunResult& r, int status) {
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(r.err.find("threads still running"), std::string::npos) << r.err;
}

std::string Keys(int from_tick, int every, int count, const std::string& key) {
  std::ostringstream s;
  for (int i = 0; i < count; ++i) s << from_tick + i * every << " key " << key << "\n";
  return s.str();
}

TEST_F(Golden, TheFirstFrameShowsBackgroundShipOneRowAndTheScoreLine) {
  const RunResult r = Run("1 snap dark\n20 snap first\n30 press Esc\n");
  ExpectCleanExit(r, 0);
  EXPECT_EQ(r.out, "Loading ...Please wait...\n");
  // The first retrace after the first tick comes before the first copy to video memory:
  // the screen is still as the mode switch cleared it.
  const std::vector<std::uint8_t> dark = Snap("dark").pixels;
  EXPECT_EQ(std::count(dark.begin(), dark.end(), 0), 64000);
  const Snapshot s = Snap("first");
  // The DAC holds the palette file: each entry shows as its 8-bit colour again.
  std::vector<std::uint8_t> pal;
  for (const Rgb8& c : Colours()) pal.insert(pal.end(), {c.r, c.g, c.b});
  EXPECT_EQ(s.palette, pal);
  const State st = Frame("first");
  EXPECT_EQ(st.ship_x, 140);
  EXPECT_EQ(SortedByX(st.meteors), FirstRow(1000));
  EXPECT_TRUE(st.bullets.empty());
}

struct ShipCase {
  const char* name;
  std::string keys;           // each line a key event, 25 ticks apart, a snapshot between
  std::vector<int> ship_x;    // the ship after each event
};

class ShipMoves : public Golden, public ::testing::WithParamInterface<ShipCase> {};

TEST_P(ShipMoves, StepAndReset) {
  std::istringstream in(GetParam().keys);
  std::ostringstream script;
  std::string bytes;
  int tick = 10, n = 0;
  while (std::getline(in, bytes)) {
    script << tick << " key " << bytes << "\n" << tick + 20 << " snap s" << n << "\n";
    tick += 25;
    ++n;
  }
  script << tick << " press Esc\n";
  const RunResult r = Run(script.str());
  ExpectCleanExit(r, 0);
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) xs.push_back(Frame(std::string("s").append(std::to_string(i))).ship_x);
  EXPECT_EQ(xs, GetParam().ship_x);
}

const char* kRight = "e0 4d";
const char* kLeft = "e0 4b";

INSTANTIATE_TEST_SUITE_P(
    Keys, ShipMoves,
    ::testing::Values(
        ShipCase{"RightStepsOneTwoThreeThree", "e0 4d\ne0 4d\ne0 4d\ne0 4d", {141, 143, 146, 149}},
        ShipCase{"LeftStepsOneTwoThree", "e0 4b\ne0 4b\ne0 4b", {139, 137, 134}},
        ShipCase{"ReleaseKeepsTheStep", "e0 4d\ne0 cd\ne0 4d\ne0 cd\ne0 4d", {141, 141, 143, 143, 146}},
        ShipCase{"SpaceResetsTheStep", "e0 4d\ne0 4d\n39\ne0 4d", {141, 143, 143, 144}},
        // The second Space comes 75 ticks after the first shot: refused, and still a reset.
        ShipCase{"ARefusedSpaceResetsTheStepToo", "39\ne0 4d\ne0 4d\n39\ne0 4d", {140, 141, 143, 143, 144}},
        ShipCase{"TheOtherArrowResetsTheStep", "e0 4d\ne0 4d\ne0 4b\ne0 4d", {141, 143, 142, 143}},
        ShipCase{"ShiftWithAnArrowDoesNotMove", "2a\ne0 4d\naa\ne0 4d", {140, 140, 140, 141}},
        ShipCase{"KeypadArrowsDoNotMove", "4d\n4b\ncd", {140, 140, 140}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Golden, TheShipStopsAt280AndAt0) {
  std::string script = Keys(10, 10, 50, kRight) + "520 snap right\n" + Keys(530, 10, 100, kLeft) + "1540 snap left\n1550 press Esc\n";
  const RunResult r = Run(script);
  ExpectCleanExit(r, 0);
  EXPECT_EQ(Frame("right").ship_x, 280);
  EXPECT_EQ(Frame("left").ship_x, 0);
}

TEST_F(Golden, ShotsStartAtTheShipRiseAndLeaveAtTheTop) {
  // At 140 the bullet flies at x 158, between the meteor columns at 110 and 165.
  const RunResult r = Run(
      "10 press Space\n30 snap born\n"
      "100 press Space\n120 snap too_soon\n"      // well under 200 ticks: no second bullet
      "300 snap risen\n"
      "400 press Space\n420 snap second\n"        // well over 200 ticks: fires
      "1700 snap gone\n1710 press Esc\n");
  ExpectCleanExit(r, 0);
  EXPECT_EQ(Frame("born").bullets, (std::vector<Pos>{{158, 165}}));
  EXPECT_EQ(Frame("too_soon").bullets.size(), 1u);
  const State risen = Frame("risen");
  ASSERT_EQ(risen.bullets.size(), 1u);
  EXPECT_EQ(risen.bullets[0].x, 158);
  EXPECT_LT(risen.bullets[0].y, 165);
  EXPECT_EQ((165 - risen.bullets[0].y) % 5, 0);
  // 290 ticks in flight at one move per 31..38 ticks.
  EXPECT_GE(risen.bullets[0].y, 165 - 5 * (290 / 31));
  EXPECT_LE(risen.bullets[0].y, 165 - 5 * (270 / 38));
  const State second = Frame("second");
  ASSERT_EQ(second.bullets.size(), 2u);
  EXPECT_EQ(second.bullets[1], (Pos{158, 165}));
  EXPECT_TRUE(Frame("gone").bullets.empty());
}

// Steps to put the ship under column c (the bullet's square overlapping the meteor).
std::string AimAt(int column, int from_tick, int* ship_x, int* next_tick) {
  const int target = column * 55 + 10 - 18;
  std::ostringstream s;
  int x = 140, step = 0, dir = 0, t = from_tick;
  while (!(x + 18 + 4 >= column * 55 && x + 18 <= column * 55 + kMeteorW)) {
    const int d = target > x ? 1 : -1;
    step = d == dir ? std::min(step + 1, 3) : 1;
    dir = d;
    x = std::clamp(x + d * step, 0, 280);
    s << t << " key " << (d > 0 ? kRight : kLeft) << "\n";
    t += 10;
  }
  *ship_x = x;
  *next_tick = t;
  return s.str();
}

TEST_F(Golden, AHitRemovesMeteorAndBulletScoresTenAndIsHeard) {
  const std::vector<Pos> row = FirstRow(1000);
  const int column = row.front().x / 55;
  int ship_x = 0, t = 0;
  std::string script = AimAt(column, 10, &ship_x, &t);
  script += std::to_string(t) + " press Space\n" + std::to_string(t + 1500) + " snap after\n" +
            std::to_string(t + 1510) + " press Esc\n";
  const RunResult hit = Run(script, Audio(dir / "hit.wav"));
  ExpectCleanExit(hit, 0);
  const State after = Frame("after", "Score: 0010 Speed:0");
  EXPECT_EQ(after.ship_x, ship_x);
  EXPECT_TRUE(after.bullets.empty());
  for (const Pos& m : after.meteors) EXPECT_FALSE(m.x == column * 55 && m.y > 0) << m;

  // The same shot from where it misses everything: only the quiet shot sound.
  const RunResult miss = Run("10 press Space\n1500 press Esc\n", Audio(dir / "miss.wav"));
  ExpectCleanExit(miss, 0);
  const auto loudest = [](const std::vector<std::int16_t>& v) {
    int m = 0;
    for (std::int16_t s : v) m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
  };
  const auto hit_wav = ReadCompleteWav(dir / "hit.wav");
  const auto miss_wav = ReadCompleteWav(dir / "miss.wav");
  ASSERT_TRUE(hit_wav && miss_wav);
  EXPECT_GT(loudest(*miss_wav), 0);  // the shot is heard too
  EXPECT_GT(loudest(*hit_wav), 3 * loudest(*miss_wav));
}

// ---- Sound, from the capture ----------------------------------------------------------------
// The left channel of a 16-bit stereo capture, in the kit's 48000 frames a second.
std::vector<int> LeftChannel(const std::vector<std::int16_t>& wav) {
  std::vector<int> left;
  for (std::size_t i = 0; i < wav.size(); i += 2) left.push_back(wav[i]);
  return left;
}
constexpr int kCaptureHz = 48000;

// An 8-bit mono WAVE whose header says file_hz: a square wave of +-16 with a period of 32
// samples.
std::vector<std::uint8_t> QuietSquare(int samples, std::uint32_t file_hz) {
  std::vector<std::uint8_t> w = SquareWave(samples);
  for (int i = 0; i < 4; ++i) {
    w[24 + i] = static_cast<std::uint8_t>(file_hz >> (8 * i));  // sample rate
    w[28 + i] = static_cast<std::uint8_t>(file_hz >> (8 * i));  // bytes a second
  }
  for (std::size_t i = 44; i < w.size(); ++i) w[i] = w[i] > 0x80 ? 0x90 : 0x70;
  return w;
}

TEST_F(Golden, ShotsPlayAt22050HzAndEachCutsTheOneBefore) {
  // 0.8 s at 22050 Hz (1.6 s at the file's own rate); two shots some 0.44 s apart.
  WriteBytes(dir / "boom.wav", QuietSquare(17640, 11025));
  const RunResult r = Run("10 press Space\n230 press Space\n1000 press Esc\n", Audio(dir / "shots.wav"));
  ExpectCleanExit(r, 0);
  const auto wav = ReadCompleteWav(dir / "shots.wav");
  ASSERT_TRUE(wav);
  const std::vector<int> left = LeftChannel(*wav);
  // The level of the first shot alone, then where the sound begins and ends.
  std::size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  ASSERT_LT(first + kCaptureHz, left.size());
  int level = 0;
  for (std::size_t i = first; i < first + kCaptureHz / 4; ++i) level = std::max(level, std::abs(left[i]));
  ASSERT_GT(level, 0);
  std::size_t last = left.size();
  while (last > first && std::abs(left[last - 1]) < level / 2) --last;
  // The second shot starts 220 +- 8 ticks after the first and sounds 0.8 s.
  const double sounding_s = static_cast<double>(last - first) / kCaptureHz;
  EXPECT_GT(sounding_s, 0.44 - 0.02 + 0.8);
  EXPECT_LT(sounding_s, 0.44 + 0.02 + 0.8);
  // Between the second shot's start and the first's end one voice sounds, not two: the
  // level stays that of one square wave.
  int single = 0, frames = 0;
  for (std::size_t i = first + kCaptureHz * 48 / 100; i < first + kCaptureHz * 78 / 100; ++i, ++frames)
    if (std::abs(left[i]) * 5 >= level * 4 && std::abs(left[i]) * 5 <= level * 6) ++single;
  EXPECT_GT(single * 10, frames * 8) << single << " of " << frames << " frames at one voice's level";
}

// A module whose only pattern sounds one short note at its start and breaks off after 16
// rows at speed 1: a pass of 0.32 s, of which the first tenth of a second sounds.
std::vector<std::uint8_t> OneNoteModule() {
  std::vector<std::uint8_t> m = SilentModule();
  const int words = 400;
  m[20 + 22] = static_cast<std::uint8_t>(words >> 8);  // sample 1: length in words, big-endian
  m[20 + 23] = static_cast<std::uint8_t>(words & 0xFF);
  m[20 + 25] = 64;  // volume
  m[20 + 29] = 1;   // no loop
  auto cell = [&m](int row, int channel) { return m.begin() + 1084 + row * 16 + channel * 4; };
  const std::uint8_t note[4] = {0x01, 0xAC, 0x10, 0x00};  // period 428, sample 1
  std::copy(note, note + 4, cell(0, 0));
  const std::uint8_t speed[4] = {0, 0, 0x0F, 0x01};  // speed 1: a row a tick
  std::copy(speed, speed + 4, cell(0, 1));
  const std::uint8_t pattern_break[4] = {0, 0, 0x0D, 0x00};
  std::copy(pattern_break, pattern_break + 4, cell(15, 1));
  for (int i = 0; i < 2 * words; ++i) m.push_back((i / 8) % 2 ? 0x20 : 0xE0);
  return m;
}

TEST_F(Golden, TheMusicStartsOverWhenItsSongEnds) {
  WriteBytes(dir / "aurora.mod", OneNoteModule());
  const RunResult r = Run("600 press Esc\n", Audio(dir / "music.wav"));
  ExpectCleanExit(r, 0);
  const auto wav = ReadCompleteWav(dir / "music.wav");
  ASSERT_TRUE(wav);
  const std::vector<int> left = LeftChannel(*wav);
  std::size_t start = 0;
  while (start < left.size() && left[start] == 0) ++start;
  ASSERT_LT(start + kCaptureHz, left.size());
  auto peak = [&](double from_s, double to_s) {
    int p = 0;
    for (std::size_t i = start + static_cast<std::size_t>(from_s * kCaptureHz);
         i < start + static_cast<std::size_t>(to_s * kCaptureHz); ++i)
      p = std::max(p, std::abs(left[i]));
    return p;
  };
  const int note = peak(0, 0.05);
  ASSERT_GT(note, 0);
  EXPECT_LT(peak(0.15, 0.30), note / 10) << "the note should have ended";
  EXPECT_GT(peak(0.33, 0.38), note / 2) << "no second pass";
  EXPECT_GT(peak(0.65, 0.70), note / 2) << "no third pass";
}

TEST_F(Golden, GameOverFreezesThePictureAndOnlyEscActs) {
  // Untouched, the lowest meteor reaches 150 after some 150 steps of 51..57 ticks.
  const RunResult r = Run("9500 snap over\n9600 key e0 4d\n9650 key e0 4b\n9700 key 39\n9800 snap later\n9900 press Esc\n");
  ExpectCleanExit(r, 0);
  const State over = Frame("over", "Score: 0000 Speed:0", true);
  EXPECT_EQ(over.ship_x, 140);
  ASSERT_FALSE(over.meteors.empty());
  EXPECT_EQ(over.meteors.front().y, 150);
  EXPECT_EQ(Snap("later").pixels, Snap("over").pixels);
}

TEST_F(Golden, BreakKeysEndWithUserTerminatedAndStatus255) {
  const RunResult r = Run("20 press LCtrl\n30 press C\n", Audio(dir / "out.wav"));
  ExpectCleanExit(r, 255);
  EXPECT_EQ(r.err, "ERROR:\nUser terminated.\n");
  EXPECT_TRUE(ReadCompleteWav(dir / "out.wav")) << "the kit was not closed";
}

TEST_F(Golden, SigtermLeavesCleanlyWith143) {
  RunOptions o;
  o.env = {{"VEXALUNE_AUDIO", dir / "out.wav"}};
  o.send_sigterm_after_s = 0.3;
  o.sigterm_once_file_grows = dir / "out.wav";  // in the middle of the game, the kit mixing
  const RunResult r = Run("", o);
  ExpectCleanExit(r, 143);
  EXPECT_TRUE(ReadCompleteWav(dir / "out.wav")) << "the kit was not closed";
}

struct BrokenFile {
  const char* name;
  const char* file;
  std::size_t keep;     // bytes of the good file kept; npos removes it
  const char* message;  // the line on standard output (after the loading line but for the font)
};

class BrokenData : public Golden, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenData, EndsWithTheMessageAndStatus154) {
  const BrokenFile& b = GetParam();
  const std::string path = dir / b.file;
  if (b.keep == std::string::npos) {
    fs::remove(path);
  } else {
    fs::resize_file(path, b.keep);
  }
  const RunResult r = Run("", Audio(dir / "out.wav"));
  ExpectCleanExit(r, 154);
  EXPECT_EQ(r.err, "");
  if (std::string(b.file) != "standard.fnt") {
    EXPECT_EQ(r.out, "Loading ...Please wait...\n" + std::string(b.message) + "\n");
    EXPECT_TRUE(ReadCompleteWav(dir / "out.wav")) << "the kit was not closed";
  } else {
    EXPECT_EQ(r.out, std::string(b.message) + "\n");
  }
}

// The capture is made before the machine powers on, so the game never starts without it.
TEST_F(Golden, ACaptureThatCannotBeMadeEndsTheRunBeforeTheGameStarts) {
  const RunResult r = Run("", Audio(dir / "no_such_folder/out.wav"));
  EXPECT_EQ(r.status, 74) << r.err;
  EXPECT_EQ(r.err, "vexalune: cannot write the audio capture " + (dir / "no_such_folder/out.wav") +
                       ": No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

constexpr std::size_t kGone = std::string::npos;

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenData,
    ::testing::Values(BrokenFile{"NoFont", "standard.fnt", kGone, "Can't open file: standard.fnt"},
                      BrokenFile{"ShortFont", "standard.fnt", 4095, "Can't open file: standard.fnt"},
                      BrokenFile{"NoPalette", "vexalune.pal", kGone, "Can't open the palette file."},
                      BrokenFile{"ShortPalette", "vexalune.pal", 767, "Error reading palette."},
                      BrokenFile{"NoBackground", "stars.gif", kGone, "Error opening gif image file."},
                      BrokenFile{"ShortBackground", "stars.gif", 12, "Error reading header of file."},
                      BrokenFile{"NoShip", "ship.gif", kGone, "Can't open image file"},
                      BrokenFile{"ShortMeteor", "meteor.gif", 100, "Errorreading Global Color TAble."},
                      BrokenFile{"NoShotSample", "boom.wav", kGone, "MIDAS error: Unable to open file"},
                      BrokenFile{"ShortExplosion", "m_exp.wav", 10, "MIDAS error: Not a RIFF WAVE file"},
                      BrokenFile{"NoModule", "aurora.mod", kGone, "MIDAS error: Unable to open file"},
                      BrokenFile{"EmptyModule", "aurora.mod", 0, "MIDAS error: Unable to read file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Golden, TheSpeedLevelRisesAt260Points) {
  // Meteors as wide as the screen and the ship at the right edge: every shot hits the oldest
  // meteor in its way, whatever its column.
  WriteDataSet(dir.path(), 320);
  std::vector<std::pair<int, std::string>> events;
  for (int i = 0; i < 50; ++i) events.push_back({10 + i * 10, "key e0 4d"});
  for (int i = 0; i < 60; ++i) {
    events.push_back({600 + i * 215, "press Space"});
    events.push_back({610 + i * 215, "release Space"});
  }
  for (int t = 200; t < 13500; t += 100) events.push_back({t, "snap s" + std::to_string(t)});
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::ostringstream script;
  for (const auto& [t, what] : events) script << t << " " << what << "\n";
  script << "13600 press Esc\n";
  const RunResult r = Run(script.str());
  ExpectCleanExit(r, 0);
  std::string seen_250, seen_260;
  for (int t = 200; t < 13500; t += 100) {
    const Snapshot s = Snap(std::string("s").append(std::to_string(t)));
    std::string line;
    for (int c = 0; c < 19; ++c) {
      int code = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (s.pixels[static_cast<std::size_t>(76 + c * 8 + bit)] == 50) code |= 0x80 >> bit;
      line.push_back(static_cast<char>(code));
    }
    if (line == "Score: 0250 Speed:0") seen_250 = line;
    if (line == "Score: 0260 Speed:1") seen_260 = line;
    EXPECT_NE(line, "Score: 0260 Speed:0");
  }
  EXPECT_FALSE(seen_250.empty());
  EXPECT_FALSE(seen_260.empty());
}

// An autopilot that sweeps the ship four arrow codes right, four left, firing every twentieth
// step, for 11000 ticks: long enough for the meteors to win.
std::string AutopilotScript() {
  std::ostringstream script;
  int t = 10;
  for (int i = 0; t < 11000; ++i) {
    script << t << " key " << (i % 8 < 4 ? kRight : kLeft) << "\n";
    if (i % 20 == 0) script << t + 5 << " press Space\n";
    t += 10;
  }
  return script.str();
}

TEST_F(Golden, AnAutopilotGamePlaysToGameOverTheSameWayEveryTime) {
  const std::string script = AutopilotScript() + "11000 snap end\n11010 press Esc\n";
  std::vector<std::uint8_t> first;
  for (int run = 0; run < 2; ++run) {
    const RunResult r = Run(script);
    ExpectCleanExit(r, 0);
    const Snapshot s = Snap("end");
    std::string over;
    for (int c = 0; c < 9; ++c) {
      int code = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (s.pixels[static_cast<std::size_t>(100 * 320 + 101 + c * 8 + bit)] == 50) code |= 0x80 >> bit;
      over.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(over, "Game over");
    if (run == 0) first = s.pixels;
    else EXPECT_EQ(s.pixels, first);
  }
}

// Every way out, run in-process in a child so that the machine can be inspected after the
// game has gone: the keyboard vector and the timer vector are the power-on handlers again and
// the timer is stopped (the kit closed).
struct KeysAt : machine::EventSource {
  std::uint64_t at_us;
  std::vector<std::uint8_t> bytes;
  bool sent = false;
  KeysAt(std::uint64_t t, std::vector<std::uint8_t> b) : at_us(t), bytes(std::move(b)) {}
  std::uint64_t NextEventUs(const machine::Machine&) override { return sent ? machine::kNever : at_us; }
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override {
    if (sent || now_us < at_us) return;
    for (std::uint8_t b : bytes) m.keyboard().Push(b);
    sent = true;
  }
};

struct ExitCase {
  const char* name;
  const char* remove;  // a data file to take away, or null
  std::vector<std::uint8_t> keys;  // pressed one machine second in
  int status;
  unsigned video_mode;  // the display mode left behind
};

class ExitPaths : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitPaths, RestoreTheKeyboardVectorAndCloseTheKit) {
  TempDir dir;
  WriteDataSet(dir.path());
  if (GetParam().remove) fs::remove(dir / GetParam().remove);
  const ChildResult r = RunInChild([&](machine::Machine& m) {
    if (chdir(dir.path().c_str()) != 0) return 101;
    const pc::Isr keyboard = pc::dos_getvect(9);
    const pc::Isr timer = pc::dos_getvect(8);
    KeysAt keys(1000000, GetParam().keys);
    m.AddEventSource(&keys);
    int status;
    try {
      status = VexaluneMain();
      m.RunCleanups();
    } catch (const pc::ProcessExit& e) {
      status = e.status;
    }
    m.RemoveEventSource(&keys);
    if (pc::dos_getvect(9) != keyboard) return 102;
    if (pc::dos_getvect(8) != timer || m.pit().running()) return 103;
    if (pc::bios_get_video_mode() != GetParam().video_mode) return 104;
    return status;
  });
  EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitPaths,
    ::testing::Values(ExitCase{"Esc", nullptr, {0x01}, 0, 3}, ExitCase{"CtrlC", nullptr, {0x1D, 0x2E}, 255, 0x13},
                      ExitCase{"LoaderError", "meteor.gif", {}, 154, 3},
                      ExitCase{"SoundKitError", "aurora.mod", {}, 154, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The loop reads a key at the end of the retrace in which it arrived, against the tick count
// of that moment; reads come every 7 or 8 ticks. Once the timer runs, this picks a retrace for
// a first Space and a later one whose read falls exactly `delta` ticks after the first read,
// presses Space at the start of each, and keeps the frame shown two retraces after the second.
struct TwoSpaces : machine::EventSource {
  explicit TwoSpaces(std::uint32_t delta_ticks) : delta(delta_ticks) {}
  std::uint32_t delta;
  std::uint64_t first = 0, second = 0;  // retraces; 0 until chosen
  int pressed = 0;
  std::vector<std::uint8_t> frame;

  // frameCount when the loop reads at the end of retrace k (ticks falling at that very
  // microsecond would leave it open: such a retrace is never chosen).
  static std::uint64_t TicksAtReadOf(const machine::Machine& m, std::uint64_t k, bool* exact) {
    const std::uint64_t end = machine::Vga::RetraceEndUs(k);
    std::uint64_t n = m.pit().ticks();
    while (m.pit().TickTimeUs(n + 1) <= end) ++n;
    *exact = m.pit().TickTimeUs(n) != end;
    return n;
  }
  static std::uint64_t RetraceAt(std::uint64_t now_us) {
    std::uint64_t k = 0;
    while (machine::Vga::RetraceStartUs(k + 1) <= now_us) ++k;
    return k;
  }
  void Choose(const machine::Machine& m) {
    for (std::uint64_t k = RetraceAt(m.NowUs()) + 2; first == 0; ++k) {
      bool ok1 = false;
      const std::uint64_t f1 = TicksAtReadOf(m, k, &ok1);
      for (std::uint64_t j = k + 20; j < k + 40 && ok1; ++j) {
        bool ok2 = false;
        if (TicksAtReadOf(m, j, &ok2) - f1 == delta && ok2) {
          first = k;
          second = j;
          break;
        }
      }
    }
  }
  std::uint64_t NextEventUs(const machine::Machine& m) override {
    if (first == 0) return m.pit().running() && m.pit().ticks() >= 50 ? m.NowUs() : m.NowUs() + 1000;
    if (pressed == 0) return machine::Vga::RetraceStartUs(first) + 1;
    if (pressed == 1) return machine::Vga::RetraceStartUs(second) + 1;
    if (pressed == 2) return machine::Vga::RetraceStartUs(second + 2) + 1;
    return machine::kNever;
  }
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override {
    if (first == 0) {
      if (m.pit().running() && m.pit().ticks() >= 50) Choose(m);
      return;
    }
    if (now_us < NextEventUs(m)) return;
    if (pressed < 2) {
      m.keyboard().Push(0x39);
    } else {
      frame.assign(pc::phys(0xA0000), pc::phys(0xA0000) + 64000);
      m.keyboard().Push(0x01);
    }
    ++pressed;
  }
};

// Two Space codes read `delta` ticks apart, in a game run in a child: how many bullets the
// frame after the second shows.
int BulletsAfterTwoSpaces(std::uint32_t delta) {
  TempDir dir;
  WriteDataSet(dir.path());
  const ChildResult r = RunInChild([&](machine::Machine& m) {
    if (chdir(dir.path().c_str()) != 0) return 101;
    TwoSpaces spaces(delta);
    m.AddEventSource(&spaces);
    int status = 102;
    try {
      status = VexaluneMain();
      m.RunCleanups();
    } catch (const pc::ProcessExit& e) {
      status = e.status;
    }
    m.RemoveEventSource(&spaces);
    if (status != 0 || spaces.frame.empty()) return 103;
    return static_cast<int>(Analyse(spaces.frame, "Score: 0000 Speed:0", false).bullets.size());
  });
  return r.status;
}

TEST(ShotSpacing, ASpace200TicksAfterTheLastShotDoesNotFireOne207TicksAfterDoes) {
  EXPECT_EQ(BulletsAfterTwoSpaces(200), 1);
  EXPECT_EQ(BulletsAfterTwoSpaces(207), 2);
}

TEST(KeyboardInstall, AHandlerAlreadyInPlaceEndsTheGameWithItsMessageAndNoLineEnd) {
  TempDir dir;
  WriteDataSet(dir.path());
  const ChildResult r = RunInChild([&](machine::Machine&) {
    if (chdir(dir.path().c_str()) != 0) return 101;
    InstallKeyboard();
    return VexaluneMain();
  });
  EXPECT_EQ(r.status, 154);
  EXPECT_EQ(r.out, "nemohu inslovat hlandler klavescnice,");
}

// A shot or an explosion whose sound the kit refuses ends the game through MIDASerror.
TEST(PlayEffect, ARefusedSampleEndsTheGameWithTheKitsMessage) {
  const ChildResult r = RunInChild([](machine::Machine& m) {
    MIDASstartup();
    if (!MIDASinit() || !MIDASopenChannels(20) || !MIDASallocAutoEffectChannels(4)) return 101;
    pc::atexit([] { MIDASclose(); });
    const pc::Isr keyboard = pc::dos_getvect(9);
    InstallKeyboard();
    try {
      PlayEffect(12345);  // no such sample
    } catch (const pc::ProcessExit& e) {
      m.RunCleanups();
      if (pc::dos_getvect(9) != keyboard) return 102;
      return e.status;
    }
    return 0;
  });
  EXPECT_EQ(r.status, 154);
  EXPECT_EQ(r.out, "MIDAS error: Invalid handle\n");
}

// The real data files, as the build makes them: the ship where the loaders put it, and a whole
// autopilot game to game over with the same end every time.
struct RealData : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    for (const char* f : {"vexalune.pal", "stars.gif", "ship.gif", "meteor.gif", "standard.fnt", "boom.wav",
                          "m_exp.wav", "aurora.mod"}) {
      if (!fs::exists(fs::path(VEXALUNE_RUN_DIR) / f)) GTEST_SKIP() << "the data files are not made: " << f;
      fs::copy_file(fs::path(VEXALUNE_RUN_DIR) / f, dir / f);
    }
  }
};

TEST_F(RealData, TheShipIsWhereTheLoadersPutIt) {
  ASSERT_EQ(RunGame(dir.path(), RunOptions{.script = "20 snap first\n30 press Esc\n"}).status, 0);
  const std::optional<Snapshot> s = ReadSnapshot(dir / "first.png");
  ASSERT_TRUE(s);
  machine::Machine m(machine::Config{machine::ClockMode::kFast, 0});
  machine::Machine::Bind bind(m);
  CUniversalPalette palette;
  palette.LoadFromFile((dir / "vexalune.pal").c_str());
  T_PALETA system;
  palette.GetPalette(system);
  auto background = std::make_unique<CGIFImage>();
  CSprite ship;
  background->LoadGIFFromFile((dir / "stars.gif").c_str());
  ship.LoadSpriteFromFile((dir / "ship.gif").c_str());
  background->ConvertGifPaletteToSystem(system);
  ship.ConvertGifPaletteToSystem(system);
  ship.SetCoords(140, 170);
  std::vector<std::uint8_t> expected(64000);
  background->BlitImageToBuffer(expected.data());
  ship.DrawSpriteToBuffer(expected.data());
  for (unsigned y = 170; y < 170 + ship.GetImageHeight() && y < 200; ++y)
    for (unsigned x = 140; x < 140 + ship.GetImageWidth(); ++x)
      ASSERT_EQ(s->pixels[y * 320 + x], expected[y * 320 + x]) << x << "," << y;
}

TEST_F(RealData, AnAutopilotGameEndsTheSameWayEveryTime) {
  const std::string script = AutopilotScript() + "11000 snap end\n11500 snap later\n11510 press Esc\n";
  std::vector<std::uint8_t> first;
  for (int run = 0; run < 2; ++run) {
    const RunResult r = RunGame(dir.path(), RunOptions{.script = script});
    ExpectCleanExit(r, 0);
    const std::optional<Snapshot> end = ReadSnapshot(dir / "end.png");
    const std::optional<Snapshot> later = ReadSnapshot(dir / "later.png");
    ASSERT_TRUE(end && later);
    EXPECT_EQ(end->pixels, later->pixels) << "the picture moves after game over";
    if (run == 0) first = end->pixels;
    else EXPECT_EQ(end->pixels, first);
  }
}

// Four seconds of real play (recorded from bench/game/autopilot: the ship steering, shooting,
// one meteor hit, the tune and both effects in the mix), replayed fast and paced: the same
// snapshots, the same capture and the same key record, byte for byte. The digest pins them to
// what the machine gave before its paced clock learnt to sleep through unobserved moments;
// a deliberate change to the game, its data or its mix changes it, and then it is updated
// from the message.
std::uint64_t Fnv1a(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

TEST_F(RealData, FastAndPacedPlayGiveTheSameFramesAndSound) {
  std::ifstream in(std::string(VEXALUNE_GAME_TEST_DIR) + "/autopilot_play.script");
  ASSERT_TRUE(in);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Output {
    std::vector<Snapshot> snaps;
    std::vector<std::int16_t> samples;
    std::string record;
  };
  auto run = [&](const char* clock) {
    RunOptions options{.script = script,
                       .env = {{"VEXALUNE_CLOCK", clock}, {"VEXALUNE_AUDIO", dir / "mix.wav"},
                               {"VEXALUNE_RECORD", dir / "keys.txt"}}};
    const RunResult r = RunGame(dir.path(), options);
    ExpectCleanExit(r, 0);
    Output out;
    for (int k = 5; k <= 40; k += 5) {
      char name[16];
      std::snprintf(name, sizeof name, "at%02d.png", k);
      std::optional<Snapshot> s = ReadSnapshot(dir / name);
      EXPECT_TRUE(s) << name;
      if (s) out.snaps.push_back(*s);
      fs::remove(dir / name);
    }
    std::optional<std::vector<std::int16_t>> wav = ReadCompleteWav(dir / "mix.wav");
    EXPECT_TRUE(wav);
    if (wav) out.samples = *wav;
    std::ifstream keys(dir / "keys.txt");
    out.record.assign(std::istreambuf_iterator<char>(keys), std::istreambuf_iterator<char>());
    return out;
  };
  const Output fast = run("fast");
  const Output paced = run("paced");
  ASSERT_EQ(fast.snaps.size(), 8u);
  ASSERT_EQ(paced.snaps.size(), 8u);
  for (std::size_t i = 0; i < fast.snaps.size(); ++i) {
    EXPECT_EQ(fast.snaps[i].pixels, paced.snaps[i].pixels) << i;
    EXPECT_EQ(fast.snaps[i].palette, paced.snaps[i].palette) << i;
  }
  EXPECT_GT(fast.samples.size(), 2u * 48000u * 39u / 10u);  // the game's four seconds
  EXPECT_TRUE(fast.samples == paced.samples);
  EXPECT_FALSE(fast.record.empty());
  EXPECT_EQ(fast.record, paced.record);
  std::uint64_t digest = 14695981039346656037ull;
  for (const Snapshot& s : fast.snaps) {
    digest = Fnv1a(digest, s.pixels.data(), s.pixels.size());
    digest = Fnv1a(digest, s.palette.data(), s.palette.size());
  }
  digest = Fnv1a(digest, reinterpret_cast<const std::uint8_t*>(fast.samples.data()), 2 * fast.samples.size());
  EXPECT_EQ(digest, 0x7b17f5534663d5c5ull) << std::hex << "digest 0x" << digest;
}

}  // namespace
