// Runs a command and prints how long it took from just before the fork: to the moment the
// first file was created in the folder of --file (a writer that makes a temporary first and
// renames it: when it began), to the moment the file appeared whole there (renamed into its
// place, or closed after writing), as inotify sees them, and to the command's exit; with the
// CPU the command used (user + system of all its threads, from the kernel's accounting after
// wait): "BEGUN_US FILE_US EXIT_US CPU_US", the first two "-" without --file. The command's
// standard output and error go to /dev/null.
//
// Fails (status 1, a line on standard error) when the command cannot be started, exits other
// than 0, or exits without the file having appeared.
//
// Usage: time_to_file [--file PATH] COMMAND [ARG...]
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long long MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Reads the events waiting: the first creation in the folder stamps *begun_us, the file
// closed after writing or moved in *file_us (each once, at now_us).
void Read(int watch, const std::string& name, long long now_us, long long* begun_us, long long* file_us) {
  alignas(inotify_event) char buf[4096];
  const ssize_t n = read(watch, buf, sizeof buf);
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
    if ((e->mask & IN_CREATE) != 0 && *begun_us < 0) *begun_us = now_us;
    if (e->len > 0 && name == e->name && (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 && *file_us < 0) {
      *file_us = now_us;
      if (*begun_us < 0) *begun_us = now_us;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string file;
  if (argc > 2 && std::strcmp(argv[1], "--file") == 0) {
    file = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fputs("usage: time_to_file [--file PATH] COMMAND [ARG...]\n", stderr);
    return 2;
  }
  int watch = -1;
  std::string name;
  if (!file.empty()) {
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    name = slash == std::string::npos ? file : file.substr(slash + 1);
    unlink(file.c_str());
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
      std::fprintf(stderr, "time_to_file: cannot watch %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("time_to_file: fork");
    return 1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[first], argv + first);
    _exit(127);
  }

  long long begun_us = -1, file_us = -1;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (watch >= 0 && file_us < 0) {
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) Read(watch, name, MicrosSince(start), &begun_us, &file_us);
    }
    const pid_t done = wait4(pid, &status, (watch >= 0 && file_us < 0) ? WNOHANG : 0, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      std::perror("time_to_file: wait");
      return 1;
    }
  }
  const long long exit_us = MicrosSince(start);
  // The file may have come in the last moment before the exit, its event still unread.
  if (watch >= 0 && file_us < 0) Read(watch, name, exit_us, &begun_us, &file_us);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "time_to_file: %s ended with status %d\n", argv[first],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
  }
  if (watch >= 0 && file_us < 0) {
    std::fprintf(stderr, "time_to_file: %s exited without writing %s\n", argv[first], file.c_str());
    return 1;
  }
  const long long cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                           usage.ru_stime.tv_usec;
  if (file_us < 0)
    std::printf("- - %lld %lld\n", exit_us, cpu_us);
  else
    std::printf("%lld %lld %lld %lld\n", begun_us, file_us, exit_us, cpu_us);
  return 0;
}
