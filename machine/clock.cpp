#include "machine/clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace machine {

Clock::Clock(ClockMode mode) : mode_(mode), epoch_(std::chrono::steady_clock::now()) {
  // An eventfd rather than a condition variable: a signal handler may write to it, so a
  // SIGINT cuts a long sleep short without any lock.
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    std::perror("machine: eventfd");
    std::abort();
  }
}

Clock::~Clock() { close(wake_fd_); }

std::uint64_t Clock::WallUs() const {
  auto d = std::chrono::steady_clock::now() - epoch_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

bool Clock::SleepUntil(std::uint64_t due_us, std::uint64_t wake_us) {
  if (mode_ == ClockMode::kFast) return true;
  // An event this close is run at once rather than slept for: a wake-up costs the host more
  // than the gap is worth (the retrace ends 63 us after it starts), and the machine runs
  // ahead of the wall by less than this.
  if (WallUs() + kRunAheadUs >= due_us) return true;
  for (;;) {
    std::uint64_t wall = WallUs();
    if (wall >= wake_us) return true;
    std::uint64_t wait_us = wake_us - wall;
    timespec timeout{static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
    pollfd pfd{wake_fd_, POLLIN, 0};
    int r = ppoll(&pfd, 1, &timeout, nullptr);
    if (r > 0) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
      return false;
    }
    if (r < 0 && errno == EINTR) return false;
    // Timed out (or a spurious return): look at the wall clock again.
  }
}

void Clock::Wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

}  // namespace machine
