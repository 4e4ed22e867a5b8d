// The window front end end to end: a real program in a real window on a private X server,
// real key presses from xdotool (XTEST, as a keyboard sends them), and what came out: the
// snapshots, the recording of every byte the keyboard controller received (with its machine
// time), the exit status and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/pacing.h"
#include "tests/export/gif_reader.h"
#include "tests/host/png_reader.h"
#include "tests/window/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Child;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A message the window shows over its picture (a key's feedback) has gone after this long.
constexpr int kMessageGoneMs = 1800;

// Looks every 50 ms until `done` holds or timeout_ms have passed; whether it held. A busy
// host takes its time over a window's reply, never a test's verdict.
template <typename F>
bool WaitFor(F done, int timeout_ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    SleepMs(50);
  }
}

// The makes a keyboard sends for a key held from its first make to its break, with the given
// typematic delay and rate: the press, then repeat n at press + delay + n / rate. A repeat
// due at the very time of the release goes first.
std::vector<std::uint64_t> TypematicMakes(std::uint64_t press_us, std::uint64_t break_us,
                                          std::uint64_t delay_us, std::uint64_t rate_hz) {
  std::vector<std::uint64_t> t{press_us};
  for (std::uint64_t n = 0;; ++n) {
    const std::uint64_t at = press_us + delay_us + n * 1000000 / rate_hz;
    if (at > break_us) break;
    t.push_back(at);
  }
  return t;
}

struct Byte {
  std::uint64_t time_us;
  int value;
};

std::vector<Byte> ReadRecording(const fs::path& path) {
  std::vector<Byte> bytes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '@') continue;
    std::istringstream s(line.substr(1));
    std::uint64_t t;
    std::string word;
    int v;
    if (s >> t >> word >> std::hex >> v && word == "key") bytes.push_back({t, v});
  }
  return bytes;
}

// The make times of a key held down (make code `make` after an E0 prefix) and the time of its
// break, from the recording.
struct Held {
  std::vector<std::uint64_t> makes;
  std::uint64_t break_us = 0;
};

Held HeldE0Key(const std::vector<Byte>& rec, int make) {
  Held h;
  for (std::size_t i = 1; i < rec.size(); ++i) {
    if (rec[i - 1].value != 0xE0) continue;
    if (rec[i].value == make) h.makes.push_back(rec[i].time_us);
    if (rec[i].value == (make | 0x80)) h.break_us = rec[i].time_us;
  }
  return h;
}

std::string Hex(const std::vector<Byte>& bytes) {
  std::string s;
  for (const Byte& b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, s.empty() ? "%02x" : " %02x", b.value);
    s += buf;
  }
  return s;
}

// The bytes up to and with the Esc make code that ends the program: its break code may come
// before the exit or not, as the player's finger happens to be.
std::vector<Byte> UpToEsc(std::vector<Byte> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i].value == 0x01) bytes.resize(i + 1);
  return bytes;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = new vxtest::XvfbSession(); }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }

  void SetUp() override {
    if (!x_->ok()) GTEST_SKIP() << "Xvfb did not start";
    dir_ = fs::temp_directory_path() /
           ("vx_window_e2e_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // VX_KEEP_E2E=1 keeps what every case left, to look at.
    if (!HasFailure() && !std::getenv("VX_KEEP_E2E")) fs::remove_all(dir_);
  }

  // Starts the stand-in (or another program) in a window and gives it the keyboard focus.
  void Launch(std::map<std::string, std::string> env = {}, const char* program = VX_STAND_IN,
              const std::string& cwd = "") {
    env["VEXALUNE_SNAPDIR"] = dir_.string();
    // The player's own settings are never read, nor changed by a volume key.
    if (!env.count("VEXALUNE_CONFIG")) env["VEXALUNE_CONFIG"] = (dir_ / "vexalune.ini").string();
    // Nor are the games kept among the player's own runs.
    if (!env.count("XDG_DATA_HOME")) env["XDG_DATA_HOME"] = (dir_ / "data").string();
    // A recording, which also keeps the demo away: these cases play from the first frame.
    // VEXALUNE_RECORD given empty: none (the window then opens on its demo).
    if (!env.count("VEXALUNE_RECORD")) env["VEXALUNE_RECORD"] = (dir_ / "record.txt").string();
    if (env["VEXALUNE_RECORD"].empty()) env.erase("VEXALUNE_RECORD");
    // F12 writes the machine's own frame, which the cases read by its indices.
    if (!env.count("VEXALUNE_SNAPSHOT_SIZE")) env["VEXALUNE_SNAPSHOT_SIZE"] = "320x200";
    env["DISPLAY"] = x_->display_name();
    // In a sanitizer build: SDL's video leaves libdbus's global state allocated (dbus_shutdown
    // is the program's call) and then unloads libdbus, so those blocks cannot even be named
    // in a suppression. Leaks of our own code are checked by the unit tests.
    env["LSAN_OPTIONS"] = "detect_leaks=0";
    child_.reset();  // the last program's, killed if it is still running
    child_ = std::make_unique<Child>(program, env, (dir_ / "stderr.txt").string(), cwd);
    window_ = x_->WaitForWindow(child_->pid(), 20000);
    ASSERT_NE(window_, 0u) << "no window titled Vexalune; status " << child_->Wait(0) << ", "
                           << Stderr();
    ASSERT_TRUE(ToWindow(&vxtest::XvfbSession::Focus))
        << "the window closed; status " << child_->Wait(1000) << ", " << Stderr();
    SleepMs(300);  // the focus event reaches SDL before the first key does
  }
  // Makes `request` of the program's window. A window may vanish under a request (a
  // program may replace its first window by another): then the program's window is looked
  // for again and asked again, for up to 10 s or until the program has exited.
  bool ToWindow(bool (vxtest::XvfbSession::*request)(unsigned long)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (window_ && (x_->*request)(window_)) return true;
      if (std::chrono::steady_clock::now() >= deadline || child_->Wait(0) != -1) return false;
      window_ = x_->WaitForWindow(child_->pid(), 1000);
    }
  }
  void Xdotool(const std::string& args) { ASSERT_EQ(x_->Xdotool(args), 0) << args; }
  int QuitWithEsc() {
    // Held as a finger holds it: the game reads one code a frame and keeps only the last, so
    // a press and release inside one frame would reach it as the release alone.
    Xdotool("keydown Escape sleep 0.1 keyup Escape");
    return child_->Wait(30000);
  }
  // Whether the window's title says `text` (or, with has false, no longer says it) within
  // the time a busy host may take to get there.
  bool TitleSays(const std::string& text, bool has = true) {
    return WaitFor([&] { return (x_->Title(window_).find(text) != std::string::npos) == has; });
  }
  std::vector<Byte> Recording() const { return ReadRecording(dir_ / "record.txt"); }
  std::string Stderr() const { return ReadText(dir_ / "stderr.txt"); }
  // Standard error less the one line a machine without a sound card gets.
  std::string StderrBesidesSound() const {
    std::string err = Stderr();
    const std::size_t at = err.find("vexalune: no sound device");
    if (at != std::string::npos) err.erase(at, err.find('\n', at) + 1 - at);
    return err;
  }

  static vxtest::XvfbSession* x_;
  fs::path dir_;
  std::unique_ptr<Child> child_;
  unsigned long window_ = 0;
};

