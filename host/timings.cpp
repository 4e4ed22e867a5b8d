/*
 * Appends timing lines to one file shared between threads: Open puts it in place, Note formats a
 * line in a local buffer, outside the lock, and Line writes it under the lock until Close takes
 * the file away.
 */
#include "host/timings.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "output/output_file.h"

namespace host::timings {
namespace {

std::mutex g_mutex;
std::unique_ptr<output::OutputFile> g_file;  // under g_mutex
// Lets Note return without the lock while no file is open; Line tests g_file again, so a Note
// overtaken by Close writes nothing.
std::atomic<bool> g_on{false};

void Line(const char* text, int n) {
  if (n <= 0) return;
  std::lock_guard lock(g_mutex);
  if (g_file) g_file->Write(text, static_cast<std::size_t>(n));
}

}  // namespace

bool Open(const std::string& path) {
  auto file = std::make_unique<output::OutputFile>("the timings");
  if (!file->Open(path)) return false;
  std::lock_guard lock(g_mutex);
  g_file = std::move(file);
  g_on = true;
  return true;
}

bool on() { return g_on.load(std::memory_order_relaxed); }

std::uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 3456789 ns give 2003456: the division drops the part below a microsecond.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

void Note(const char* kind, std::uint64_t a) {
  if (!on()) return;
  char line[80];
  Line(line, std::snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 "\n", kind, NowUs(), a));
}

void Note(const char* kind, std::uint64_t a, std::uint64_t b) {
  if (!on()) return;
  char line[96];
  Line(line, std::snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", kind, NowUs(), a, b));
}

bool Close() {
  std::lock_guard lock(g_mutex);
  g_on = false;
  if (!g_file) return true;
  const bool ok = g_file->Close();
  g_file.reset();
  return ok;
}

}  // namespace host::timings
