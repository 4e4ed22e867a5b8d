// How long a skip of the replay viewer takes: the viewer (host/watch.h) watches RUN, and at
// the first frame asks for each moment given (seconds; "end" for the run's end), one after
// another; each is timed on the wall clock from the key to the first frame at that moment,
// the whole fast re-run from power-on included. Silent: no sound card. "end" comes last (the
// run's own Esc ends its program there).
//
// Usage: seek_bench DATA_DIR RUN [SECONDS|end ...]   (default: 300 60 590 end)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/vexalune.h"
#include "host/front_end.h"
#include "host/program.h"
#include "host/runs/run_file.h"
#include "host/watch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the window: asks for the moments, one per life, and times each.
class Seeker : public host::FrontEnd, public machine::FrameSink {
 public:
  Seeker(host::RunViewer& viewer, std::vector<std::uint64_t> targets) : viewer_(viewer), targets_(std::move(targets)) {}
  bool Start(machine::Machine& m) override {
    m_ = &m;
    m.AddFrameSink(this);
    return true;
  }
  void Stop() override {
    m_->RemoveFrameSink(this);
    if (!viewer_.skipping()) viewer_.Press(host::WatchControls::Key::kLeave);
  }
  bool WantsFrame(std::uint64_t, std::uint64_t time_us) override { return time_us >= viewer_.ShowFromUs(); }
  void OnScanOut(const machine::ScanOut& f) override {
    if (f.time_us < viewer_.ShowFromUs()) return;
    if (asked_ && f.time_us + 20000 >= target_) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked_at_).count();
      std::printf("seek to %.1f s: %.1f ms from the key to its frame\n", static_cast<double>(target_) / 1e6, ms);
      std::fflush(stdout);
      asked_ = false;
    }
    if (asked_ || viewer_.skipping()) return;  // the next key once the machine is there
    if (next_ == targets_.size()) {
      viewer_.Press(host::WatchControls::Key::kLeave);
      m_->RequestExit(0);
      return;
    }
    target_ = targets_[next_++];
    asked_ = true;
    asked_at_ = Clock::now();
    // The run's end is a key of its own; any other moment is reached by skips from the start.
    if (target_ == ~0ull) {
      target_ = length_;
      viewer_.Press(host::WatchControls::Key::kEnd);
    } else {
      viewer_.SeekForTest(target_);
    }
  }
  std::uint64_t length_ = 0;

 private:
  host::RunViewer& viewer_;
  std::vector<std::uint64_t> targets_;
  std::size_t next_ = 0;
  bool asked_ = false;
  std::uint64_t target_ = 0;
  Clock::time_point asked_at_;
  machine::Machine* m_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: seek_bench DATA_DIR RUN [SECONDS|end ...]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string error;
  std::optional<host::RunFile> run = host::ParseRun(ss.str(), argv[2], &error);
  if (!run) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::vector<std::uint64_t> targets;
  for (int i = 3; i < argc; ++i)
    targets.push_back(std::string(argv[i]) == "end" ? ~0ull : static_cast<std::uint64_t>(std::atof(argv[i]) * 1e6));
  if (targets.empty()) targets = {300'000'000, 60'000'000, 590'000'000, ~0ull};
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  host::SetGameViewReader(host::ReadVexalune);
  host::RunViewer viewer(*run, nullptr);
  Seeker seeker(viewer, targets);
  seeker.length_ = run->LengthUs();
  host::Settings settings;
  settings.host = host::HostKind::kHeadless;
  bool reset = false;
  std::fflush(stdout);
  host::WatchRun({VexaluneMain, host::LoadVexalune}, settings, viewer, run->boot_time_s, seeker, nullptr, &reset);
  return 0;
}
