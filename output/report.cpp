/*
 * Holds one process-wide failure flag and two optional callbacks in atomics, so threads can report
 * and ask without a lock. The flag is set before the message is printed and is not cleared again.
 * Until the callbacks are set, BrokenPipe does nothing and Ending answers false.
 */
#include "output/report.h"

#include <atomic>
#include <cstdio>

namespace output {
namespace {

std::atomic<bool> g_failed{false};
std::atomic<BrokenPipeHook> g_broken_pipe{nullptr};
std::atomic<EndingCheck> g_ending{nullptr};

}  // namespace

void ReportFailure(const std::string& what, const std::string& path, const std::string& reason) {
  g_failed.store(true);
  // One call, so that lines from two threads never interleave.
  std::fprintf(stderr, "vexalune: cannot write %s %s: %s\n", what.c_str(), path.c_str(), reason.c_str());
  std::fflush(stderr);
}

void ReportFailure(const std::string& line) {
  g_failed.store(true);
  std::fprintf(stderr, "vexalune: %s\n", line.c_str());
  std::fflush(stderr);
}

bool Failed() { return g_failed.load(); }

void SetBrokenPipeHook(BrokenPipeHook hook) { g_broken_pipe.store(hook); }

void BrokenPipe() {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it
  // meanwhile.
  if (BrokenPipeHook hook = g_broken_pipe.load()) hook();
}

void SetEndingCheck(EndingCheck check) { g_ending.store(check); }

bool Ending() {
  const EndingCheck check = g_ending.load();
  return check != nullptr && check();
}

}  // namespace output
