// Whole runs of the real executables: the stand-in program on the host, and the game's
// executable for what the host refuses before anything starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

using test_support::Result;
using test_support::Slurp;

// Whether the program is asleep in its paced machine's wait (a ppoll) with its SIGTERM handler
// in: a busy host may take longer than any fixed time to get there, a sanitizer build longer
// still. Where /proc does not tell (a sandbox that hides the system call), the handler alone.
bool WaitingPaced(pid_t pid) {
  bool caught = false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  if (!caught) return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(syscall >> first)) return true;
  return first != "running" && std::strtol(first.c_str(), nullptr, 10) == SYS_ppoll;
}

struct Runs : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_run_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  }

  // Runs exe with only these variables set. signal_after_ms > 0 sends SIGTERM that long
  // after the start, once the program waits in its paced machine.
  Result Run(const char* exe, std::vector<std::string> env, int signal_after_ms = 0) {
    bool signalled = false;
    return test_support::RunProgram(dir, exe, {}, std::move(env), 30000, [&](pid_t pid, long long ms) {
      if (signal_after_ms > 0 && !signalled && ms >= signal_after_ms && WaitingPaced(pid)) {
        kill(pid, SIGTERM);
        signalled = true;
      }
    });
  }

  // A headless run; the variables in more come first, so they win over these defaults.
  std::vector<std::string> Headless(std::vector<std::string> more = {}, const char* clock = "fast") {
    std::vector<std::string> env = std::move(more);
    for (std::string d : {std::string("VEXALUNE_HOST=headless"), std::string("VEXALUNE_CLOCK=") + clock,
                          "VEXALUNE_SNAPDIR=" + dir.string()})
      env.push_back(d);
    return env;
  }
};

TEST_F(Runs, MalformedScriptIsRefusedBeforeAnythingStarts) {
  struct Case {
    const char* script;
    int line;
  };
  for (const Case& c : {Case{"0 press Esc\n10 press Escape\n", 2}, Case{"# c\n\n1 key zz\n", 3},
                        Case{"x key 01\n", 1}, Case{"5 key 01\n4 key 02\n", 2}, Case{"1 snap ../up\n", 1},
                        Case{"1 snap\n", 1}, Case{"1 fly\n", 1}, Case{"1 close\ntime 5\n", 2}}) {
    const fs::path script = Write("bad.txt", c.script);
    for (const char* exe : {VEXALUNE_PATH, STAND_IN_PATH}) {
      Result r = Run(exe, Headless({"VEXALUNE_SCRIPT=" + script.string()}));
      EXPECT_EQ(r.status, 2) << exe << ": " << c.script;
      EXPECT_EQ(r.err.rfind(script.string() + ":" + std::to_string(c.line) + ": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "") << "the program started";
    }
  }
}

TEST_F(Runs, TickAndMicrosecondLinesAreCheckedTogetherForTimeOrder) {
  // Tick n of the stand-in's 500 Hz timer falls 2n ms after it starts, so tick 100 is past
  // 0.2 s of machine time: "@1000" after it, or tick 1 after "@900000", is out of order.
  struct Case {
    const char* script;
    int line;
  };
  for (const Case& c : {Case{"100 press A\n@1000 key 02\n@900000 press Esc\n", 2},
                        Case{"@900000 press A\n1 release A\n@1000000 press Esc\n", 2}}) {
    const fs::path script = Write("order.txt", c.script);
    Result r = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + script.string()}));
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err.rfind(script.string() + ":" + std::to_string(c.line) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.out.find("cleanup"), std::string::npos) << "the way out skipped the clean-ups";
  }
  // In order, mixed: accepted.
  const fs::path good = Write("order.txt", "100 press A\n@300000 release A\n200 press Esc\n");
  EXPECT_EQ(Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + good.string()})).status, 0);
}

