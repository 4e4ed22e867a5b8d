// Runs through the real program: a run it writes verifies; a run edited to claim more, or
// with other keys, or from elsewhere, does not; a run killed mid-game is an unfinished run up
// to its last line; the best scores are made again from the runs when the table is damaged,
// leaving out a forged run; the footer's score is the score the game shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

using test_support::Result;
using test_support::Slurp;

const char* const kFixtures[] = {"autopilot_1000.vxrun", "autopilot_2024.vxrun", "autopilot_77777.vxrun"};

struct RunsE2e : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_runs_e2e_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }

  // Runs exe with args and only XDG_DATA_HOME and XDG_CONFIG_HOME (inside dir) set; SIGKILL
  // once kill_when (if given) holds.
  Result Run(const std::string& exe, std::vector<std::string> args, std::function<bool()> kill_when = nullptr) {
    test_support::Watch watch;
    if (kill_when) watch = [&](pid_t pid, long long) {
      if (kill_when()) kill(pid, SIGKILL);
    };
    return test_support::RunProgram(dir, exe, std::move(args),
                                    {"XDG_DATA_HOME=" + (dir / "data").string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string()},
                                    60000, watch);
  }

  fs::path Fixture(const char* name) { return fs::path(RUN_FIXTURES) / name; }
  // A fixture with one line changed (the first line starting with from, replaced by to).
  fs::path Edited(const char* name, const std::string& from, const std::string& to) {
    std::string text = Slurp(Fixture(name));
    const std::size_t at = text.find("\n" + from);
    EXPECT_NE(at, std::string::npos) << from;
    const std::size_t eol = text.find('\n', at + 1);
    text.replace(at + 1, eol - at - 1, to);
    static int n = 0;
    return Write("edited_" + std::to_string(++n) + "_" + name, text);
  }
};