vxtest::XvfbSession* WindowE2e::x_ = nullptr;

TEST_F(WindowE2e, KeysArriveAsSetOneBytesAndTheWindowKeepsItsOwn) {
  Launch();
  Xdotool("key Right key space key a key KP_Left");
  // Fullscreen, twice: back to a window. The screen is filled, and the focus given back,
  // before the second: a busy host may still be changing when the next key comes.
  vxtest::XvfbSession::Rect r;
  Xdotool("keydown Alt_L key Return keyup Alt_L");
  EXPECT_TRUE(WaitFor([&] { return x_->Geometry(window_, &r) && r.w == 1600 && r.h == 1200; }))
      << "no fullscreen: " << r.w << "x" << r.h;
  for (int i = 0; i < 2; ++i) {
    SleepMs(200);
    EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::Focus));
    SleepMs(200);
    if (i == 0) Xdotool("keydown Alt_L key Return keyup Alt_L");
  }
  // Row 1 of the stand-in counts the make codes it received: the program saw the keys, and
  // a snapshot taken before it had shown them all is taken again.
  auto saw_them = [](const vxtest::Png& s) { return s.width == 320 && s.at(0x38, 1) == 2; };
  vxtest::Png shot;
  for (int n = 0; !saw_them(shot) && n < 40; ++n) {
    const std::string name = "vexalune" + std::to_string(10000 + n).substr(1) + ".png";
    Xdotool("key F12");
    WaitFor([&] { return fs::exists(dir_ / name); });
    SleepMs(50);
    shot = vxtest::ReadIndexedPng((dir_ / name).string());
  }
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();

  EXPECT_EQ(Hex(UpToEsc(Recording())), "e0 4d e0 cd 39 b9 1e 9e 4b cb 38 b8 38 b8 01");
  ASSERT_EQ(shot.width, 320);
  // Row 1 of the stand-in counts the make codes it received: the program saw the keys.
  EXPECT_EQ(shot.at(0x4D, 1), 1);
  EXPECT_EQ(shot.at(0x39, 1), 1);
  EXPECT_EQ(shot.at(0x1E, 1), 1);
  EXPECT_EQ(shot.at(0x4B, 1), 1);
  EXPECT_EQ(shot.at(0x38, 1), 2);
  EXPECT_EQ(shot.at(0x1C, 1), 0);  // Alt+Enter stayed with the window
  EXPECT_EQ(shot.at(0x58, 1), 0);  // and so did F12
  EXPECT_EQ(Stderr(), "");
}

TEST_F(WindowE2e, AHeldKeyRepeatsAtTheTypematicRateInMachineTime) {
  Launch({{"VEXALUNE_TYPEMATIC", "300,20"}});
  Xdotool("keydown Right");
  SleepMs(1000);
  Xdotool("keyup Right");
  SleepMs(200);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();

  const std::vector<Byte> rec = Recording();
  const Held held = HeldE0Key(rec, 0x4D);
  // About 1 s held (a busy host may make it more or less; the machine times say how long):
  // the press, then a repeat at 300 ms and every 50 ms after until the release, exactly;
  // the X server's own auto-repeat adds nothing.
  ASSERT_FALSE(held.makes.empty()) << Hex(rec);
  ASSERT_GT(held.break_us, held.makes[0]) << Hex(rec);
  ASSERT_GE(held.break_us - held.makes[0], 500000u) << "held too briefly to see the rate: " << Hex(rec);
  EXPECT_EQ(held.makes, TypematicMakes(held.makes[0], held.break_us, 300000, 20)) << Hex(rec);
}

TEST_F(WindowE2e, LosingFocusReleasesTheHeldKeys) {
  // A long typematic delay: the focus goes well inside it, however busy the host.
  Launch({{"VEXALUNE_TYPEMATIC", "2000,30"}});
  Xdotool("keydown Right keydown space");
  SleepMs(100);
  EXPECT_TRUE(x_->StealFocus());
  SleepMs(2500);  // past the typematic delay: no repeat of a key that is up for the game
  Xdotool("keyup Right keyup space");
  EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::Focus));
  SleepMs(300);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(Hex(UpToEsc(Recording())), "e0 4d 39 b9 e0 cd 01");
}

TEST_F(WindowE2e, WithPauseOnFocusLossLosingTheFocusPausesAndF3Resumes) {
  Launch({{"VEXALUNE_PAUSE_ON_FOCUS_LOSS", "1"}});
  EXPECT_EQ(x_->Title(window_).find("paused"), std::string::npos);
  EXPECT_TRUE(x_->StealFocus());
  EXPECT_TRUE(TitleSays("paused")) << x_->Title(window_);
  EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::Focus));
  SleepMs(300);
  // Paused, the game takes no keys: this Right never reaches it.
  Xdotool("key Right");
  Xdotool("key F3");
  EXPECT_TRUE(TitleSays("paused", false)) << x_->Title(window_);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(Hex(UpToEsc(Recording())), "01");
}

// The player's file as dotfiles keep it: a link, a key given twice, comments. The level is
// kept in the entry the next start reads, through the link, with the comments and the mode.
TEST_F(WindowE2e, TheVolumeKeysTurnTheCardAndAreKeptInTheSettings) {
  const fs::path target = dir_ / "dotfiles" / "vexalune.ini", link = dir_ / "vexalune.ini";
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "[sound]\nvolume = 30 # quiet\nvolume = 100 ; loud\n";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target, link);
  Launch({{"VEXALUNE_CONFIG", link.string()}});
  Xdotool("key F7 key F7 key F7 key F8");
  EXPECT_TRUE(TitleSays("volume 80%")) << x_->Title(window_);
  Xdotool("key F6");
  EXPECT_TRUE(TitleSays("muted")) << x_->Title(window_);
  // A volume key turns the sound back on.
  Xdotool("key F8");
  EXPECT_TRUE(TitleSays("volume 90%")) << x_->Title(window_);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
  // None of them reached the program; the file keeps the level for the next game.
  EXPECT_EQ(Hex(UpToEsc(Recording())), "01");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(target), "[sound]\nvolume = 30 # quiet\nvolume = 90 ; loud\nmute = 0\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Stderr(), "");
}

