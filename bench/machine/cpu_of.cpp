// Runs a command and prints what it cost the host, from the kernel's own accounting of the
// child (getrusage after wait, to the microsecond): "CPU_PERCENT WAKEUPS_PER_S WALL_S", the
// CPU being user + system over wall, and the wake-ups the voluntary context switches of all
// its threads (each sleep that ends is one). The command's output goes where it would; its
// exit status is passed on.
//
// With --steady FROM TO (seconds after the start, FROM < TO) a fourth figure follows: the
// CPU share between those two moments alone, from the child's process CPU clock
// (clock_getcpuclockid: user + system of all its threads, to the nanosecond, where the
// process's /proc/PID/stat counts in 10 ms clock ticks, a step of 0.04% over 25 s), or "-"
// when the child was gone before TO, and a
// fifth: the wake-ups a second of the child's main thread alone over the same span (its
// voluntary context switches, /proc/PID/task/PID/status), or "-". A
// whole-process share counts a program's start-up (an OpenGL driver compiling its shaders
// takes most of a second) along with what it does once it runs; the steady share leaves the
// start and the end out, so that two programs with different start-ups compare by their
// running cost.
//
// Usage: cpu_of [--steady FROM TO] COMMAND [ARG...]
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace {

int Usage() {
  std::fputs("usage: cpu_of [--steady FROM TO] COMMAND [ARG...]\n", stderr);
  return 2;
}

bool ParseSeconds(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && out >= 0;
}

// User + system CPU nanoseconds of the whole process so far, all its threads, those ended
// included; -1 when it cannot be read.
long long ProcessCpuNs(pid_t pid) {
  clockid_t clock{};
  if (clock_getcpuclockid(pid, &clock) != 0) return -1;
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return -1;
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Voluntary context switches of the process's main thread so far; -1 when they cannot be read.
long long MainThreadSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool steady = false;
  double from_s = 0, to_s = 0;
  if (argc > 1 && std::strcmp(argv[1], "--steady") == 0) {
    if (argc < 5 || !ParseSeconds(argv[2], from_s) || !ParseSeconds(argv[3], to_s) || from_s >= to_s)
      return Usage();
    steady = true;
    first = 4;
  }
  if (argc <= first) return Usage();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("cpu_of: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  bool reaped = false;
  // Reaps the child if it has ended (or waits for it); false on an error.
  const auto reap = [&](int flags) {
    for (;;) {
      const pid_t r = wait4(child, &status, flags, &ru);
      if (r == child) reaped = true;
      if (r >= 0) return true;
      if (errno != EINTR) return false;
    }
  };
  long long cpu_ns_from = -1, cpu_ns_to = -1, switches_from = -1, switches_to = -1;
  if (steady) {
    // Waits until `at` seconds after the start, or until the child ends, whichever is first
    // (a pidfd turns readable when its process ends), so that the wall time stays the child's.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    const auto wait_until = [&](double at) {
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(at));
      if (pidfd < 0) {
        std::this_thread::sleep_until(due);
        return;
      }
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{pidfd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0 || (r < 0 && errno != EINTR)) return;
      }
    };
    wait_until(from_s);
    if (reap(WNOHANG) && !reaped) {
      cpu_ns_from = ProcessCpuNs(child);
      switches_from = MainThreadSwitches(child);
    }
    wait_until(to_s);
    if (reap(WNOHANG) && !reaped) {
      cpu_ns_to = ProcessCpuNs(child);
      switches_to = MainThreadSwitches(child);
    }
    if (pidfd >= 0) close(pidfd);
  }
  if (!reaped && !reap(0)) {
    std::perror("cpu_of: wait");
    return 2;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.0f %.3f", 100.0 * cpu / wall, static_cast<double>(ru.ru_nvcsw) / wall, wall);
  if (steady) {
    if (cpu_ns_from >= 0 && cpu_ns_to >= cpu_ns_from) {
      std::printf(" %.3f", 100.0 * static_cast<double>(cpu_ns_to - cpu_ns_from) / 1e9 / (to_s - from_s));
    } else {
      std::printf(" -");
    }
    if (switches_from >= 0 && switches_to >= switches_from)
      std::printf(" %.0f", static_cast<double>(switches_to - switches_from) / (to_s - from_s));
    else
      std::printf(" -");
  }
  std::printf("\n");
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
