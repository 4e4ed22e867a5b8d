/*
 * Replays recorded runs and compares the outcome with what their files claim. VerifyRuns takes the
 * paths one by one, VerifyRunFile parses a file and turns away what cannot be compared, and
 * ReplayRun plays the rest on a headless machine. ReplayCheck listens during that life and fills
 * the Replay from which the verdict line is made.
 */
#include "host/verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/front_end.h"
#include "host/runs/digest.h"
#include "machine/machine.h"

#ifndef VEXALUNE_VERSION
#define VEXALUNE_VERSION "unknown"
#endif

namespace host {
namespace {

// Hears the replay: where the program stopped and the frame the footer names.
class ReplayCheck : public LifeObserver, public machine::FrameSink {
 public:
  explicit ReplayCheck(std::uint64_t frame) : frame_(frame) {}
  void Started(machine::Machine& m) override { m.AddFrameSink(this); }
  void Stopped(machine::Machine& m, int) override {
    result.ran = true;
    result.stop_us = m.NowUs();
    if (std::optional<GameView> v = ReadGameView()) result.view = *v;
  }
  void Ending(machine::Machine& m) override { m.RemoveFrameSink(this); }
  // Once Stopped has set ran, no frame is taken, so the digest can only come from a frame scanned
  // out before the program stopped.
  bool WantsFrame(std::uint64_t frame, std::uint64_t) override { return frame == frame_ && !result.ran; }
  void OnScanOut(const machine::ScanOut& f) override {
    if (f.frame != frame_ || result.ran) return;
    result.frame_seen = true;
    result.frame_digest = FrameDigest(f);
  }

  Replay result;

 private:
  std::uint64_t frame_;
};

// The program's own lines ("Loading ...") would mix with the verdicts.
class QuietStdout {
 public:
  QuietStdout() {
    // Text already buffered must go out before descriptor 1 is redirected, or it would end up in
    // /dev/null.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStdout() {
    // Flushed while descriptor 1 still points to /dev/null; after the restore, the program's
    // leftover text would appear among the verdicts.
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

Replay ReplayRun(const ProgramToRun& program, const Settings& settings, const RunFile& run) {
  Settings s = settings;
  s.host = HostKind::kHeadless;
  s.clock = machine::ClockMode::kFast;
  // The run's own boot time replaces the caller's, in the copy only, so the replay starts from the
  // recorded moment.
  s.boot_time_s = run.boot_time_s;
  Script script = RunScript(run, true);
  if (!run.footer) {
    // Unfinished: as far as its keys go.
    ScriptCommand close;
    close.time = {true, run.LengthUs()};
    close.kind = ScriptCommand::Kind::kClose;
    script.commands.push_back(close);
  }
  // Without a footer frame 0 stands in; VerifyRunFile returns for such a run before it looks at
  // the digest.
  ReplayCheck check(run.footer ? run.footer->frame : 0);
  std::unique_ptr<FrontEnd> front_end = MakeHeadlessFrontEnd(s);
  if (program.load) program.load();
  QuietStdout quiet;
  RunMachine(program.program, s, std::move(script), run.boot_time_s, *front_end, nullptr, &check);
  return check.result;
}

Verdict VerifyRunFile(const ProgramToRun& program, const Settings& settings, const std::string& path) {
  Verdict v;
  std::string error;
  std::optional<std::string> text = ReadScriptFile(path, &error);
  std::optional<RunFile> run;
  if (text) run = ParseRun(*text, path, &error);
  if (!run) {
    v.line = error + ": not verified";
    return v;
  }
  // Asked before the replay, so a run of other origin is refused without being played; an empty
  // answer lets it through.
  if (const std::string why = OtherOrigin(*run, VEXALUNE_VERSION); !why.empty()) {
    v.line = path + ": not verified: " + why;
    return v;
  }
  const Replay r = ReplayRun(program, settings, *run);
  if (!run->footer) {
    v.line = path + ": not verified: unfinished (it replays to " + ClockText(r.stop_us) + " with score " +
             std::to_string(r.view.score) + ", and has no end to check)";
    return v;
  }
  const RunFooter& f = *run->footer;
  // The first difference decides the line: stop time, then score and level, then the frame. A
  // replay that stops on time with score 1690 at level 3, against a claimed 1690 at level 4, is
  // reported by the second test.
  if (r.stop_us != f.end_us) {
    v.line = path + ": not verified: the replay stopped at " + ClockText(r.stop_us) + ", the run says " +
             ClockText(f.end_us);
  } else if (r.view.score != f.score || r.view.speed_level != f.level) {
    v.line = path + ": not verified: the replay scores " + std::to_string(r.view.score) + " at level " +
             std::to_string(r.view.speed_level) + ", the run claims " + std::to_string(f.score) + " at level " +
             std::to_string(f.level);
  } else if (!r.frame_seen || r.frame_digest != f.frame_digest) {
    // frame_seen is tested first because a frame that never came leaves the digest at 0, which is
    // no result to compare.
    v.line = path + ": not verified: the replay's last frame (" + std::to_string(f.frame) +
             ") differs from the run's";
  } else {
    v.verified = true;
    v.line = path + ": verified: score " + std::to_string(f.score) + ", level " + std::to_string(f.level) + ", " +
             ClockText(f.end_us);
  }
  return v;
}

int VerifyRuns(const ProgramToRun& program, const Settings& settings) {
  bool all = true;
  for (const std::string& path : settings.verify_paths) {
    const Verdict v = VerifyRunFile(program, settings, path);
    std::printf("%s\n", v.line.c_str());
    std::fflush(stdout);
    // The run is replayed before this line, so one failure does not keep later files from being
    // checked; an empty list gives 0.
    all = all && v.verified;
  }
  return all ? 0 : 1;
}

}  // namespace host