// A level that cannot be kept is a failed output: one line, and the run's status says so.
TEST_F(WindowE2e, AVolumeThatCannotBeKeptEndsTheRunWithTheStatusOfAFailedOutput) {
  std::ofstream(dir_ / "a-file") << "where the configuration folder should be";
  Launch({{"VEXALUNE_CONFIG", (dir_ / "a-file" / "vexalune.ini").string()}});
  Xdotool("key F7");
  EXPECT_TRUE(TitleSays("volume 90%")) << x_->Title(window_);
  EXPECT_EQ(QuitWithEsc(), 74) << Stderr();
  EXPECT_NE(Stderr().find((dir_ / "a-file" / "vexalune.ini").string()), std::string::npos) << Stderr();
}

TEST_F(WindowE2e, ThePointerHidesAfterTwoStillSecondsAndInFullScreen) {
  Launch();
  vxtest::XvfbSession::Rect r;
  ASSERT_TRUE(x_->Geometry(window_, &r));
  const std::string centre = std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2);
  Xdotool("mousemove " + centre);
  SleepMs(500);
  EXPECT_TRUE(x_->PointerShown());
  SleepMs(2500);
  EXPECT_FALSE(x_->PointerShown()) << "still there after 3 s without moving";
  Xdotool("mousemove_relative 5 5");
  SleepMs(500);
  EXPECT_TRUE(x_->PointerShown()) << "not back when the mouse moved";
  // Full screen: gone at once, and moving the mouse does not bring it back.
  Xdotool("keydown Alt_L key Return keyup Alt_L");
  SleepMs(500);
  Xdotool("mousemove_relative 5 5");
  SleepMs(300);
  EXPECT_FALSE(x_->PointerShown());
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
}

TEST_F(WindowE2e, EscAndTheCloseButtonExitZeroWithEverythingStopped) {
  for (bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "Esc");
    ASSERT_NO_FATAL_FAILURE(Launch());
    int status;
    if (close_button) {
      EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::RequestClose));
      status = child_->Wait(30000);
    } else {
      status = QuitWithEsc();
    }
    EXPECT_EQ(status, 0);
    // Nothing on stderr: in particular no thread of the window left running.
    EXPECT_EQ(Stderr(), "");
  }
}


// The game itself in the window. Its ship is 40x30 at x 140, y 170 when the game starts,
// and moves only sideways.
class GameInWindow : public WindowE2e {
 protected:
  void LaunchGame(std::map<std::string, std::string> env = {}) {
    ASSERT_NO_FATAL_FAILURE(Launch(std::move(env), VX_GAME, VX_RUN_DIR));
    ASSERT_GT(WaitForPlayfield().width, 0) << "no playfield; " << Stderr();
  }
  // Past "Loading" (the screen is black until the game's first frame), however long a busy
  // host takes: the first snapshot that shows the playfield.
  vxtest::Png WaitForPlayfield() {
    vxtest::Png shot;
    const bool up = WaitFor(
        [&] {
          shot = Snap();
          return shot.width == 320 &&
                 std::any_of(shot.index.begin(), shot.index.end(), [](unsigned char i) { return i != 0; });
        },
        60000);
    return up ? shot : vxtest::Png{};
  }
  // Snapshots until `good` holds (a busy machine may show a frame from before the keys went
  // in); the last one taken.
  template <typename F>
  vxtest::Png SnapUntil(F good) {
    vxtest::Png shot;
    WaitFor([&] { return (shot = Snap()).width == 320 && good(shot); });
    return shot;
  }
  vxtest::Png Snap() {
    const std::string name = "vexalune" + std::to_string(10000 + snaps_++).substr(1) + ".png";
    Xdotool("key F12");
    // Written through a temporary and renamed: once it is there it is whole. A busy machine
    // may take a while.
    WaitFor([&] { return fs::exists(dir_ / name); });
    SleepMs(50);
    return vxtest::ReadIndexedPng((dir_ / name).string());
  }
  // How far the ship moved from `from` to `to`: the sideways shift that best lays the ship's
  // rows of `from`, at x 140 + from_x, onto `to`.
  static int ShipShift(const vxtest::Png& from, const vxtest::Png& to, int from_x = 0) {
    int best = 0, best_misses = 1 << 30;
    for (int dx = -140; dx <= 140; ++dx) {
      int misses = 0;
      for (int y = 170; y < 200; ++y)
        for (int x = 140 + from_x; x < 180 + from_x; ++x) {
          const int tx = x + dx;
          if (tx < 0 || tx >= 320 || to.at(tx, y) != from.at(x, y)) ++misses;
        }
      if (misses < best_misses) {
        best_misses = misses;
        best = dx;
      }
    }
    return best;
  }
  // The make codes of grey Right in the recording, by machine time.
  std::vector<std::uint64_t> RightMakes() const {
    std::vector<std::uint64_t> t;
    const std::vector<Byte> rec = Recording();
    for (std::size_t i = 1; i < rec.size(); ++i)
      if (rec[i - 1].value == 0xE0 && rec[i].value == 0x4D) t.push_back(rec[i].time_us);
    return t;
  }
  int snaps_ = 0;
};

TEST_F(GameInWindow, GreyRightMovesTheShipAndSpaceFires) {
  // Taps, and no typematic repeat: a busy host may hold a tap longer than it meant to.
  LaunchGame({{"VEXALUNE_TYPEMATIC", "500,0"}});
  const vxtest::Png start = Snap();
  ASSERT_EQ(start.width, 320);
  // Three taps: the ship moves 1, 2, then 3 pixels.
  Xdotool("keydown Right sleep 0.1 keyup Right sleep 0.1 keydown Right sleep 0.1 keyup Right "
          "sleep 0.1 keydown Right sleep 0.1 keyup Right sleep 0.1");
  const vxtest::Png moved = SnapUntil([&](const vxtest::Png& s) { return ShipShift(start, s) >= 6; });
  ASSERT_EQ(moved.width, 320);
  EXPECT_EQ(ShipShift(start, moved), 6);
  // The keypad's 6 is not the grey arrow: the ship stays.
  Xdotool("keydown KP_Right sleep 0.1 keyup KP_Right sleep 0.1");
  Xdotool("keydown space sleep 0.05 keyup space sleep 0.05");
  // The bullet leaves from the ship's x + 18 at y 165 and climbs: something new just above
  // the ship's nose, where nothing moved before.
  auto changed = [&](const vxtest::Png& fired) {
    int n = 0;
    for (int y = 100; y < 170; ++y)
      for (int x = 146 + 14; x < 146 + 30; ++x) n += fired.at(x, y) != moved.at(x, y);
    return n;
  };
  const vxtest::Png fired = SnapUntil([&](const vxtest::Png& s) { return changed(s) > 0; });
  ASSERT_EQ(fired.width, 320);
  EXPECT_GT(changed(fired), 0);
  EXPECT_EQ(ShipShift(start, fired), 6);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
}

