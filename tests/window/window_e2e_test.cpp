// The window front end end to end: a real program in a real window on a private X server,
// real key presses from xdotool (XTEST, as a keyboard sends them), and what came out: the
// snapshots, the recording of every byte the keyboard controller received (with its machine
// time), the exit status and the messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Child;
using vxtest::Sh;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Starts the stand-in in a window and gives it the keyboard focus.
  void Launch(std::map<std::string, std::string> env = {}) {
    env["VEXALUNE_SNAPDIR"] = dir_.string();
    env["VEXALUNE_RECORD"] = (dir_ / "record.txt").string();
    env["DISPLAY"] = x_->display_name();
    child_ = std::make_unique<Child>(VX_STAND_IN, env, (dir_ / "stderr.txt").string());
    window_ = x_->WaitForWindow(10000);
    ASSERT_NE(window_, 0u) << "no window titled Vexalune";
    x_->Focus(window_);
    SleepMs(300);  // the focus event reaches SDL before the first key does
  }
  void Xdotool(const std::string& args) {
    ASSERT_EQ(Sh("DISPLAY=" + x_->display_name() + " xdotool " + args), 0) << args;
  }
  int QuitWithEsc() {
    Xdotool("key Escape");
    return child_->Wait(10000);
  }
  std::vector<Byte> Recording() const { return ReadRecording(dir_ / "record.txt"); }
  std::string Stderr() const { return ReadText(dir_ / "stderr.txt"); }

  static vxtest::XvfbSession* x_;
  fs::path dir_;
  std::unique_ptr<Child> child_;
  unsigned long window_ = 0;
};

vxtest::XvfbSession* WindowE2e::x_ = nullptr;

TEST_F(WindowE2e, KeysArriveAsSetOneBytesAndTheWindowKeepsItsOwn) {
  Launch();
  Xdotool("key Right key space key a key KP_Left");
  Xdotool("keydown Alt_L key Return keyup Alt_L");  // fullscreen, twice: back to a window
  Xdotool("keydown Alt_L key Return keyup Alt_L");
  SleepMs(300);
  x_->Focus(window_);
  SleepMs(200);
  Xdotool("key F12");
  SleepMs(300);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();

  EXPECT_EQ(Hex(UpToEsc(Recording())), "e0 4d e0 cd 39 b9 1e 9e 4b cb 38 b8 38 b8 01");
  const vxtest::Png shot = vxtest::ReadIndexedPng((dir_ / "vexalune0000.png").string());
  ASSERT_EQ(shot.width, 320);
  // Row 1 of the stand-in counts the make codes it received: the program saw the keys.
  EXPECT_EQ(shot.at(0x4D, 1), 1);
  EXPECT_EQ(shot.at(0x39, 1), 1);
  EXPECT_EQ(shot.at(0x1E, 1), 1);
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

  std::vector<std::uint64_t> makes;
  std::uint64_t break_us = 0;
  const std::vector<Byte> rec = Recording();
  for (std::size_t i = 1; i < rec.size(); ++i) {
    if (rec[i - 1].value != 0xE0) continue;
    if (rec[i].value == 0x4D) makes.push_back(rec[i].time_us);
    if (rec[i].value == 0xCD) break_us = rec[i].time_us;
  }
  // About 1 s held: the press, then a repeat at 300 ms and every 50 ms after; the X server's
  // own auto-repeat adds nothing.
  ASSERT_GE(makes.size(), 10u) << Hex(rec);
  ASSERT_LE(makes.size(), 18u) << Hex(rec);
  EXPECT_EQ(makes[1] - makes[0], 300000u);
  for (std::size_t i = 2; i < makes.size(); ++i) EXPECT_EQ(makes[i] - makes[1], (i - 1) * 50000);
  EXPECT_GT(break_us, makes.back());
  EXPECT_LT(break_us, makes.back() + 50000);
}

TEST_F(WindowE2e, LosingFocusReleasesTheHeldKeys) {
  Launch();
  Xdotool("keydown Right keydown space");
  SleepMs(200);
  x_->StealFocus();
  SleepMs(800);  // past the typematic delay: no repeat of a key that is up for the game
  Xdotool("keyup Right keyup space");
  x_->Focus(window_);
  SleepMs(300);
  ASSERT_EQ(QuitWithEsc(), 0) << Stderr();
  EXPECT_EQ(Hex(UpToEsc(Recording())), "e0 4d 39 b9 e0 cd 01");
}

TEST_F(WindowE2e, EscAndTheCloseButtonExitZeroWithEverythingStopped) {
  for (bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "Esc");
    Launch();
    int status;
    if (close_button) {
      x_->RequestClose(window_);
      status = child_->Wait(10000);
    } else {
      status = QuitWithEsc();
    }
    EXPECT_EQ(status, 0);
    // Nothing on stderr: in particular no thread of the window left running.
    EXPECT_EQ(Stderr(), "");
  }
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