TEST_F(Runs, BadSettingsAndMissingFilesExitTwoWithOneLine) {
  for (std::vector<std::string> env : {Headless({}, "slow"), std::vector<std::string>{"VEXALUNE_HOST=tv"},
                                       Headless({"VEXALUNE_TIME=soon"}),
                                       Headless({"VEXALUNE_SCRIPT=" + (dir / "none.txt").string()}),
                                       Headless({"VEXALUNE_SCRIPT=" + Write("huge.txt", std::string(17 << 20, '#')).string()}),
                                       Headless({"VEXALUNE_SCRIPT=" + Write("snap.txt", "5 snap x\n").string(),
                                                 "VEXALUNE_SNAPDIR=" + (dir / "none").string()})}) {
    Result r = Run(STAND_IN_PATH, env);
    EXPECT_EQ(r.status, 2) << env[0] << " " << env.back();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Result w = Run(STAND_IN_PATH, {"VEXALUNE_HOST=window"});
  EXPECT_EQ(w.status, 1);
  EXPECT_NE(w.err.find("cannot open a window (no display)"), std::string::npos) << w.err;
}

const char* kPlay =
    "time 1000\n"
    "0 press A\n"
    "30 release A\n"
    "60 key e0 4d e0 cd\n"
    "100 snap one\n"
    "200 press Z\n"
    "@600000 snap two\n"
    "400 press Esc\n";

// The game runs in its data folder (build/run, found beside the executable), but every path
// the user gives, relative ones too, means what it means from where the game was started.
TEST_F(Runs, RelativePathsMeanWhatTheyMeanFromTheWorkingDirectory) {
  Write("s.txt", "300 snap shot\n310 press Esc\n400 release Esc\n");
  fs::create_directories(dir / "shots");
  Result r = Run(VEXALUNE_PATH, {"VEXALUNE_HOST=headless", "VEXALUNE_CLOCK=fast", "VEXALUNE_SCRIPT=s.txt",
                                 "VEXALUNE_SNAPDIR=shots", "VEXALUNE_RECORD=rec.txt", "VEXALUNE_AUDIO=mix.wav"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir / "shots" / "shot.png"));
  EXPECT_EQ(Slurp(dir / "rec.txt").rfind("time 0\n", 0), 0u);
  EXPECT_GT(fs::file_size(dir / "mix.wav"), 80u);
  // And the data folder the user names is taken from there too: this one has no data.
  fs::create_directories(dir / "empty");
  Result missing = Run(VEXALUNE_PATH, {"VEXALUNE_HOST=headless", "VEXALUNE_CLOCK=fast", "VEXALUNE_DATA=empty"});
  EXPECT_EQ(missing.status, 154) << missing.out << missing.err;
  EXPECT_NE(missing.out.find("Can't open file"), std::string::npos) << missing.out;
}

// README's own example, from a folder of the player's: the picture lands there, not in the
// data folder the game runs in.
TEST_F(Runs, AScriptsSnapshotsGoToTheFolderTheGameWasStartedIn) {
  const std::string name = "shot_" + std::to_string(getpid());
  Write("s.txt", "100 press Space\n101 release Space\n400 snap " + name + "\n500 press Esc\n");
  Result r = Run(VEXALUNE_PATH, {"VEXALUNE_HOST=headless", "VEXALUNE_CLOCK=fast", "VEXALUNE_SCRIPT=s.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / (name + ".png")));
  const fs::path data = fs::path(VEXALUNE_PATH).parent_path() / "run" / (name + ".png");
  EXPECT_FALSE(fs::exists(data)) << "written into the data folder";
  fs::remove(data);
}

TEST_F(Runs, TheSameScriptGivesTheSameFramesEveryTimePacedOrFast) {
  const fs::path script = Write("play.txt", kPlay);
  std::vector<std::string> pictures;
  for (const char* clock : {"fast", "fast", "paced"}) {  // the paced run takes 0.8 s
    Result r = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + script.string()}, clock));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("cleanup"), std::string::npos);
    pictures.push_back(Slurp(dir / "one.png") + Slurp(dir / "two.png") + r.out);
    fs::remove(dir / "one.png");
    fs::remove(dir / "two.png");
  }
  EXPECT_GT(pictures[0].size(), 200u);
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
}

TEST_F(Runs, ARecordingReplaysTheRunExactly) {
  const fs::path script = Write("play.txt", kPlay);
  const fs::path rec = dir / "rec.txt";
  Result first = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + script.string(), "VEXALUNE_RECORD=" + rec.string()}));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string recording = Slurp(rec);
  EXPECT_EQ(recording.rfind("time 1000\n@", 0), 0u) << recording;
  EXPECT_NE(recording.find(" key e0\n"), std::string::npos);
  Result replay = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + rec.string()}));
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, first.out);  // the screen's checksum at exit
}

TEST_F(Runs, BootTimeComesFromTheSettingThenTheScriptThenTheClock) {
  struct Case {
    const char* env_time;  // nullptr: unset
    const char* script_time;
    const char* clock;
    std::int64_t expected;  // -1: the host's clock
  };
  const Case cases[] = {
      {"5", "time 1000\n", "fast", 5},
      {nullptr, "time 1000\n", "fast", 1000},
      {nullptr, "", "fast", 0},
      {nullptr, "", "paced", -1},
  };
  for (const Case& c : cases) {
    const fs::path script = Write("t.txt", std::string(c.script_time) + "0 press Esc\n");
    const fs::path rec = dir / "rec.txt";
    std::vector<std::string> more = {"VEXALUNE_SCRIPT=" + script.string(), "VEXALUNE_RECORD=" + rec.string()};
    if (c.env_time) more.push_back(std::string("VEXALUNE_TIME=") + c.env_time);
    Result r = Run(STAND_IN_PATH, Headless(more, c.clock));
    ASSERT_EQ(r.status, 0) << r.err;
    std::int64_t recorded = -2;
    std::sscanf(Slurp(rec).c_str(), "time %ld", &recorded);
    if (c.expected >= 0) {
      EXPECT_EQ(recorded, c.expected) << c.clock;
    } else {
      EXPECT_NEAR(static_cast<double>(recorded), static_cast<double>(std::time(nullptr)), 60.0);
    }
  }
}

TEST_F(Runs, EveryWayOutRunsTheCleanupAndKeepsItsStatus) {
  struct Case {
    const char* name;
    std::string script;
    const char* clock;
    int signal_after_ms;
    int status;
  };
  const Case cases[] = {
      {"runtime exit 666", "5 press E\n", "fast", 0, 666 & 0xFF},
      {"close button", "@50000 close\n", "fast", 0, 0},
      {"SIGTERM while paced", "", "paced", 300, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    const fs::path script = Write("s.txt", c.script);
    Result r = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + script.string()}, c.clock), c.signal_after_ms);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find("cleanup"), std::string::npos) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(Runs, AThreadLeftRunningAtExitIsNamed) {
  const fs::path script = Write("s.txt", "5 press T\n30 release T\n60 press Esc\n");
  Result r = Run(STAND_IN_PATH, Headless({"VEXALUNE_SCRIPT=" + script.string()}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vexalune: 1 threads still running at exit: straggler\n");
}

}  // namespace