TEST_F(GameInWindow, AHeldRightRepeatsAtTheTypematicRate) {
  LaunchGame();
  const vxtest::Png start = Snap();
  Xdotool("keydown Right sleep 1.0 keyup Right sleep 0.2");
  // Once released the ship rests: two snapshots in a row that agree on where it is.
  vxtest::Png moved = Snap();
  for (int n = 0; n < 20; ++n) {
    SleepMs(200);
    const vxtest::Png again = Snap();
    const bool rests = ShipShift(start, again) == ShipShift(start, moved);
    moved = again;
    if (rests) break;
  }
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();

  const Held held = HeldE0Key(Recording(), 0x4D);
  // About 1 s held (the machine times say how long exactly): the press, then a repeat after
  // 500 ms and 30 a second until the release.
  ASSERT_FALSE(held.makes.empty());
  ASSERT_GT(held.break_us, held.makes[0]);
  ASSERT_GE(held.break_us - held.makes[0], 600000u) << "held too briefly to see the rate";
  const std::vector<std::uint64_t>& makes = held.makes;
  EXPECT_EQ(makes, TypematicMakes(makes[0], held.break_us, 500000, 30));
  // Every code moved the ship, 1, 2, then 3 pixels each, except perhaps the last: when the
  // release follows it within a frame, the game's one-byte store keeps only the release.
  const int n = static_cast<int>(makes.size());
  const int shift = ShipShift(start, moved);
  EXPECT_TRUE(shift == 1 + 2 + 3 * (n - 2) || shift == 1 + 2 + 3 * (n - 3))
      << shift << " for " << n << " codes";
}

TEST_F(GameInWindow, LosingFocusStopsAHeldRight) {
  // A long typematic delay: the focus goes well inside it, however busy the host.
  LaunchGame({{"VEXALUNE_TYPEMATIC", "2000,30"}});
  const vxtest::Png start = Snap();
  Xdotool("keydown Right");
  SleepMs(100);
  EXPECT_TRUE(x_->StealFocus());
  SleepMs(2500);  // well past the typematic delay
  Xdotool("keyup Right");
  EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::Focus));
  SleepMs(300);
  const vxtest::Png after = SnapUntil([&](const vxtest::Png& s) { return ShipShift(start, s) != 0; });
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(RightMakes().size(), 1u);
  EXPECT_EQ(ShipShift(start, after), 1);
}

