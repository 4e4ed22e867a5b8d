// The least a program can do that keeps a 70 Hz appointment: it sleeps until each of 70
// deadlines a second (absolute deadlines on the monotonic clock, so no drift) and does
// nothing else. run_cost.sh runs it beside the paced game, in the same run, as the yardstick
// for what one host wake-up per frame costs on this machine.
//
// Usage: bare_sleeper SECONDS
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 || std::atof(argv[1]) <= 0) {
    std::fputs("usage: bare_sleeper SECONDS\n", stderr);
    return 2;
  }
  constexpr std::int64_t kPerSecond = 70;
  const std::int64_t deadlines = static_cast<std::int64_t>(std::atof(argv[1]) * kPerSecond);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const std::int64_t start_ns = start.tv_sec * 1000000000LL + start.tv_nsec;
  for (std::int64_t k = 1; k <= deadlines; ++k) {
    const std::int64_t at = start_ns + k * 1000000000LL / kPerSecond;
    const timespec deadline{static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
  return 0;
}
