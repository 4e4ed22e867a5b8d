#include "host/watch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "host/runs/digest.h"
#include "host/signals.h"
#include "host/verify.h"
#include "machine/keyboard_controller.h"
#include "sound/kit_settings.h"
#include "sound/sdl_output.h"

namespace host {

ScaledPacer::ScaledPacer(std::uint64_t start_us)
    : inner_(machine::MakeHostPacer()), base_us_(start_us), base_inner_us_(inner_->NowUs()) {}

// Far ahead, yet far from overflowing anything that adds a buffer's time to it.
constexpr std::uint64_t kCatchingUpUs = 1ull << 60;

void ScaledPacer::Arrive(std::uint64_t at_us) {
  {
    std::lock_guard lock(mutex_);
    base_us_ = at_us;
    base_inner_us_ = inner_->NowUs();
  }
  catching_up_.store(false);
}

std::uint64_t ScaledPacer::NowUs() const {
  if (catching_up_.load(std::memory_order_relaxed)) return kCatchingUpUs;
  std::lock_guard lock(mutex_);
  return base_us_ + static_cast<std::uint64_t>(static_cast<double>(inner_->NowUs() - base_inner_us_) * rate_);
}

bool ScaledPacer::WaitUntil(std::uint64_t until_us) {
  if (catching_up()) return true;
  if (until_us == kForever) return inner_->WaitUntil(kForever);
  std::uint64_t inner_until = 0;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = base_us_ + static_cast<std::uint64_t>(static_cast<double>(inner_->NowUs() - base_inner_us_) * rate_);
    if (now >= until_us) return true;
    inner_until = base_inner_us_ + static_cast<std::uint64_t>(std::ceil(static_cast<double>(until_us - base_us_) / rate_));
  }
  // A change of speed meanwhile wakes the wait, and the clock asks again.
  return inner_->WaitUntil(inner_until);
}

void ScaledPacer::SetRate(double rate) {
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t inner_now = inner_->NowUs();
    base_us_ += static_cast<std::uint64_t>(static_cast<double>(inner_now - base_inner_us_) * rate_);
    base_inner_us_ = inner_now;
    rate_ = rate;
  }
  inner_->Wake();
}

RunViewer::RunViewer(RunFile run, KeptRuns* kept) : run_(std::move(run)), kept_(kept), length_us_(run_.LengthUs()) {}

std::shared_ptr<machine::Pacer> RunViewer::NewLife() {
  skip_pending_ = false;
  next_key_ = 0;
  at_end_ = false;
  const std::uint64_t target = seek_us_.load();
  show_from_us_ = ShownFromUs(target);
  shown_us_ = target;
  auto pacer = std::make_shared<ScaledPacer>(target);
  pacer->SetRate(taken_ ? 1 : kWatchRates[rate_index_.load()]);
  if (target > 0) {
    catch_up_to_ = target;
    catching_up_ = true;
  } else {
    pacer->Arrive(0);
    catch_up_to_.reset();
    catching_up_ = false;
  }
  std::lock_guard lock(mutex_);
  pacer_ = pacer;
  return pacer;
}

void RunViewer::Started(machine::Machine& m) {
  m.AddEventSource(this);
  m.AddFrameSink(this);
  std::lock_guard lock(mutex_);
  machine_ = &m;
}

void RunViewer::Stopped(machine::Machine& m, int status) {
  // A program that stops by itself at the moment asked for (the run's end) got there.
  catch_up_to_.reset();
  catching_up_ = false;
  // Not by itself when the viewer ended it (a skip, leaving, a take-over's game); the reset
  // button's end is told apart by WatchRun, which then asks for no WaitAtEnd.
  stopped_us_.reset();
  if (!skip_pending_.load() && !leaving_.load() && !taken_.load()) {
    stopped_us_ = m.NowUs();
    stopped_view_ = ReadGameView().value_or(GameView{});
  }
  if (kept_open_) kept_->Stopped(m, status);
}

void RunViewer::Ending(machine::Machine& m) {
  if (kept_open_) kept_->Ending(m);
  m.RemoveEventSource(this);
  m.RemoveFrameSink(this);
  std::lock_guard lock(mutex_);
  machine_ = nullptr;
}

std::uint64_t RunViewer::NextEventUs(const machine::Machine& m) {
  if (take_over_pending_.load()) return m.NowUs();
  std::uint64_t next = machine::kNever;
  if (!taken_.load() && !at_end_) next = next_key_ < run_.keys.size() ? run_.keys[next_key_].time_us : length_us_;
  return catch_up_to_ ? std::min(next, *catch_up_to_) : next;
}

void RunViewer::RunEvents(machine::Machine& m, std::uint64_t now_us) {
  if (catch_up_to_ && now_us >= *catch_up_to_) {
    // There: the clock is the wall's again, from this moment.
    pacer_->Arrive(now_us);
    catch_up_to_.reset();
    catching_up_ = false;
  }
  while (!taken_.load() && next_key_ < run_.keys.size() && run_.keys[next_key_].time_us <= now_us) {
    const RunKey& k = run_.keys[next_key_++];
    for (std::uint8_t i = 0; i < k.count; ++i) m.keyboard().Push(k.bytes[i]);
  }
  if (take_over_pending_.load()) {
    TakeOver(m);
    return;
  }
  if (!taken_.load() && !at_end_ && next_key_ == run_.keys.size() && now_us >= length_us_) AtEnd(m);
}

