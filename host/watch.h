// --watch: a run played in the window for watching. The machine replays the run's keys at
// their own times on a paced clock that runs at the speed asked for (1/4x to 16x); every
// skip (back or forward 5 s, to the start, to the end) powers a fresh machine on and runs it
// from power-on as fast as it goes to the moment asked for, then paced again: a whole game
// takes milliseconds, so nothing of the machine is ever saved. Take over hands the game to
// the player at the moment shown, on the machine as it is: the run's keys stop, the player's
// go in, and a new kept run is written whose first part is the watched run's keys at their
// own times. At the run's end the picture stops there, and a replay that did not end as the
// run says (another version, other data) is reported in one line.
//
// Who calls: host::Run, on the main thread, for each life of the machine while watching
// (Life before it: its pacer and settings; the viewer is its event source and observer);
// the window thread through WatchControls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/kept_runs.h"
#include "host/runs/run_file.h"
#include "host/session.h"
#include "host/verify.h"
#include "host/watch_controls.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace host {

// A paced clock's wall at a speed of its own: machine time passes `rate` times as fast as
// the host's clock, and may jump ahead (the machine then catches up as fast as it can).
class ScaledPacer : public machine::Pacer {
 public:
  // Until Arrive, the wall is as far ahead as can be: the machine runs as fast as it goes,
  // without looking at the host's clock, to the moment asked for.
  explicit ScaledPacer(std::uint64_t start_us);
  // The machine has got to the moment asked for: from here the wall runs from it at the rate.
  void Arrive(std::uint64_t at_us);
  bool catching_up() const { return catching_up_.load(std::memory_order_relaxed); }
  std::uint64_t NowUs() const override;
  bool WaitUntil(std::uint64_t until_us) override;
  void Wake() override { inner_->Wake(); }
  void SetRate(double rate);

 private:
  std::unique_ptr<machine::Pacer> inner_;
  std::atomic<bool> catching_up_{true};
  mutable std::mutex mutex_;
  std::uint64_t base_us_;       // this clock's time at base_inner_us_
  std::uint64_t base_inner_us_;
  double rate_ = 1;
};

class RunViewer : public WatchControls, public LifeObserver, public machine::EventSource, public machine::FrameSink {
 public:
  // kept: where a take-over's new run goes (its life observer then), or null.
  RunViewer(RunFile run, KeptRuns* kept);

  // Before each life: the pacer it runs on (the moment asked for, the speed).
  std::shared_ptr<machine::Pacer> NewLife();
  // After a life: whether it ended for a skip (a new life follows), and whether the player
  // took the game over.
  bool skip_asked() const { return skip_pending_.load(); }
  // A skip asked for or still catching up (WatchControls).
  bool skipping() const override { return skip_pending_.load() || catching_up_.load(); }
  bool took_over() const { return taken_.load(); }
  // A life that ended by itself (the run's own Esc): says, as at the run's end, where the
  // replay did not come out as the run says; then the last picture stays until the player
  // skips (true: a new life follows) or leaves (false).
  bool WaitAtEnd();

  // A skip to any moment (the keys skip by 5 s): for the benchmark that times skips.
  void SeekForTest(std::uint64_t us) { SeekTo(us); }

  // WatchControls, window thread.
  void Press(Key key) override;
  std::string Bar(double* progress) override;
  bool taken_over() const override { return taken_.load(); }
  std::uint64_t ShowFromUs() const override { return show_from_us_.load(); }

  // LifeObserver.
  void Started(machine::Machine& m) override;
  void Stopped(machine::Machine& m, int status) override;
  void Ending(machine::Machine& m) override;
  // EventSource: the run's keys, the end, a take-over asked for.
  std::uint64_t NextEventUs(const machine::Machine& m) override;
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override;
  // FrameSink: where the picture is, and the last frame for the end's check.
  bool WantsFrame(std::uint64_t frame, std::uint64_t time_us) override;
  void OnScanOut(const machine::ScanOut& frame) override;

 private:
  void SeekTo(std::uint64_t us);
  void TakeOver(machine::Machine& m);
  void AtEnd(machine::Machine& m);

  RunFile run_;
  KeptRuns* kept_;
  std::uint64_t length_us_;
  std::size_t next_key_ = 0;
  bool at_end_ = false;
  std::optional<std::uint64_t> catch_up_to_;  // main thread: the moment a new life runs to
  std::optional<std::uint64_t> last_frame_digest_;  // the footer's frame, once scanned out
  std::optional<std::uint64_t> stopped_us_;  // where the last life's program stopped by itself
  GameView stopped_view_;                    // and its game then

  std::mutex mutex_;  // the machine of the moment, the pacer
  machine::Machine* machine_ = nullptr;
  std::shared_ptr<ScaledPacer> pacer_;
  std::atomic<int> rate_index_{kRealSpeed};  // in kWatchRates
  std::atomic<std::uint64_t> seek_us_{0};
  std::atomic<std::uint64_t> show_from_us_{0};
  std::atomic<std::uint64_t> shown_us_{0};
  std::atomic<bool> skip_pending_{false};
  std::atomic<bool> catching_up_{false};
  std::atomic<bool> take_over_pending_{false};
  std::atomic<bool> taken_{false};
  std::atomic<bool> leaving_{false};
  std::condition_variable pressed_;  // with mutex_: a skip or leave while at the end
  bool kept_open_ = false;
};

// The lives of watching: from power-on to the moment asked for, once more for each skip,
// until the player leaves, takes over (that life plays on to its end) or presses the reset
// button (*reset_pending). outputs hear the first life only. Returns the last life's status
// (RunMachine's).
std::optional<int> WatchRun(const ProgramToRun& program, const Settings& settings, RunViewer& viewer,
                            std::int64_t boot_time_s, FrontEnd& front_end, Outputs* outputs, bool* reset_pending);

}  // namespace host
