#include "machine/clock.h"

#ifndef __EMSCRIPTEN__
#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace machine {

#ifdef __EMSCRIPTEN__
// A web page has no eventfd, no ppoll and only one thread: its front end always gives the
// machine a pacer of its own (host/web/browser_pacer.h).
std::unique_ptr<Pacer> MakeHostPacer() {
  std::fputs("machine: a web page's machine needs the page's pacer\n", stderr);
  std::abort();
}
#else
namespace {

class HostPacer final : public Pacer {
 public:
  static constexpr unsigned long kTimerSlackNs = 1000;

  HostPacer() : epoch_(std::chrono::steady_clock::now()) {
    // An eventfd rather than a condition variable: a signal handler may write to it, so a
    // SIGINT cuts a long sleep short without any lock.
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
      std::perror("machine: eventfd");
      std::abort();
    }
    // The kernel may let a timed sleep run on by the thread's timer slack, 50 us unless
    // told otherwise; a paced machine's sleeps end at the moments a frame is shown, so the
    // thread that made the pacer (the machine's own) asks for a tight one.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
  }
  ~HostPacer() override { close(wake_fd_); }

  std::uint64_t NowUs() const override {
    auto d = std::chrono::steady_clock::now() - epoch_;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  }

  bool WaitUntil(std::uint64_t until_us) override {
    for (;;) {
      timespec timeout{};
      timespec* limit = nullptr;
      if (until_us != kForever) {
        const std::uint64_t now = NowUs();
        if (now >= until_us) return true;
        const std::uint64_t wait_us = until_us - now;
        timeout = {static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
        limit = &timeout;
      }
      pollfd pfd{wake_fd_, POLLIN, 0};
      const int r = ppoll(&pfd, 1, limit, nullptr);
      if (r > 0) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
        return false;
      }
      if (r < 0 && errno == EINTR) return false;
      // Timed out (or a spurious return): look at the clock again.
    }
  }

  void Wake() override {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  }

 private:
  std::chrono::steady_clock::time_point epoch_;
  int wake_fd_ = -1;
};

}  // namespace

std::unique_ptr<Pacer> MakeHostPacer() { return std::make_unique<HostPacer>(); }
#endif

Clock::Clock(ClockMode mode, std::shared_ptr<Pacer> pacer)
    : mode_(mode), pacer_(pacer ? std::move(pacer) : MakeHostPacer()) {}

std::uint64_t Clock::WallUs() const {
  if (paused_.load()) return pause_began_us_.load() - paused_total_us_.load();
  return pacer_->NowUs() - paused_total_us_.load();
}

void Clock::Pause() {
  std::lock_guard lock(pause_mutex_);
  if (paused_.load()) return;
  pause_began_us_.store(pacer_->NowUs());
  paused_.store(true);
  pacer_->Wake();
}

void Clock::Resume() {
  std::lock_guard lock(pause_mutex_);
  if (!paused_.load()) return;
  // The total first: a WallUs that still sees the pause reads the frozen moment, one that
  // sees it over reads the wall less the whole pause, and both agree at the instant.
  paused_total_us_.store(paused_total_us_.load() + (pacer_->NowUs() - pause_began_us_.load()));
  paused_.store(false);
  pacer_->Wake();
}

void Clock::WaitWhilePaused() {
  while (paused_.load()) {
    if (!pacer_->WaitUntil(Pacer::kForever)) return;  // a Wake: the caller looks again
  }
}

bool Clock::SleepUntil(std::uint64_t wake_us) {
  if (paused_.load()) {
    WaitWhilePaused();
    return false;
  }
  if (mode_ == ClockMode::kFast) {
    pacer_->RunOn();
    return true;
  }
  for (;;) {
    // An event this close is run at once rather than slept for: a wake-up costs the host
    // more than the gap is worth, and the machine runs ahead of the wall by less than this.
    if (WallUs() + kRunAheadUs >= wake_us) {
      pacer_->RunOn();
      return true;
    }
    // The pacer counts paused time too; a pause that ends meanwhile wakes us to look again.
    const std::uint64_t until = wake_us == Pacer::kForever ? Pacer::kForever : wake_us + paused_total_us_.load();
    if (!pacer_->WaitUntil(until) || paused_.load()) return false;
  }
}

void Clock::Wake() { pacer_->Wake(); }

}  // namespace machine