bool RunViewer::WantsFrame(std::uint64_t frame, std::uint64_t) {
  return run_.footer && frame == run_.footer->frame;
}

void RunViewer::OnScanOut(const machine::ScanOut& frame) {
  shown_us_ = frame.time_us;
  if (run_.footer && frame.frame == run_.footer->frame) last_frame_digest_ = FrameDigest(frame);
}

void RunViewer::AtEnd(machine::Machine& m) {
  at_end_ = true;
  // The picture stops at the run's end; the player skips back, takes over or leaves.
  m.Pause();
  shown_us_ = length_us_;
  const GameView view = ReadGameView().value_or(GameView{});
  if (const std::string warning = EndWarning(run_, {std::nullopt, view.score, view.speed_level, last_frame_digest_});
      !warning.empty())
    std::fprintf(stderr, "vexalune: %s\n", warning.c_str());
}

void RunViewer::TakeOver(machine::Machine& m) {
  take_over_pending_ = false;
  if (taken_.load()) return;
  taken_ = true;
  rate_index_ = kRealSpeed;
  {
    std::lock_guard lock(mutex_);
    if (pacer_) pacer_->SetRate(1);
  }
  if (at_end_) m.Resume();
  std::fprintf(stderr, "vexalune: took over %s at %s: the game is yours\n", run_.path.c_str(),
               ClockText(m.NowUs()).c_str());
  if (!kept_ || !kept_->Begin(run_.boot_time_s, std::time(nullptr))) return;
  // The new run begins with the watched run's keys, as they reached this machine.
  for (std::size_t i = 0; i < next_key_; ++i)
    for (std::uint8_t b = 0; b < run_.keys[i].count; ++b) kept_->Replay(run_.keys[i].time_us, run_.keys[i].bytes[b]);
  kept_->Started(m);
  kept_open_ = true;
}

void RunViewer::SeekTo(std::uint64_t us) {
  seek_us_ = std::min(us, length_us_);
  skip_pending_ = true;
  // The sound card stays open over the new power-on, as over the reset button.
  sound::KeepSdlDeviceAtNextClose();
  std::lock_guard lock(mutex_);
  if (machine_) machine_->RequestExit(0);
  pressed_.notify_all();
}

bool RunViewer::WaitAtEnd() {
  if (taken_.load()) return false;
  if (!at_end_ && stopped_us_ && signals::Caught() == 0) {
    const ReplayEnd end{stopped_us_, stopped_view_.score, stopped_view_.speed_level, last_frame_digest_};
    if (const std::string warning = EndWarning(run_, end); !warning.empty())
      std::fprintf(stderr, "vexalune: %s\n", warning.c_str());
  }
  shown_us_ = length_us_;
  std::unique_lock lock(mutex_);
  // A signal ends the wait as it ends a game (host/signals.h counts it).
  while (!skip_pending_.load() && !leaving_.load() && signals::Caught() == 0)
    pressed_.wait_for(lock, std::chrono::milliseconds(100));
  return skip_pending_.load() && !leaving_.load();
}

void RunViewer::Press(Key key) {
  if (key == Key::kLeave) {
    leaving_ = true;
    std::lock_guard lock(mutex_);
    pressed_.notify_all();
    return;
  }
  if (taken_.load() || take_over_pending_.load() || skipping()) return;
  if (const std::optional<std::uint64_t> to = SkipTarget(key, shown_us_.load(), length_us_)) {
    SeekTo(*to);
    return;
  }
  if (key == Key::kSlower || key == Key::kFaster) {
    const int i = StepRate(rate_index_.load(), key);
    rate_index_ = i;
    std::lock_guard lock(mutex_);
    if (pacer_) pacer_->SetRate(kWatchRates[i]);
  } else if (key == Key::kTakeOver) {
    take_over_pending_ = true;
    std::lock_guard lock(mutex_);
    if (machine_) {
      machine_->Resume();
      machine_->Wake();
    }
  }
}

std::string RunViewer::Bar(double* progress) {
  if (taken_.load()) {
    *progress = -1;
    return "";
  }
  const std::uint64_t at = std::min(shown_us_.load(), length_us_);
  *progress = length_us_ == 0 ? 1 : static_cast<double>(at) / static_cast<double>(length_us_);
  return "\u25B6 " + RateText(rate_index_.load()) + "  " + ClockText(at) + " / " + ClockText(length_us_);
}

std::optional<int> WatchRun(const ProgramToRun& program, const Settings& settings, RunViewer& viewer,
                            std::int64_t boot_time_s, FrontEnd& front_end, Outputs* outputs, bool* reset_pending) {
  Settings watching = settings;
  watching.clock = machine::ClockMode::kPaced;
  std::optional<int> status;
  for (bool first = true;; first = false) {
    if (!first && program.load) program.load();
    // A capture (--audio) holds the run from power-on up to where the watching stopped, so a
    // skip starts it over with the fresh machine. One that cannot be made again has said so.
    if (!first && !sound::OpenCapture()) break;
    std::shared_ptr<machine::Pacer> pacer = viewer.NewLife();
    status = RunMachine(program.program, watching, Script{}, boot_time_s, front_end, first ? outputs : nullptr,
                        &viewer, pacer);
    if (!status) break;
    if (viewer.skip_asked()) continue;
    if (viewer.took_over()) break;
    if ((*reset_pending = front_end.TakeReset())) break;
    // Ended by itself (the run's own Esc): the last picture stays until a skip or leave.
    if (!viewer.WaitAtEnd()) break;
  }
  return status;
}

}  // namespace host