TEST_F(GameInWindow, EscAndTheCloseButtonExitZero) {
  for (bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "Esc");
    ASSERT_NO_FATAL_FAILURE(LaunchGame());
    int status;
    if (close_button) {
      EXPECT_TRUE(ToWindow(&vxtest::XvfbSession::RequestClose));
      status = child_->Wait(30000);
    } else {
      status = QuitWithEsc();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StderrBesidesSound(), "");
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(GameInWindow, APauseLeavesTheRunsFramesAndSoundAsTheyWereWithoutIt) {
  // A scripted game, so that the same run can be made again without the window. A shot
  // every 0.6 s from 0.6 s to 5 s keeps a bullet in flight whenever the pause may come, so
  // a picture that stands still shows the pause and not a quiet moment of the game.
  std::ofstream(dir_ / "script.txt") << "time 1000\n"
                                        "300 press Space\n310 release Space\n"
                                        "600 press Space\n610 release Space\n"
                                        "700 key e0 4d\n710 key e0 4d\n720 key e0 cd\n"
                                        "900 press Space\n910 release Space\n1000 snap a\n"
                                        "1200 press Space\n1210 release Space\n"
                                        "1500 press Space\n1510 release Space\n1600 snap b\n"
                                        "1800 press Space\n1810 release Space\n"
                                        "2100 press Space\n2110 release Space\n2300 snap c\n"
                                        "2400 press Space\n2410 release Space\n"
                                        "4800 snap d\n4810 press Esc\n";
  fs::create_directories(dir_ / "paused");
  fs::create_directories(dir_ / "plain");
  const std::map<std::string, std::string> env = {
      {"VEXALUNE_SCRIPT", (dir_ / "script.txt").string()},
      {"VEXALUNE_AUDIO", (dir_ / "paused" / "mix.wav").string()}};
  ASSERT_NO_FATAL_FAILURE(Launch(env, VX_GAME, VX_RUN_DIR));
  // Into the game (tick 1000 is 2 s in, the end 9.6 s), then a pause of a second and a half.
  SleepMs(1500);
  Xdotool("key F3");
  EXPECT_TRUE(TitleSays("paused")) << x_->Title(window_);
  // The frame the machine was scanning out as the pause came may still reach the window:
  // the picture settles, then it must stay as it is. The pause's message over it goes first.
  SleepMs(kMessageGoneMs);
  int w = 0, h = 0;
  std::vector<std::uint32_t> first = x_->Grab(window_, &w, &h);
  EXPECT_TRUE(WaitFor([&] {
    SleepMs(250);
    std::vector<std::uint32_t> now = x_->Grab(window_, &w, &h);
    const bool same = now == first;
    first = std::move(now);
    return same;
  })) << "the picture keeps moving while paused";
  // The window holds its picture while paused; the machine itself must hold too: the frame
  // it scans out (F12's) stays the same, though a bullet is in flight.
  const vxtest::Png machine_before = Snap();
  SleepMs(kMessageGoneMs);  // the snapshot's message, too
  const std::vector<std::uint32_t> later = x_->Grab(window_, &w, &h);
  const vxtest::Png machine_after = Snap();
  x_->GrabPng(window_, (dir_ / "paused.png").string());
  EXPECT_TRUE(first == later) << "the picture moved while paused";
  EXPECT_EQ(machine_before.width, 320);
  EXPECT_TRUE(machine_before.index == machine_after.index) << "the machine ran on while paused";
  Xdotool("key F3");
  EXPECT_EQ(child_->Wait(20000), 0) << Stderr();
  for (const char* snap : {"a", "b", "c", "d"})
    fs::rename(dir_ / (std::string(snap) + ".png"), dir_ / "paused" / (std::string(snap) + ".png"));

  // The same script, headless and fast.
  Child plain(VX_GAME,
              {{"VEXALUNE_HOST", "headless"}, {"VEXALUNE_CLOCK", "fast"},
               {"VEXALUNE_CONFIG", (dir_ / "vexalune.ini").string()},
               {"VEXALUNE_SCRIPT", (dir_ / "script.txt").string()},
               {"VEXALUNE_SNAPDIR", (dir_ / "plain").string()},
               {"VEXALUNE_AUDIO", (dir_ / "plain" / "mix.wav").string()}},
              (dir_ / "plain" / "stderr.txt").string(), VX_RUN_DIR);
  ASSERT_EQ(plain.Wait(20000), 0);
  for (const char* file : {"a.png", "b.png", "c.png", "d.png", "mix.wav"}) {
    SCOPED_TRACE(file);
    const std::string with = ReadBytes(dir_ / "paused" / file);
    EXPECT_GT(with.size(), 1000u);
    EXPECT_TRUE(with == ReadBytes(dir_ / "plain" / file));
  }
}

// How much of "Game over"'s colour (index 50, the score's) lies where the game writes it.
int GameOverInk(const vxtest::Png& s) {
  if (s.width != 320) return -1;  // no snapshot came: neither over nor playing
  int ink = 0;
  for (int y = 92; y < 116; ++y)
    for (int x = 100; x < 175; ++x) ink += s.at(x, y) == 50;
  return ink;
}

TEST_F(GameInWindow, F2AtGameOverStartsANewGameInTheSameWindowAndProcess) {
  // Left alone, the first meteors reach the ship's line 19 s in.
  std::ofstream(dir_ / "script.txt") << "9700 snap over\n";
  // No typematic repeat: the new game's tap below moves the ship once, however long a busy
  // host holds it.
  ASSERT_NO_FATAL_FAILURE(Launch({{"VEXALUNE_SCRIPT", (dir_ / "script.txt").string()},
                                  {"VEXALUNE_TIME", "1000"},
                                  {"VEXALUNE_TYPEMATIC", "500,0"}},
                                 VX_GAME, VX_RUN_DIR));
  const vxtest::Png start = WaitForPlayfield();
  ASSERT_EQ(start.width, 320);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / "over.png"); }, 60000));
  SleepMs(300);
  const vxtest::Png over = vxtest::ReadIndexedPng((dir_ / "over.png").string());
  ASSERT_EQ(over.width, 320);
  ASSERT_GT(GameOverInk(over), 100);
  const unsigned long window = window_;

  // Paused first, as a player may be when reaching for F2: the new game is not.
  Xdotool("key F3");
  EXPECT_TRUE(TitleSays("paused")) << x_->Title(window_);
  Xdotool("key F2");
  EXPECT_TRUE(TitleSays("paused", false)) << x_->Title(window_);
  // "Loading", then the playfield, however long a busy machine takes.
  vxtest::Png again;
  WaitFor(
      [&] {
        SleepMs(300);
        again = Snap();
        return again.width == 320 && GameOverInk(again) == 0 && ShipShift(start, again) == 0;
      },
      60000);
  ASSERT_EQ(again.width, 320);
  EXPECT_EQ(GameOverInk(again), 0);
  // The ship back at its start, the score line back to the first game's "0000".
  EXPECT_EQ(ShipShift(start, again), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 320; ++x)
      if (start.at(x, y) == 50) {
        ASSERT_EQ(again.at(x, y), 50) << x << "," << y;
      }
  // The same process, the same window.
  EXPECT_EQ(child_->Wait(0), -1);
  EXPECT_EQ(x_->WaitForWindow(child_->pid(), 10000), window);
  // The new game plays at once: Right moves its ship.
  Xdotool("keydown Right sleep 0.1 keyup Right sleep 0.2");
  EXPECT_EQ(ShipShift(again, SnapUntil([&](const vxtest::Png& s) { return ShipShift(again, s) != 0; })), 1);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(StderrBesidesSound(), "");
}

// A WAV capture's frames (4 bytes each) after a check that its header's sizes are the file's.
std::string CaptureFrames(const fs::path& path) {
  const std::string b = ReadBytes(path);
  if (b.size() < 80) {
    ADD_FAILURE() << path << " is " << b.size() << " bytes";
    return "";
  }
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), b.size() - 8);
  EXPECT_EQ(b.substr(72, 4), "data");
  EXPECT_EQ(le32(76), b.size() - 80);
  EXPECT_EQ((b.size() - 80) % 4, 0u);
  return b.substr(80);
}

TEST_F(GameInWindow, WithACaptureANewGameGoesOnInTheSameFile) {
  // Both games have the same meteors (the time fixed) and get no key but the last Esc, so each
  // sounds as the start of one game played headless: the file is one such start, then another.
  const fs::path mix = dir_ / "mix.wav";
  ASSERT_NO_FATAL_FAILURE(LaunchGame({{"VEXALUNE_AUDIO", mix.string()}, {"VEXALUNE_TIME", "1000"}}));
  constexpr std::uintmax_t kSecondBytes = 48000 * 4;
  // The header is brought up to date every second of sound: the file has at least this much.
  ASSERT_TRUE(WaitFor([&] { return fs::file_size(mix) >= 80 + kSecondBytes; }, 60000));
  const std::uintmax_t before = fs::file_size(mix);
  Xdotool("key F2");
  // Three seconds more on the file: the rest of the first game (at most a second and what the
  // key took) and the next one's first seconds.
  EXPECT_TRUE(WaitFor([&] { return fs::file_size(mix) >= before + 3 * kSecondBytes; }, 60000));
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(StderrBesidesSound(), "");
  const std::string played = CaptureFrames(mix);

  std::ofstream(dir_ / "long.txt") << "7500 press Esc\n";  // 15 s, before any meteor lands
  Child plain(VX_GAME,
              {{"VEXALUNE_HOST", "headless"}, {"VEXALUNE_CLOCK", "fast"}, {"VEXALUNE_TIME", "1000"},
               {"VEXALUNE_CONFIG", (dir_ / "vexalune.ini").string()},
               {"VEXALUNE_SCRIPT", (dir_ / "long.txt").string()},
               {"VEXALUNE_AUDIO", (dir_ / "plain.wav").string()}},
              (dir_ / "plain_stderr.txt").string(), VX_RUN_DIR);
  ASSERT_EQ(plain.Wait(30000), 0);
  const std::string start = CaptureFrames(dir_ / "plain.wav");
  ASSERT_LT(played.size(), start.size());
  // The first game is the start as far as it matches; the second begins at most a second
  // before that (both games may sound alike there) and is the start again up to the end.
  std::size_t match = 0;
  while (match < played.size() && played[match] == start[match]) ++match;
  match -= match % 4;
  std::size_t second = std::string::npos;
  for (std::size_t at = match; at + kSecondBytes >= match && second == std::string::npos; at -= 4) {
    if (played.compare(at, std::string::npos, start, 0, played.size() - at) == 0) second = at;
    if (at == 0) break;
  }
  ASSERT_NE(second, std::string::npos) << "after " << match / 4 << " frames the file is neither game";
  EXPECT_GE(second, kSecondBytes) << "the first game is not in the file";
  EXPECT_GE(played.size() - second, kSecondBytes / 2) << "the file holds one game";
}

