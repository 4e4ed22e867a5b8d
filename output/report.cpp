#include "output/report.h"

#include <atomic>
#include <cstdio>

namespace output {
namespace {

std::atomic<bool> g_failed{false};
std::atomic<BrokenPipeHook> g_broken_pipe{nullptr};

}  // namespace

void ReportFailure(const std::string& what, const std::string& path, const std::string& reason) {
  g_failed.store(true);
  // One call, so that lines from two threads never interleave.
  std::fprintf(stderr, "vexalune: cannot write %s %s: %s\n", what.c_str(), path.c_str(), reason.c_str());
  std::fflush(stderr);
}

bool Failed() { return g_failed.load(); }

void SetBrokenPipeHook(BrokenPipeHook hook) { g_broken_pipe.store(hook); }

void BrokenPipe() {
  if (BrokenPipeHook hook = g_broken_pipe.load()) hook();
}

}  // namespace output
