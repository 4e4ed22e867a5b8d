/*
 * Replays a recorded run inside a live machine by acting as its event source, its frame sink and,
 * through WatchPacer, its clock. NewLife builds the pacer for a life, Attach hooks the viewer onto
 * the machine, and RunEvents feeds in the keys and hands the clock back to normal pacing once the
 * moment asked for is reached. A skip does not rewind: SeekTo stores the target and asks the
 * machine to exit, and the next NewLife starts again from the first key. After a take-over the
 * run's keys and its end raise no more events.
 */
#include "host/web/web_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/game_view.h"
#include "host/runs/digest.h"
#include "host/runs/replay_check.h"
#include "machine/keyboard_controller.h"

namespace host::web {
namespace {

// Far ahead, yet far from overflowing anything that adds a buffer's time to it.
constexpr std::uint64_t kCatchingUpUs = 1ull << 60;

}  // namespace

WatchPacer::WatchPacer(std::uint64_t start_us, double rate)
    : base_us_(start_us), base_inner_us_(inner_.NowUs()), rate_(rate) {}

// Both bases are set together, so NowUs carries on from at_us without a jump.
void WatchPacer::Arrive(std::uint64_t at_us) {
  base_us_ = at_us;
  base_inner_us_ = inner_.NowUs();
  catching_up_ = false;
}

std::uint64_t WatchPacer::NowUs() const {
  if (catching_up_) return kCatchingUpUs;
  // Only the inner time since the last base is scaled: at rate 4 with base 5000, 100 us of inner
  // time later reads 5400.
  return base_us_ + static_cast<std::uint64_t>(static_cast<double>(inner_.NowUs() - base_inner_us_) * rate_);
}

bool WatchPacer::WaitUntil(std::uint64_t until_us) {
  if (catching_up_) return true;
  if (until_us == kForever) return inner_.WaitUntil(kForever);
  if (NowUs() >= until_us) return true;
  // The inverse of NowUs, rounded up so the wait does not end early: 10 us at rate 4 is 2.5 inner
  // us, so 3; with 2 the clock would read only 8. The subtraction cannot wrap, as until_us is past
  // NowUs here.
  const std::uint64_t inner_until =
      base_inner_us_ + static_cast<std::uint64_t>(std::ceil(static_cast<double>(until_us - base_us_) / rate_));
  // A change of speed meanwhile wakes the wait, and the clock asks again.
  return inner_.WaitUntil(inner_until);
}

void WatchPacer::SetRate(double rate) {
  // Banks the time already run at the old rate before changing it. Without this, 1000 inner us at
  // rate 2 would jump from 2000 to 4000 on a change to 4. During a catch-up Arrive will set both
  // bases anyway.
  if (!catching_up_) {
    const std::uint64_t inner_now = inner_.NowUs();
    base_us_ += static_cast<std::uint64_t>(static_cast<double>(inner_now - base_inner_us_) * rate_);
    base_inner_us_ = inner_now;
  }
  rate_ = rate;
  inner_.Wake();
}

WebViewer::WebViewer(RunFile run, const std::string& version) : run_(std::move(run)), length_us_(run_.LengthUs()) {
  Warn(OriginWarning(run_, version));
}

std::shared_ptr<WatchPacer> WebViewer::NewLife() {
  skip_pending_ = false;
  next_key_ = 0;
  at_end_ = false;
  const std::uint64_t target = seek_us_;
  show_from_us_ = ShownFromUs(target);
  pacer_ = std::make_shared<WatchPacer>(target, kWatchRates[rate_index_]);
  // catch_up_to_ is set exactly while the new pacer is catching up; a target of 0 is already
  // reached.
  if (target > 0) {
    catch_up_to_ = target;
  } else {
    pacer_->Arrive(0);
    catch_up_to_.reset();
  }
  return pacer_;
}

void WebViewer::Attach(machine::Machine& m) {
  machine_ = &m;
  m.AddEventSource(this);
  m.AddFrameSink(this);
  // During a catch-up the pause is left to RunEvents, which applies it on arrival.
  if (paused_ && !catch_up_to_) m.Pause();
}

void WebViewer::Detach() {
  if (machine_ != nullptr) {
    machine_->RemoveEventSource(this);
    machine_->RemoveFrameSink(this);
  }
  machine_ = nullptr;
}

// The earlier of the next key (after the last one, the run's end) and the catch-up target: a key
// at 3000 with a target of 2000 gives 2000.
std::uint64_t WebViewer::NextEventUs(const machine::Machine&) {
  std::uint64_t next = machine::kNever;
  if (!taken_ && !at_end_) next = next_key_ < run_.keys.size() ? run_.keys[next_key_].time_us : length_us_;
  return catch_up_to_ ? std::min(next, *catch_up_to_) : next;
}

void WebViewer::RunEvents(machine::Machine& m, std::uint64_t now_us) {
  while (!taken_ && next_key_ < run_.keys.size() && run_.keys[next_key_].time_us <= now_us) {
    const RunKey& k = run_.keys[next_key_++];
    for (std::uint8_t i = 0; i < k.count; ++i) m.keyboard().Push(k.bytes[i]);
  }
  if (catch_up_to_ && now_us >= *catch_up_to_) {
    // There: the clock is the page's again, from this moment (or stands, when paused).
    pacer_->Arrive(now_us);
    catch_up_to_.reset();
    if (paused_) m.Pause();
  }
  // at_end_ makes this happen once a life.
  if (!taken_ && !at_end_ && next_key_ == run_.keys.size() && now_us >= length_us_) {
    // The picture stops at the run's end: the player skips back, takes over or leaves.
    at_end_ = true;
    m.Pause();
    const GameView view = ReadGameView().value_or(GameView{});
    Warn(EndWarning(run_, {std::nullopt, view.score, view.speed_level, last_frame_digest_}));
  }
}

void WebViewer::Warn(std::string warning) {
  if (warning.empty()) return;
  std::fprintf(stderr, "vexalune: %s\n", warning.c_str());
  warning_ = std::move(warning);
}

void WebViewer::Stopped(machine::Machine& m) {
  stopped_us_ = m.NowUs();
  const GameView view = ReadGameView().value_or(GameView{});
  stopped_score_ = view.score;
  stopped_level_ = view.speed_level;
}

void WebViewer::Finish() {
  // A replay that reached its end has already been checked in RunEvents.
  if (taken_ || at_end_ || left_ || skip_pending_ || !stopped_us_) return;
  Warn(EndWarning(run_, {stopped_us_, stopped_score_, stopped_level_, last_frame_digest_}));
}

bool WebViewer::WantsFrame(std::uint64_t frame, std::uint64_t) { return run_.footer && frame == run_.footer->frame; }

void WebViewer::OnScanOut(const machine::ScanOut& frame) {
  if (run_.footer && frame.frame == run_.footer->frame) last_frame_digest_ = FrameDigest(frame);
}

void WebViewer::SetPaused(bool paused) {
  paused_ = paused;
  if (machine_ == nullptr || catch_up_to_) return;
  if (paused) {
    // At the run's end the machine stays stopped unless the player has taken over.
    machine_->Pause();
  } else if (!at_end_ || taken_) {
    machine_->Resume();
    machine_->Wake();
  }
}

void WebViewer::SeekTo(std::uint64_t us) {
  if (taken_) return;
  seek_us_ = std::min(us, length_us_);
  skip_pending_ = true;
  // With no machine attached, the stored target waits for the next NewLife.
  if (machine_ == nullptr) return;
  machine_->Resume();  // the clean-ups run in machine time
  machine_->RequestExit(0);
  machine_->Wake();
}

void WebViewer::Press(Key key) {
  if (taken_ || skipping() || machine_ == nullptr) return;
  const std::uint64_t at = std::min(machine_->NowUs(), length_us_);
  if (const std::optional<std::uint64_t> to = SkipTarget(key, at, length_us_)) {
    SeekTo(*to);
    return;
  }
  switch (key) {
    case Key::kSlower:
    case Key::kFaster:
      rate_index_ = StepRate(rate_index_, key);
      pacer_->SetRate(kWatchRates[rate_index_]);
      break;
    case Key::kTakeOver:
      // The player's keys go in from here; the machine goes on as it is, at its own speed.
      taken_ = true;
      rate_index_ = kRealSpeed;
      pacer_->SetRate(1);
      if (at_end_ || paused_) {
        paused_ = false;
        machine_->Resume();
      }
      machine_->Wake();
      std::fprintf(stderr, "vexalune: took over %s at %s: the game is yours\n", run_.path.c_str(), ClockText(at).c_str());
      break;
    case Key::kLeave:
      left_ = true;
      machine_->Resume();
      machine_->RequestExit(0);
      machine_->Wake();
      break;
    default:  // the skips, above
      break;
  }
}

std::string WebViewer::Bar(double* progress) {
  if (taken_) {
    *progress = -1;
    return "";
  }
  // During a catch-up the bar shows the target, not the racing machine clock.
  std::uint64_t at = seek_us_;
  if (machine_ != nullptr && !catch_up_to_) at = std::min(machine_->NowUs(), length_us_);
  *progress = length_us_ == 0 ? 1 : static_cast<double>(at) / static_cast<double>(length_us_);
  return (paused_ ? "\u275A\u275A " : "\u25B6 ") + RateText(rate_index_) + "  " + ClockText(at) + " / " + ClockText(length_us_);
}

}  // namespace host::web