// The overlay's letters are pure white; the game's own picture, through the sharp filter,
// has only a few such pixels (the brightest stars). The count in rows y0..y1 of an image.
int WhiteIn(const std::vector<std::uint32_t>& pixels, int w, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) n += pixels[static_cast<std::size_t>(y) * w + x] == 0xFFFFFF;
  return n;
}
// Rows where the window writes its prompts (below the picture's middle) and its messages
// (below the score line), in a picture h rows tall.
int PromptWhite(const std::vector<std::uint32_t>& p, int w, int h) { return WhiteIn(p, w, h / 2, h * 5 / 6); }
int MessageWhite(const std::vector<std::uint32_t>& p, int w, int h) { return WhiteIn(p, w, h / 8, h / 4); }
constexpr int kOverlayWhite = 800;  // four times what the stars give, a third of a short message

// A fresh game's first frames, headless and fast: its ship at the start, its score 0.
vxtest::Png FreshGame(const fs::path& dir) {
  std::ofstream(dir / "fresh.txt") << "300 snap fresh\n310 press Esc\n";
  Child fresh(VX_GAME,
              {{"VEXALUNE_HOST", "headless"}, {"VEXALUNE_CLOCK", "fast"},
               {"VEXALUNE_CONFIG", (dir / "vexalune.ini").string()},
               {"VEXALUNE_SCRIPT", (dir / "fresh.txt").string()}, {"VEXALUNE_SNAPDIR", dir.string()}},
              (dir / "fresh_stderr.txt").string(), VX_RUN_DIR);
  EXPECT_EQ(fresh.Wait(30000), 0);
  return vxtest::ReadIndexedPng((dir / "fresh.png").string());
}

TEST_F(GameInWindow, TheDemoPlaysUntilAKeyStartsAFreshGameAndSpaceAtGameOverStartsAnother) {
  const vxtest::Png fresh = FreshGame(dir_);
  ASSERT_EQ(fresh.width, 320);
  // A player's start: no recording, no script; a player with no kept games yet, whose demo is
  // the build's.
  ASSERT_NO_FATAL_FAILURE(
      Launch({{"VEXALUNE_RECORD", ""}, {"XDG_DATA_HOME", (dir_ / "data").string()}}, VX_GAME, VX_RUN_DIR));
  const unsigned long window = window_;
  int w = 0, h = 0;
  // The demo plays (its ship moves, its score rises) under the prompt.
  const vxtest::Png demo_start = WaitForPlayfield();
  ASSERT_EQ(demo_start.width, 320);
  EXPECT_TRUE(WaitFor([&] {
    SleepMs(300);
    const vxtest::Png now = Snap();  // none yet, on a busy machine: look again
    return now.width == 320 && ShipShift(demo_start, now) != 0;
  })) << "the demo does not steer";
  std::vector<std::uint32_t> shown = x_->Grab(window_, &w, &h);
  x_->GrabPng(window_, (dir_ / "demo.png").string());
  EXPECT_GT(PromptWhite(shown, w, h), kOverlayWhite) << "no prompt over the demo";

  // Any key: a fresh game, which that key does not reach (an x is nothing to the game
  // anyway; Right would have moved the ship).
  Xdotool("keydown Right sleep 0.1 keyup Right");
  vxtest::Png game;
  ASSERT_TRUE(WaitFor(
      [&] {
        SleepMs(300);
        game = Snap();
        return game.width == 320 && ShipShift(fresh, game) == 0 && GameOverInk(game) == 0;
      },
      30000))
      << "no fresh game after a key";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 320; ++x)
      if (fresh.at(x, y) == 50) {
        ASSERT_EQ(game.at(x, y), 50) << "not the score 0000 at " << x << "," << y;
      }
  SleepMs(kMessageGoneMs);  // the snapshots' messages
  shown = x_->Grab(window_, &w, &h);
  EXPECT_LT(PromptWhite(shown, w, h), kOverlayWhite) << "the prompt stayed over the game";

  // Left alone, the game is over in about 19 s: its score and the way on over the picture.
  EXPECT_TRUE(WaitFor([&] { return GameOverInk(Snap()) > 100; }, 60000));
  EXPECT_TRUE(WaitFor([&] {
    shown = x_->Grab(window_, &w, &h);
    return PromptWhite(shown, w, h) > kOverlayWhite;
  })) << "no prompt at game over";
  x_->GrabPng(window_, (dir_ / "over.png").string());

  // Space: the next game, in the same process and window.
  Xdotool("keydown space sleep 0.1 keyup space");
  vxtest::Png again;
  EXPECT_TRUE(WaitFor(
      [&] {
        SleepMs(300);
        again = Snap();
        return again.width == 320 && GameOverInk(again) == 0 && ShipShift(fresh, again) == 0;
      },
      30000))
      << "Space at game over started no game";
  EXPECT_EQ(child_->Wait(0), -1);
  EXPECT_EQ(x_->WaitForWindow(child_->pid(), 10000), window);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(StderrBesidesSound(), "");
}

