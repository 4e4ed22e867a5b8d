// The run file's own rules: the writer's compact lines read back as exactly the keys it was
// given, at their times; damaged files are refused with their line; a file cut off anywhere
// is the run up to its last whole line, unfinished.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runs/digest.h"
#include "host/runs/replay_check.h"
#include "host/runs/run_file.h"
#include "host/runs/run_writer.h"
#include "machine/vga.h"

namespace {

namespace fs = std::filesystem;
using host::RunKey;

std::uint64_t Retrace(std::uint64_t n) { return machine::Vga::RetraceStartUs(n); }

struct Event {
  std::uint64_t time_us;
  std::vector<std::uint8_t> bytes;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the events through a RunWriter (scanning out a frame at every retrace between them,
// as the machine does, so the writer's once-a-second flushes fall among them) and returns the
// file's text.
std::string WriteRun(const std::vector<Event>& events, bool end = true) {
  const fs::path path = fs::temp_directory_path() / ("vx_runfile_" + std::to_string(getpid()) + ".vxrun");
  {
    host::RunWriter w;
    EXPECT_TRUE(w.Open(path, host::FormatRunHeader("1.0.0", 0x1234, 99)));
    machine::ScanOut frame;
    std::uint64_t next = 0;
    for (const Event& e : events) {
      while (Retrace(next) <= e.time_us) {
        frame.frame = next;
        frame.time_us = Retrace(next++);
        w.OnScanOut(frame);
      }
      for (std::uint8_t b : e.bytes) w.OnByte(e.time_us, b);
    }
    if (end) w.End(events.empty() ? 0 : events.back().time_us + 5, 120, 1);
    EXPECT_TRUE(w.Close());
  }
  std::string text = Slurp(path);
  fs::remove(path);
  return text;
}

// The events as the parser gives them: bytes at one time together.
std::vector<Event> Keys(const host::RunFile& run) {
  std::vector<Event> out;
  for (const RunKey& k : run.keys) {
    if (!out.empty() && out.back().time_us == k.time_us) {
      out.back().bytes.insert(out.back().bytes.end(), k.bytes.begin(), k.bytes.begin() + k.count);
    } else {
      out.push_back({k.time_us, {k.bytes.begin(), k.bytes.begin() + k.count}});
    }
  }
  return out;
}

std::vector<Event> Every(std::uint64_t first, std::uint64_t step, int count, std::uint64_t offset,
                         std::vector<std::uint8_t> bytes) {
  std::vector<Event> out;
  for (int i = 0; i < count; ++i) out.push_back({Retrace(first + step * static_cast<std::uint64_t>(i)) + offset, bytes});
  return out;
}

std::vector<Event> Join(std::vector<std::vector<Event>> parts) {
  std::vector<Event> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool SameEvents(const std::vector<Event>& a, const std::vector<Event>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].time_us != b[i].time_us || a[i].bytes != b[i].bytes) return false;
  return true;
}

TEST(RunFile, WrittenKeysReadBackAtTheirTimes) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::size_t max_key_lines;  // the compact form's promise, where it has one
  };
  const std::vector<Case> cases = {
      {"before the first retrace, at it, and just after", {{0, {0x39}}, {Retrace(0) - 1, {0xb9}}, {Retrace(0), {0x01}}, {Retrace(0) + 1, {0x81}}}, 4},
      {"a grey key's two bytes at one time", {{Retrace(3) + 7, {0xe0, 0x4d}}, {Retrace(3) + 8, {0xe0, 0xcd}}}, 2},
      {"more bytes at one time than a line holds", {{Retrace(5) + 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}, 3},
      // A line and a count: a key every frame for ten seconds, and one every 29 frames,
      // however the once-a-second flushes cut them.
      {"every frame", Every(2, 1, 700, 1, {0xe0, 0x4b}), 30},
      {"every 29 frames", Every(10, 29, 60, 1, {0x39}), 10},
      {"the same offset but not the same step", Join({Every(2, 1, 3, 1, {0x39}), Every(6, 2, 3, 1, {0x39})}), 6},
      {"the same step but another offset", Join({Every(2, 1, 3, 1, {0x39}), Every(5, 1, 3, 2, {0x39})}), 6},
      {"the same step and offset but other bytes", Join({Every(2, 1, 3, 1, {0x39}), Every(5, 1, 3, 1, {0xb9})}), 6},
      {"live typing at any microsecond", {{123457, {0x1e, 0x9e}}, {988001, {0x30}}, {5000000, {0xb0}}, {5000001, {0x01}}}, 5},
      {"far into a long game", {{3'600'000'000ull, {0x39}}, {3'600'014'268ull, {0xb9}}}, 2},
  };
  for (const Case& c : cases) {
    const std::string text = WriteRun(c.events);
    std::string error;
    std::optional<host::RunFile> run = host::ParseRun(text, "t.vxrun", &error);
    ASSERT_TRUE(run) << c.what << ": " << error << "\n" << text;
    EXPECT_TRUE(SameEvents(Keys(*run), c.events)) << c.what << "\n" << text;
    ASSERT_TRUE(run->footer) << c.what;
    EXPECT_EQ(run->footer->score, 120);
    EXPECT_EQ(run->boot_time_s, 99);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 8;
    EXPECT_LE(lines, c.max_key_lines) << c.what << "\n" << text;
  }
}

TEST(RunFile, DamagedFilesAreRefusedAtTheirLine) {
  const std::string head = "vexalune run 1\nprogram 1.0.0\ndata 0000000000001234\ntime 5\n";
  struct Case {
    std::string text;
    int line;
  };
  for (const Case& c : std::vector<Case>{
           {"vexalune script 1\n", 1},
           {"vexalune run 2\n", 1},
           {"vexalune run 1\ntime 5\n", 2},  // no program, no data
           {head + "0.1\n", 5},
           {head + "0.1 zz\n", 5},
           {head + "0.1 123\n", 5},
           {head + "0.1 010203040506070809\n", 5},
           {head + "x.1 01\n", 5},
           {head + "*3\n", 5},
           {head + "@100 01\n*3\n", 6},  // "@" lines are not repeated
           {head + "5.1 01\n@100 02\n", 6},
           {head + "0.1 01\n*0\n", 6},
           {head + "0.1 01\n*99999999\n", 6},
           {head + "3.1 01\nend 5\n", 6},
           {head + "end 99999999\nscore 1\nlevel 0\nframe 1 00\n", 8},
           {head + "end 9\nscore 1\n0.1 01\n", 7},
       }) {
    std::string error;
    EXPECT_FALSE(host::ParseRun(c.text, "r", &error)) << c.text;
    EXPECT_EQ(error.rfind("r:" + std::to_string(c.line) + ": ", 0), 0u) << c.text << " -> " << error;
  }
}

TEST(RunFile, CutFilesAreUnfinishedRunsUpToTheirLastWholeLine) {
  const std::string whole = WriteRun(Every(2, 1, 200, 1, {0x39}), true);
  const std::string no_end = whole.substr(0, whole.find("end "));
  std::string error;
  std::optional<host::RunFile> full = host::ParseRun(whole, "r", &error);
  ASSERT_TRUE(full) << error;
  const std::size_t header = std::string("vexalune run 1\nprogram 1.0.0\ndata 0000000000001234\ntime 99\n").size();
  // Cut at every byte: each is either refused for a cut header, or a run whose keys are the
  // first keys of the whole one, unfinished until the footer is whole.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    std::optional<host::RunFile> run = host::ParseRun(whole.substr(0, n), "r", &error);
    if (n < header) {
      EXPECT_FALSE(run) << n;
      continue;
    }
    ASSERT_TRUE(run) << n << ": " << error;
    ASSERT_LE(run->keys.size(), full->keys.size());
    for (std::size_t i = 0; i < run->keys.size(); ++i) ASSERT_EQ(run->keys[i].time_us, full->keys[i].time_us) << n;
    EXPECT_EQ(run->footer.has_value(), n == whole.size()) << n;
    if (n >= no_end.size()) {
      EXPECT_EQ(run->keys.size(), full->keys.size()) << n;
    }
  }
  // Lines a later version adds are kept in the header and passed over in the footer.
  const std::string later = "vexalune run 1\nprogram 1.0.0\nplayer someone\ndata 0000000000001234\ntime 99\n" +
                            whole.substr(header) + "medal gold\n";
  std::optional<host::RunFile> run = host::ParseRun(later, "r", &error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(run->other_header, std::vector<std::string>{"player someone"});
  EXPECT_TRUE(run->footer);
}

// What the viewers say of a run before and at its end, for each way a run can differ from its
// replay; the first difference is the one named.
TEST(ReplayCheck, SaysTheFirstWayARunPartsFromItsReplay) {
  host::RunFile run;
  run.path = "r.vxrun";
  run.program = "1.0.0";
  run.data = host::DigestText(host::DataDigest());
  run.keys.push_back({5000000, 1, {0x01}});
  run.footer = host::RunFooter{6020035, 30, 1, 421, 0xabc};
  struct Origin {
    const char* program;
    bool same_data;
    std::string said;
  };
  for (const Origin& c : std::vector<Origin>{
           {"1.0.0", true, ""},
           {"0.9.0", true, "r.vxrun was played by version 0.9.0, this is 1.0.0: it may not replay as it was played"},
           {"0.9.0", false, "r.vxrun was played by version 0.9.0, this is 1.0.0: it may not replay as it was played"},
           {"1.0.0", false, "r.vxrun was played with other data files (0000000000000000, these are " + run.data +
                                "): it may not replay as it was played"}}) {
    host::RunFile r = run;
    r.program = c.program;
    if (!c.same_data) r.data = "0000000000000000";
    EXPECT_EQ(host::OriginWarning(r, "1.0.0"), c.said) << c.program << " " << c.same_data;
  }
  const std::string parts = "r.vxrun did not replay as it was played: at its end (0:06.0) ";
  struct End {
    host::ReplayEnd replay;
    std::string said;
  };
  for (const End& c : std::vector<End>{
           {{std::nullopt, 30, 1, 0xabc}, ""},          // held at the end, as it says
           {{6020035, 30, 1, 0xabc}, ""},               // stopped by itself where it says
           {{5100000, 40, 2, std::nullopt}, parts + "the replay stopped at 0:05.1"},
           {{std::nullopt, 40, 1, 0xabc}, parts + "the replay scores 40 at level 1, the run says 30 at level 1"},
           {{6020035, 30, 2, 0xabc}, parts + "the replay scores 30 at level 2, the run says 30 at level 1"},
           {{std::nullopt, 30, 1, 0xabd}, parts + "its last frame is not the run's"},
           {{std::nullopt, 30, 1, std::nullopt}, parts + "its last frame is not the run's"}}) {
    EXPECT_EQ(host::EndWarning(run, c.replay), c.said);
  }
  host::RunFile unfinished = run;
  unfinished.footer.reset();
  EXPECT_EQ(host::EndWarning(unfinished, {std::nullopt, 30, 1, 0xabc}), "r.vxrun is unfinished: its keys end at 0:05.0");
  EXPECT_EQ(host::ClockText(61234567), "1:01.2");
  EXPECT_EQ(host::ClockText(0), "0:00.0");
}

}  // namespace
