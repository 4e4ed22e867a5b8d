// Runs a command and prints what it cost the host, from the kernel's own accounting of the
// child (getrusage after wait, to the microsecond): "CPU_PERCENT WAKEUPS_PER_S WALL_S", the
// CPU being user + system over wall, and the wake-ups the voluntary context switches of all
// its threads (each sleep that ends is one). The command's output goes where it would; its
// exit status is passed on.
//
// Usage: cpu_of COMMAND [ARG...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: cpu_of COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("cpu_of: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(child, &status, 0, &ru) < 0) {
    std::perror("cpu_of: wait");
    return 2;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.0f %.3f\n", 100.0 * cpu / wall, static_cast<double>(ru.ru_nvcsw) / wall, wall);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