// F9 makes the game so far (at most its last 10 s) into a GIF beside the snapshots, from the
// run's keys alone: its last frame is the picture on screen, exactly, colours and all.
TEST_F(GameInWindow, F9SavesTheGameSoFarAsAGifEndingOnThePictureOnScreen) {
  LaunchGame({{"VEXALUNE_TYPEMATIC", "500,0"}});
  Xdotool("keydown Right sleep 0.3 keyup Right sleep 0.1 keydown space sleep 0.05 keyup space sleep 0.6");
  // Paused, the picture stays what the clip ends on.
  Xdotool("key F3");
  SleepMs(300);
  Xdotool("key F9");
  const fs::path clip = dir_ / "vexalune0000.gif";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(clip); }, 30000)) << Stderr();
  SleepMs(100);
  const vxtest::Png still = Snap();
  ASSERT_EQ(still.width, 320);
  const std::string name = "vexalune" + std::to_string(10000 + snaps_ - 1).substr(1) + ".png";
  const std::optional<IndexedPng> png = ReadIndexedPng((dir_ / name).string());
  ASSERT_TRUE(png);
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t i : png->pixels) rgb.insert(rgb.end(), {png->palette[i].red, png->palette[i].green, png->palette[i].blue});
  const DecodedGif gif = DecodeGif(clip);
  ASSERT_GT(gif.canvases.size(), 1u);
  EXPECT_TRUE(gif.loops);
  EXPECT_TRUE(gif.canvases.back() == rgb) << "the clip's last frame is the paused picture";
  int cs = 0;
  for (int d : gif.delays_cs) cs += d;
  EXPECT_GT(cs, 50) << "the game so far";
  EXPECT_LE(cs, 1001) << "at most 10 s";
  Xdotool("key F3");
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
}

// Xvfb's OpenGL gives no vsync: the window shows each frame as it comes, with SDL's stand-in
// for a refresh (a sleep in each present, about 13 ms of every 16, keys and new frames
// waiting) turned off, as the renderer itself then reports. How soon each present returns is
// measured in bench/window/latency.sh.
TEST_F(GameInWindow, WhereTheDisplayKeepsNoRefreshTheWindowShowsEachFrameAsItComes) {
  const fs::path timings = dir_ / "timings.txt";
  // The demo: the ship steering, meteors falling, a new picture nearly every frame.
  ASSERT_NO_FATAL_FAILURE(
      Launch({{"VEXALUNE_RECORD", ""}, {"VEXALUNE_TIMINGS", timings.string()}}, VX_GAME, VX_RUN_DIR));
  ASSERT_EQ(WaitForPlayfield().width, 320);
  SleepMs(2000);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
  std::ifstream in(timings);
  const std::vector<bench::pacing::Line> lines = bench::pacing::ReadTimings(in);
  const bool said = std::any_of(lines.begin(), lines.end(),
                                [](const bench::pacing::Line& l) { return l.kind == "refresh" && l.a == 0; });
  EXPECT_TRUE(said) << "the window did not find that Xvfb keeps no refresh, or its presents still wait";
  EXPECT_GT(bench::pacing::Analyse(lines, 0).take_to_present_ms.size(), 30u) << "the demo showed too few pictures";
}

TEST_F(GameInWindow, WithTheDemoOffTheGameWaitsAtItsFirstFrameAndAutomationGetsNoAttractMode) {
  std::ofstream(dir_ / "script.txt") << "99999 close\n";
  const struct {
    std::map<std::string, std::string> env;
    bool held;  // the machine held under the prompt (else: the game plays at once)
  } kCases[] = {
      {{{"VEXALUNE_RECORD", ""}, {"VEXALUNE_DEMO", "0"}}, true},
      {{{"VEXALUNE_RECORD", ""}, {"VEXALUNE_AUDIO", (dir_ / "mix.wav").string()}}, false},
      {{{"VEXALUNE_RECORD", ""}, {"VEXALUNE_SCRIPT", (dir_ / "script.txt").string()}}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.env.rbegin()->first);
    ASSERT_NO_FATAL_FAILURE(LaunchGame(c.env));
    // The title is set before the first frame is shown.
    EXPECT_EQ(x_->Title(window_).find(" - demo") != std::string::npos, c.held) << x_->Title(window_);
    // Held, the machine stands still (once the hold has reached it, a frame or so after the
    // first picture): a bullet's worth of time changes nothing.
    SleepMs(300);
    const vxtest::Png a = Snap();
    SleepMs(700);
    const vxtest::Png b = Snap();
    ASSERT_EQ(b.width, 320);
    EXPECT_EQ(a.index == b.index, c.held);
    if (c.held) {
      Xdotool("keydown space sleep 0.1 keyup space");
      EXPECT_TRUE(TitleSays("demo", false)) << "no game after a key";
    }
    EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
  }
}

TEST_F(GameInWindow, F7InFullScreenSaysTheVolumeOverThePictureAndF12WritesThePictureAt4To3) {
  // F12 writes RGB here, which Snap cannot read: the playfield is seen in the window.
  const auto launch = [&](std::map<std::string, std::string> env) {
    ASSERT_NO_FATAL_FAILURE(Launch(std::move(env), VX_GAME, VX_RUN_DIR));
    ASSERT_TRUE(WaitFor(
        [&] {
          int gw = 0, gh = 0;
          const std::vector<std::uint32_t> p = x_->Grab(window_, &gw, &gh);
          return std::count_if(p.begin(), p.end(), [](std::uint32_t c) { return (c & 0xF0F0F0) != 0; }) > 10000;
        },
        60000))
        << "no playfield; " << Stderr();
  };
  ASSERT_NO_FATAL_FAILURE(launch({{"VEXALUNE_SNAPSHOT_SIZE", "window"}}));
  vxtest::XvfbSession::Rect r;
  Xdotool("keydown Alt_L key Return keyup Alt_L");
  ASSERT_TRUE(WaitFor([&] { return x_->Geometry(window_, &r) && r.w == 1600 && r.h == 1200; }));
  SleepMs(kMessageGoneMs);  // full screen's own message
  int w = 0, h = 0;
  EXPECT_LT(MessageWhite(x_->Grab(window_, &w, &h), w, h), kOverlayWhite);
  Xdotool("key F7");
  std::vector<std::uint32_t> shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = x_->Grab(window_, &w, &h);
    return MessageWhite(shown, w, h) > kOverlayWhite;
  })) << "no volume on screen";
  x_->GrabPng(window_, (dir_ / "volume.png").string());
  // F12 while the message is up: the picture as shown, 4:3 at the screen's 1600x1200, and
  // without the message.
  Xdotool("key F12");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "vexalune0000.png"); }));
  SleepMs(100);
  const vxtest::RgbPng shot = vxtest::ReadRgbPng((dir_ / "vexalune0000.png").string());
  EXPECT_EQ(shot.width, 1600);
  EXPECT_EQ(shot.height, 1200);
  if (shot.width > 0) {
    EXPECT_LT(MessageWhite(shot.pixels, shot.width, shot.height), kOverlayWhite) << "the message is in the snapshot";
  }
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();

  // At a fixed size, whatever the window's: a 320x240 window writes 1280x960.
  ASSERT_NO_FATAL_FAILURE(launch({{"VEXALUNE_SNAPSHOT_SIZE", "1280x960"}, {"VEXALUNE_SCALE", "1"}}));
  Xdotool("key F12");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "vexalune0001.png"); }));
  SleepMs(100);
  const vxtest::RgbPng fixed = vxtest::ReadRgbPng((dir_ / "vexalune0001.png").string());
  EXPECT_EQ(fixed.width, 1280);
  EXPECT_EQ(fixed.height, 960);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
}

