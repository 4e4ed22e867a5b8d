// The machine's speed and idle cost.
//   machine_bench --benchmark_filter=Fast|ScanOut   (a second or two)
//   machine_bench --benchmark_filter=Paced          (twenty wall seconds: two runs of ten)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"
#include "machine/vga.h"

// Counted by alloc_count.cpp's operator new.
extern std::uint64_t g_allocations;

namespace {

using machine::Machine;

void TimerEoi() { pc::outp(0x20, 0x20); }

struct NullSink : machine::FrameSink {
  std::uint64_t frames = 0;
  void OnScanOut(const machine::ScanOut&) override { ++frames; }
};

void WaitFrame() {
  while (!(pc::inp(0x3DA) & 8)) {
  }
  while (pc::inp(0x3DA) & 8) {
  }
}

// A program that only waits on the retrace, with the 500 Hz timer running: each iteration is
// one retrace period of machine time (two edges, about seven ticks, a scan-out).
void BM_FastRetracePeriods(benchmark::State& state) {
  Machine m({machine::ClockMode::kFast, 0});
  Machine::Bind bind(m);
  NullSink sink;
  m.AddFrameSink(&sink);
  pc::dos_setvect(8, TimerEoi);
  m.pit().Start(500000);
  pc::bios_set_video_mode(0x13);
  const std::uint64_t allocations = g_allocations;
  for (auto _ : state) WaitFrame();
  state.counters["allocations"] = static_cast<double>(g_allocations - allocations);
  state.SetItemsProcessed(state.iterations());
  state.counters["ticks_per_period"] = static_cast<double>(m.pit().ticks()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FastRetracePeriods);

// The scan-out at a retrace start: the copy of video memory and the DAC, and the sinks.
void BM_ScanOut(benchmark::State& state) {
  Machine m({machine::ClockMode::kFast, 0});
  Machine::Bind bind(m);
  NullSink sink;
  m.AddFrameSink(&sink);
  pc::bios_set_video_mode(0x13);
  machine::Vga& vga = m.vga();
  // Each iteration is a start (the scan-out) and an end edge (a few nanoseconds).
  for (auto _ : state) {
    vga.RunEdge();
    vga.RunEdge();
  }
  benchmark::DoNotOptimize(sink.frames);
}
BENCHMARK(BM_ScanOut);

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

std::chrono::steady_clock::time_point g_wall_start;

std::int64_t WallSinceStartUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_wall_start).count();
}

double VoluntarySwitches() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_nvcsw);
}

// A front end that looks at every frame (the window): the lag of each scan-out, wall clock
// against the frame's machine time.
struct LagSink : machine::FrameSink {
  std::vector<std::int64_t> lags;
  void OnScanOut(const machine::ScanOut& f) override {
    lags.push_back(std::abs(WallSinceStartUs() - static_cast<std::int64_t>(f.time_us)));
  }
};

// Ten wall seconds of a paced program that only waits on the retrace (timer at 500 Hz, its
// handler sending the end of interrupt): what it costs the host (CPU over wall), how often
// the host wakes (voluntary context switches a second), and, with a frame sink looking at
// every frame (argument 1, as the window does), how far machine time strays from the wall
// clock at each scan-out. Argument 0: nothing looks at the machine (a headless run without
// snapshots or sound card), so it need hardly wake at all.
void BM_PacedRetraceWait(benchmark::State& state) {
  for (auto _ : state) {
    g_wall_start = std::chrono::steady_clock::now();
    const double cpu_start = CpuSeconds();
    const double switches_start = VoluntarySwitches();
    Machine m({machine::ClockMode::kPaced, 0});
    Machine::Bind bind(m);
    LagSink sink;
    sink.lags.reserve(1000);
    if (state.range(0)) m.AddFrameSink(&sink);
    pc::dos_setvect(8, TimerEoi);
    m.pit().Start(500000);
    while (m.NowUs() < 10000000) WaitFrame();
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_wall_start).count();
    state.SetIterationTime(wall_s);
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu_start) / wall_s;
    state.counters["wakeups_per_s"] = (VoluntarySwitches() - switches_start) / wall_s;
    state.counters["ticks"] = static_cast<double>(m.pit().ticks());
    std::vector<std::int64_t>& lags = sink.lags;
    if (!lags.empty()) {
      std::sort(lags.begin(), lags.end());
      state.counters["frame_lag_us_p50"] = static_cast<double>(lags[lags.size() / 2]);
      state.counters["frame_lag_us_p99"] = static_cast<double>(lags[lags.size() * 99 / 100]);
      state.counters["frame_lag_us_max"] = static_cast<double>(lags.back());
    }
  }
}
BENCHMARK(BM_PacedRetraceWait)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
