// Watching a run on the page, with the window's keys for it (host/watch_controls.h): slower
// and faster (1/4x to 16x), back and forward 5 s, to the start and the end, a bar with the
// time and the position, and take over. As in the window (host/watch.h), every skip powers a
// fresh machine on and runs it flat out from power-on to the moment asked for, then paced
// again; take over stops the run's keys and lets the player's in, on the machine as it is.
// The life's own run writer has heard the run's keys as they reached the machine, so the run
// it writes begins with the watched run's keys at their own times.
// A run from another version or other data files plays with the window's warning, and at its
// end the viewer says, as the window does, where the replay did not come out as the run says
// (host/runs/replay_check.h): on standard error, and for the page's bar (warning).
//
// Who calls: host/web/web_main.cpp, for each life of the machine while watching (NewLife
// before it, Attach and Detach around it, Stopped when its program stops) and Finish once the
// watching is over; the page through vx_watch_* between slices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/runs/run_file.h"
#include "host/watch_controls.h"
#include "host/web/browser_pacer.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace host::web {

// The page's clock at a speed of its own, or as far ahead as can be while the machine
// catches up to the moment asked for (it then runs without waiting, handing the page its
// thread now and then as the page's pacer does).
class WatchPacer final : public machine::Pacer {
 public:
  WatchPacer(std::uint64_t start_us, double rate);
  void Arrive(std::uint64_t at_us);
  bool catching_up() const { return catching_up_; }
  void SetRate(double rate);
  std::uint64_t NowUs() const override;
  bool WaitUntil(std::uint64_t until_us) override;
  void Wake() override { inner_.Wake(); }
  void RunOn() override { inner_.RunOn(); }

 private:
  BrowserPacer inner_;
  bool catching_up_ = true;
  std::uint64_t base_us_;
  std::uint64_t base_inner_us_;
  double rate_;
};

class WebViewer final : public WatchControls, public machine::EventSource, public machine::FrameSink {
 public:
  // version: the program's, which the run's is held against.
  WebViewer(RunFile run, const std::string& version);

  // Before each life: its pacer, at the moment asked for and the speed.
  std::shared_ptr<WatchPacer> NewLife();
  void Attach(machine::Machine& m);
  void Detach();
  // After a life: whether it ended for a skip (a new life follows).
  bool skip_asked() const { return skip_pending_; }
  // The page's pause: kept over skips, and taken only once the machine has caught up.
  void SetPaused(bool paused);
  // A skip to any moment (the page's tests).
  void SeekTo(std::uint64_t us);
  // The life's program has stopped, before its clean-ups: where, and the game then.
  void Stopped(machine::Machine& m);
  // The watching is over: a program that stopped by itself short of the run's end held
  // (the run's own Esc) is held against the footer as at the end, and warned of the same way.
  void Finish();
  const RunFile& run() const { return run_; }

  // WatchControls.
  void Press(Key key) override;
  std::string Bar(double* progress) override;
  bool taken_over() const override { return taken_; }
  std::uint64_t ShowFromUs() const override { return show_from_us_; }
  bool skipping() const override { return skip_pending_ || (pacer_ && pacer_->catching_up()); }
  bool at_end() const { return at_end_; }
  // What the bar warns of ("" for nothing): a run from elsewhere, then a replay that did not
  // end as the run says.
  const std::string& warning() const { return warning_; }

  // EventSource: the run's keys, the moment asked for, its end.
  std::uint64_t NextEventUs(const machine::Machine& m) override;
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override;
  // FrameSink: the footer's frame, to check at the end.
  bool WantsFrame(std::uint64_t frame, std::uint64_t time_us) override;
  void OnScanOut(const machine::ScanOut& frame) override;

 private:
  void Warn(std::string warning);  // "" for nothing

  RunFile run_;
  std::uint64_t length_us_;
  std::size_t next_key_ = 0;
  bool at_end_ = false;
  std::optional<std::uint64_t> catch_up_to_;
  machine::Machine* machine_ = nullptr;
  std::shared_ptr<WatchPacer> pacer_;
  int rate_index_ = kRealSpeed;  // in kWatchRates
  std::uint64_t seek_us_ = 0;
  std::uint64_t show_from_us_ = 0;
  bool skip_pending_ = false;
  bool taken_ = false;
  bool paused_ = false;
  std::optional<std::uint64_t> last_frame_digest_;  // the footer's frame, once scanned out
  std::optional<std::uint64_t> stopped_us_;         // where the last life's program stopped
  int stopped_score_ = 0, stopped_level_ = 0;       // and its game then
  bool left_ = false;                               // the player left (Esc)
  std::string warning_;
};

}  // namespace host::web