// The game on a 1366x768 laptop screen (no window manager: the usable area is the screen).
class OnALaptopScreen : public GameInWindow {
 protected:
  static void SetUpTestSuite() { x_ = new vxtest::XvfbSession("1366x768x24"); }
};

// The bounding box of the pixels that are not black.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

TEST_F(OnALaptopScreen, TheWindowLiesInsideTheScreenAndShowsTheGameAt4To3) {
  struct Case {
    std::map<std::string, std::string> env;
    bool says_reduced;
  };
  const Case kCases[] = {
      {{}, false},
      {{{"VEXALUNE_FILTER", "integer"}}, false},
      {{{"VEXALUNE_SCALE", "8"}}, true},  // 2560x1920 asked: brought down, with a word
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.env.size() << " settings, reduced " << c.says_reduced);
    ASSERT_NO_FATAL_FAILURE(LaunchGame(c.env));
    vxtest::XvfbSession::Rect r;
    ASSERT_TRUE(x_->Geometry(window_, &r));
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, 1366);
    EXPECT_LE(r.y + r.h, 768);
    // The largest whole scale of 320x240 that fits, centred.
    EXPECT_EQ(r.w, 960);
    EXPECT_EQ(r.h, 720);
    EXPECT_EQ(r.x, (1366 - 960) / 2);
    EXPECT_EQ(r.y, (768 - 720) / 2);

    // What the window shows against what the game drew: the same picture, each game pixel
    // 1.2 times as tall as wide on the screen.
    const vxtest::Png game = Snap();
    ASSERT_EQ(game.width, 320);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> shown = x_->Grab(window_, &w, &h);
    ASSERT_EQ(w, r.w);
    x_->GrabPng(window_, (dir_ / "window.png").string());
    Box in_game, on_screen;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (game.at(x, y) != 0) in_game.Add(x, y);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((shown[y * w + x] & 0xF0F0F0) != 0) on_screen.Add(x, y);
    ASSERT_GT(in_game.w(), 200);
    const double sx = static_cast<double>(on_screen.w()) / in_game.w();
    const double sy = static_cast<double>(on_screen.h()) / in_game.h();
    EXPECT_NEAR(sy / sx, 1.2, 0.012) << on_screen.w() << "x" << on_screen.h() << " for "
                                      << in_game.w() << "x" << in_game.h();
    EXPECT_EQ(QuitWithEsc(), 0);
    const std::string err = Stderr();
    EXPECT_EQ(err.find("does not fit") != std::string::npos, c.says_reduced) << err;
    if (!c.says_reduced) {
      EXPECT_EQ(StderrBesidesSound(), "");
    }
  }
}

// The same screen under a window manager (openbox), which frames the window a moment after
// it is mapped: the window's place must leave the frame, title bar and all, on the screen.
class OnALaptopScreenWithAWindowManager : public GameInWindow {
 protected:
  static void SetUpTestSuite() {
    x_ = new vxtest::XvfbSession("1366x768x24");
    managed_ = x_->ok() && x_->StartWindowManager();
  }
  static bool managed_;
};
bool OnALaptopScreenWithAWindowManager::managed_ = false;

TEST_F(OnALaptopScreenWithAWindowManager, TheWindowsFrameLiesInsideTheScreen) {
  ASSERT_TRUE(managed_) << "openbox did not start (scripts/install-deps.sh test installs it)";
  ASSERT_NO_FATAL_FAILURE(LaunchGame());
  // The frame once it has stood still for half a second: the game moves the window again
  // when it learns the frame's size.
  vxtest::XvfbSession::Rect frame, last;
  int still_ms = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (still_ms < 500 && std::chrono::steady_clock::now() < deadline) {
    SleepMs(50);
    const bool known = x_->FrameGeometry(window_, &frame);
    still_ms = known && frame.x == last.x && frame.y == last.y && frame.w == last.w && frame.h == last.h
                   ? still_ms + 50
                   : 0;
    last = frame;
  }
  ASSERT_GE(still_ms, 500) << "the frame never stood still, or was never told";
  vxtest::XvfbSession::Rect inside;
  ASSERT_TRUE(x_->Geometry(window_, &inside));
  SCOPED_TRACE(testing::Message() << "frame " << frame.w << "x" << frame.h << "+" << frame.x << "+" << frame.y
                                  << ", inside " << inside.w << "x" << inside.h << "+" << inside.x << "+"
                                  << inside.y);
  ASSERT_GT(frame.h, inside.h) << "no frame: was the window managed?";
  EXPECT_GE(frame.x, 0);
  EXPECT_GE(frame.y, 0);
  EXPECT_LE(frame.x + frame.w, 1366);
  EXPECT_LE(frame.y + frame.h, 768);
  // The largest whole scale of 320x240 whose frame fits, the frame centred.
  EXPECT_EQ(inside.w, 960);
  EXPECT_EQ(inside.h, 720);
  EXPECT_NEAR(frame.x, (1366 - frame.w) / 2, 1);
  EXPECT_NEAR(frame.y, (768 - frame.h) / 2, 1);
  EXPECT_EQ(QuitWithEsc(), 0) << Stderr();
}

TEST(WindowNoDisplay, SaysHowToRunWithoutOneAndExitsOne) {
  const fs::path err = fs::temp_directory_path() / ("vx_nodisplay_" + std::to_string(getpid()));
  Child child(VX_STAND_IN, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, err.string());
  EXPECT_EQ(child.Wait(10000), 1);
  EXPECT_EQ(ReadText(err),
            "vexalune: cannot open a window (no display); set VEXALUNE_HOST=headless to run "
            "without one\n");
  fs::remove(err);
}

}  // namespace