TEST_F(RunsE2e, FixtureRunsReplayToTheirFooters) {
  std::vector<std::string> args{"--verify"};
  for (const char* f : kFixtures) args.push_back(Fixture(f).string());
  Result r = Run(VEXALUNE_PATH, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : kFixtures) {
    const std::string footer = Slurp(Fixture(f)).substr(Slurp(Fixture(f)).find("\nscore ") + 7);
    const std::string score = footer.substr(0, footer.find('\n'));
    EXPECT_NE(r.out.find(Fixture(f).string() + ": verified: score " + score + ", "), std::string::npos) << r.out;
  }
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

TEST_F(RunsE2e, EditedOrForeignRunsDoNotVerify) {
  const char* f = kFixtures[0];
  struct Case {
    fs::path run;
    const char* why;
  };
  const std::vector<Case> cases = {
      {Edited(f, "score ", "score 990"), "the replay scores 30 at level 0, the run claims 990"},
      {Edited(f, "14.1 39", "14.1 01"), "the replay stopped at"},        // Esc in place of a shot
      {Edited(f, "14.1 39", "15.1 39"), "not verified: the replay"},     // a shot a frame late
      {Edited(f, "frame ", "frame 421 0123456789abcdef"), "last frame (421) differs"},
      {Edited(f, "program ", "program 0.9.0"), "played by version 0.9.0, this is"},
      {Edited(f, "data ", "data 0123456789abcdef"), "played with other data files (0123456789abcdef"},
      {Write("cut.vxrun", Slurp(Fixture(f)).substr(0, Slurp(Fixture(f)).find("end ") + 5)),
       "unfinished (it replays to 0:06.0"},
      {Write("garbled.vxrun", "vexalune run 1\nprogram 1.0.0\n\x01\x02 zz\n"), "cut short"},
  };
  for (const Case& c : cases) {
    Result r = Run(VEXALUNE_PATH, {"--verify", Fixture(f).string(), c.run.string()});
    EXPECT_EQ(r.status, 1) << c.why << ": " << r.out << r.err;
    EXPECT_NE(r.out.find(Fixture(f).string() + ": verified"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.run.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << c.why << ": " << r.out;
    EXPECT_EQ(r.out.find(c.run.string() + ": verified"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Run(VEXALUNE_PATH, {"--verify"}).status, 2);
}

TEST_F(RunsE2e, ARunKilledMidGameIsUnfinishedUpToItsLastLine) {
  // The autopilot's keys, played at real speed with the run written; killed once the keys of
  // its first second have reached the file, with no chance to write anything more.
  const fs::path run = dir / "killed.vxrun";
  auto lines = [&] {
    const std::string t = Slurp(run);
    return std::count(t.begin(), t.end(), '\n');
  };
  Result r = Run(VEXALUNE_PATH, {"--host", "headless", "--clock", "paced", "--script",
                                 std::string(GAME_TEST_DIR) + "/autopilot_play.script", "--save-run", run.string()},
                 [&] { return lines() >= 6; });
  ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
  const std::string text = Slurp(run);
  ASSERT_EQ(text.rfind("vexalune run 1\n", 0), 0u) << text;
  EXPECT_EQ(text.find("\nend "), std::string::npos) << text;
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 6) << "the keys of the first second reached the file:\n" << text;
  Result v = Run(VEXALUNE_PATH, {"--verify", run.string()});
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.out.find(run.string() + ": not verified: unfinished (it replays to 0:0"), std::string::npos) << v.out;
}

TEST_F(RunsE2e, DamagedBestScoresAreMadeAgainFromTheRunsLeavingOutAForgedOne) {
  const fs::path runs = dir / "data/vexalune/runs";
  fs::create_directories(runs);
  fs::copy_file(Fixture(kFixtures[0]), runs / "2026-01-01_10-00-00_30.vxrun");
  fs::copy_file(Fixture(kFixtures[1]), runs / "2026-01-02_10-00-00_20.vxrun");
  const fs::path forged = Edited(kFixtures[2], "score ", "score 9990");
  fs::copy_file(forged, runs / "2026-01-03_10-00-00_9990.vxrun");
  Write("data/vexalune/best-scores", "9990 0 2026-01-03T10:00:00 6.0\x01\n");
  Result r = Run(VEXALUNE_PATH, {"--scores"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("best-scores:1: the best scores are damaged: set aside as"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(fs::exists(dir / "data/vexalune/best-scores.damaged"));
  {
    // The first two rows: rank, score, level, date and time, length, run.
    std::istringstream rows(r.out.substr(r.out.find('\n') + 1));
    std::string first, second;
    std::getline(rows, first);
    std::getline(rows, second);
    std::istringstream a(first), b(second);
    std::string rank, score, level, date, time, length, name;
    a >> rank >> score >> level >> date >> time >> length >> name;
    EXPECT_EQ(rank + " " + score + " " + level + " " + date + " " + time, "1 30 0 2026-01-01 10:00:00") << r.out;
    EXPECT_TRUE(name.ends_with("_30.vxrun")) << r.out;
    b >> rank >> score >> level >> date >> time >> length >> name;
    EXPECT_EQ(rank + " " + score, "2 20") << r.out;
    EXPECT_TRUE(name.ends_with("_20.vxrun")) << r.out;
  }
  EXPECT_EQ(r.out.find("9990"), std::string::npos) << r.out;
  // Made again and written: the next look needs no rebuilding, and still shows no forgery.
  const std::string table = Slurp(dir / "data/vexalune/best-scores");
  EXPECT_NE(table.find("30 0 2026-01-01T10:00:00 6.0 2026-01-01_10-00-00_30.vxrun\n"), std::string::npos) << table;
  EXPECT_EQ(table.find("9990"), std::string::npos) << table;
  // A table that names the forged run (edited after it was kept) does not show it either.
  Write("data/vexalune/best-scores", "9990 0 2026-01-03T10:00:00 6.0 2026-01-03_10-00-00_9990.vxrun\n" + table.substr(table.find('\n') + 1));
  r = Run(VEXALUNE_PATH, {"--scores"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("9990"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 best score not shown: its run does not verify"), std::string::npos) << r.out;
}

#ifdef AUTOPILOT_PATH
TEST_F(RunsE2e, TheFooterScoreIsTheScoreLineTheAutopilotReads) {
  // Several seeds, so that the score is not 0 by luck of one.
  for (const char* boot : {"1000", "4242"}) {
    const fs::path script = dir / "pilot.script", run = dir / "pilot.vxrun";
    Result pilot = Run(AUTOPILOT_PATH, {VEXALUNE_RUN_DIR, "12", boot, script.string()});
    const std::size_t at = pilot.out.find("score ");
    ASSERT_NE(at, std::string::npos) << pilot.out << pilot.err;
    std::size_t end = at + 6;
    while (end < pilot.out.size() && std::isdigit(static_cast<unsigned char>(pilot.out[end])) != 0) ++end;
    const std::string score = pilot.out.substr(at + 6, end - at - 6);
    ASSERT_FALSE(score.empty()) << pilot.out;
    ASSERT_NE(score, "0") << "a game with no hit shows nothing";
    Result r = Run(VEXALUNE_PATH, {"--host", "headless", "--clock", "fast", "--script", script.string(), "--save-run", run.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Slurp(run).find("\nscore " + score + "\n"), std::string::npos) << pilot.out << Slurp(run);
  }
}
#endif

}  // namespace
