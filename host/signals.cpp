#include "host/signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "output/report.h"

namespace host::signals {
namespace {

constexpr int kEnding[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU};

std::atomic<bool> g_installed{false};
std::atomic<int> g_caught{0};
std::atomic<machine::Machine*> g_machine{nullptr};
std::atomic<long long> g_first_ns{0};
pthread_t g_main_thread;
pid_t g_pid = 0;
timer_t g_kick_timer;
bool g_have_kick_timer = false;
constexpr int kKickSignal = SIGURG;  // ignored by default, and nobody sends it to end a program
constexpr long kKickNs = 100000000;  // 0.1 s

long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Every 0.1 s until the program has left: the main thread's blocking call (an open or read
// that started after the signal) returns EINTR, and the program reaches a point that takes
// the exit.
void ArmKicks(bool on) {
  if (!g_have_kick_timer) return;
  itimerspec spec{};
  if (on) spec.it_value.tv_nsec = spec.it_interval.tv_nsec = kKickNs;
  timer_settime(g_kick_timer, 0, &spec, nullptr);
}

void OnKick(int) {}

bool First(int signo) {
  int none = 0;
  if (!g_caught.compare_exchange_strong(none, signo)) return false;
  g_first_ns.store(MonotonicNs());
  if (machine::Machine* m = g_machine.load()) m->RequestExit(128 + signo);
  ArmKicks(true);
  return true;
}

void Take(int signo) {
  if (First(signo)) return;
  // A repeat. Right after the first it is the same event told twice (a closing terminal's
  // SIGHUP comes from the kernel and from the shell); later, the program is stuck.
  if (MonotonicNs() - g_first_ns.load() < 1000000000LL) return;
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  raise(signo);  // blocked in here; delivered, and fatal, on return
}

void OnSignal(int signo, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // The kernel's SIGPIPE for our own write to a pipe nobody reads names us as its sender;
  // that write fails with EPIPE and its writer decides.
  const bool own_broken_pipe = signo == SIGPIPE && info != nullptr && info->si_code == SI_USER && info->si_pid == g_pid;
  if (!own_broken_pipe) {
    if (gettid() == g_pid) {
      Take(signo);
    } else {
      pthread_kill(g_main_thread, signo);  // to interrupt whatever the main thread waits in
    }
  }
  errno = saved_errno;
}

}  // namespace

void Install() {
  if (g_installed.exchange(true)) return;
  g_main_thread = pthread_self();
  g_pid = getpid();
  // The kicks first: an ending signal may come the moment its handler is in, and the open
  // the program blocks in next (a script that is a FIFO) ends only by a kick.
  struct sigaction kick{};
  kick.sa_handler = OnKick;  // no SA_RESTART either
  sigemptyset(&kick.sa_mask);
  sigaction(kKickSignal, &kick, nullptr);
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = kKickSignal;
  ev._sigev_un._tid = gettid();  // sigev_notify_thread_id, which this C library does not name
  g_have_kick_timer = timer_create(CLOCK_MONOTONIC, &ev, &g_kick_timer) == 0;
  output::SetBrokenPipeHook(&BrokenPipe);
  output::SetEndingCheck([] { return g_caught.load() != 0; });
  struct sigaction ign{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGXFSZ, &ign, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking open or read is cut short
  sigemptyset(&sa.sa_mask);
  for (int s : kEnding) sigaddset(&sa.sa_mask, s);
  for (int s : kEnding) sigaction(s, &sa, nullptr);
}

void Leaving() { ArmKicks(false); }

void Attach(machine::Machine* m) {
  g_machine.store(m);
  if (const int s = g_caught.load(); m != nullptr && s != 0) m->RequestExit(128 + s);
}

int Caught() { return g_caught.load(); }

void BrokenPipe() { First(SIGPIPE); }

}  // namespace host::signals
