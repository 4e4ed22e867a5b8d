#include "machine/machine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/keyboard_controller.h"
#include "machine/memory_window.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace machine {
namespace {

thread_local Machine* g_bound = nullptr;
constexpr int kNoExit = INT_MIN;

}  // namespace

struct Machine::Impl {
  explicit Impl(Machine& m, const Config& config)
      : clock(config.clock, config.pacer), boot_time_s(config.boot_time_s), cpu(m), pit(m), keyboard(m), vga(m), bios(m), bus(m) {}

  Clock clock;
  std::int64_t boot_time_s;
  Cpu cpu;
  Pic pic;
  Pit pit;
  KeyboardController keyboard;
  Vga vga;
  Bios bios;
  MemoryWindow memory;
  PortBus bus;
  std::vector<EventSource*> sources;
  std::vector<FrameSink*> sinks;
  std::vector<FrameSink*> display_sinks;  // AtDisplayStart
  std::uint64_t next_display_frame = 0;   // the next frame whose line 0 is still to come
  ScanOut display_frame;                  // the copy made there
  std::vector<Watcher*> watchers;
  std::vector<void (*)()> cleanups;
  std::atomic<int> exit_status{kNoExit};
  bool in_cleanups = false;
  std::uint32_t rand_state = 1;
};

Machine::Machine(const Config& config) : impl_(std::make_unique<Impl>(*this, config)) {
  impl_->sources.reserve(4);
  impl_->sinks.reserve(4);
  impl_->display_sinks.reserve(2);
  impl_->watchers.reserve(2);
  impl_->bios.InstallPowerOnHandlers();
}

Machine::~Machine() {
  if (g_bound == this) g_bound = nullptr;
}

Machine::Bind::Bind(Machine& m) : previous_(g_bound) { g_bound = &m; }
Machine::Bind::~Bind() { g_bound = previous_; }

Machine& Machine::Current() {
  if (!g_bound) {
    std::fputs("machine: the PC was used with no machine bound to this thread\n", stderr);
    std::abort();
  }
  return *g_bound;
}

std::uint64_t Machine::NowUs() const { return impl_->clock.now_us(); }
ClockMode Machine::clock_mode() const { return impl_->clock.mode(); }
std::int64_t Machine::boot_time_s() const { return impl_->boot_time_s; }
Cpu& Machine::cpu() { return impl_->cpu; }
Pic& Machine::pic() { return impl_->pic; }
Pit& Machine::pit() { return impl_->pit; }
const Pit& Machine::pit() const { return impl_->pit; }
KeyboardController& Machine::keyboard() { return impl_->keyboard; }
Vga& Machine::vga() { return impl_->vga; }
Bios& Machine::bios() { return impl_->bios; }
MemoryWindow& Machine::memory() { return impl_->memory; }
PortBus& Machine::bus() { return impl_->bus; }
std::uint32_t& Machine::rand_state() { return impl_->rand_state; }

void Machine::AddEventSource(EventSource* source) { impl_->sources.push_back(source); }
void Machine::RemoveEventSource(EventSource* source) {
  auto& v = impl_->sources;
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}
void Machine::AddFrameSink(FrameSink* sink) {
  if (!sink->AtDisplayStart()) {
    impl_->sinks.push_back(sink);
    return;
  }
  // From the next line 0 on (one at this very moment still to come), not from power-on.
  std::uint64_t f = 0;
  while (Vga::DisplayStartUs(f) < NowUs()) ++f;
  impl_->next_display_frame = f;
  impl_->display_sinks.push_back(sink);
}
void Machine::RemoveFrameSink(FrameSink* sink) {
  for (auto* v : {&impl_->sinks, &impl_->display_sinks}) v->erase(std::remove(v->begin(), v->end(), sink), v->end());
}

void Machine::AddWatcher(Watcher* watcher) { impl_->watchers.push_back(watcher); }
void Machine::RemoveWatcher(Watcher* watcher) {
  auto& v = impl_->watchers;
  v.erase(std::remove(v.begin(), v.end(), watcher), v.end());
}

std::uint64_t Machine::WallUs() const { return impl_->clock.WallUs(); }

std::uint64_t Machine::PresentUs() const {
  const std::uint64_t now = NowUs();
  if (impl_->clock.mode() == ClockMode::kFast) return now;
  return std::max(now, impl_->clock.WallUs());
}

void Machine::Pause() { impl_->clock.Pause(); }
void Machine::Resume() { impl_->clock.Resume(); }
bool Machine::paused() const { return impl_->clock.paused(); }

void Machine::RequestExit(int status) {
  impl_->exit_status.store(status);
  impl_->clock.Wake();
}

void Machine::Wake() { impl_->clock.Wake(); }

void Machine::AddCleanup(void (*cleanup)()) { impl_->cleanups.push_back(cleanup); }

void Machine::RunCleanups() {
  // Taken off the list before it runs, so a clean-up that itself exits is not run twice.
  const bool outer = !impl_->in_cleanups;
  impl_->in_cleanups = true;
  try {
    while (!impl_->cleanups.empty()) {
      void (*cleanup)() = impl_->cleanups.back();
      impl_->cleanups.pop_back();
      Bind bind(*this);
      cleanup();
    }
  } catch (...) {
    if (outer) impl_->in_cleanups = false;
    throw;
  }
  if (outer) impl_->in_cleanups = false;
}

void Machine::TakeExitRequest() {
  if (impl_->in_cleanups) return;
  const int status = impl_->exit_status.exchange(kNoExit);
  if (status != kNoExit) pc::exit(status);
}

bool Machine::FrameWanted(std::uint64_t frame, std::uint64_t time_us) {
  for (FrameSink* sink : impl_->sinks)
    if (sink->WantsFrame(frame, time_us)) return true;
  return false;
}

void Machine::PublishFrame(const ScanOut& frame) {
  for (std::size_t i = 0; i < impl_->sinks.size(); ++i) impl_->sinks[i]->OnScanOut(frame);
}

bool Machine::DisplayWanted(std::uint64_t frame, std::uint64_t time_us) {
  for (FrameSink* sink : impl_->display_sinks)
    if (sink->WantsFrame(frame, time_us)) return true;
  return false;
}

std::uint64_t Machine::NextDisplayUs() const {
  return impl_->display_sinks.empty() ? kNever : Vga::DisplayStartUs(impl_->next_display_frame);
}

void Machine::RunDisplayStart() {
  Impl& d = *impl_;
  const std::uint64_t frame = d.next_display_frame++;
  if (!DisplayWanted(frame, NowUs())) return;
  ScanOut& out = d.display_frame;
  out.frame = frame;
  out.time_us = NowUs();
  out.mode = d.bios.video_mode();
  std::memcpy(out.pixels.data(), d.memory.At(0xA0000), kScreenBytes);
  out.dac = d.vga.dac();
  for (std::size_t i = 0; i < d.display_sinks.size(); ++i) d.display_sinks[i]->OnScanOut(out);
}

namespace {

enum class EventKind { kNone, kVga, kPit, kSource, kDisplay };

struct NextEvent {
  EventKind kind = EventKind::kNone;
  std::uint64_t time_us = kNever;
  EventSource* source = nullptr;
};

// The earliest event; on a tie the VGA goes first, then the timer, then the sources in the
// order they were added, so that a run never depends on anything but its inputs; the start
// of the display (display_us, kNever when no sink takes frames there) changes nothing in
// the machine and goes last.
NextEvent FindNextEvent(Machine& m, Vga& vga, Pit& pit, const std::vector<EventSource*>& sources,
                        std::uint64_t display_us, bool ask_sources = true) {
  NextEvent next;
  const std::uint64_t now = m.NowUs();
  if (vga.NextEdgeUs() < next.time_us) next = {EventKind::kVga, vga.NextEdgeUs(), nullptr};
  const std::uint64_t tick = pit.NextTickUs();
  if (tick < next.time_us) next = {EventKind::kPit, tick, nullptr};
  for (EventSource* s : sources) {
    if (!ask_sources) break;
    std::uint64_t t = s->NextEventUs(m);
    if (t == kNever) continue;
    t = std::max(t, now);
    if (t < next.time_us) next = {EventKind::kSource, t, s};
  }
  if (display_us < next.time_us) next = {EventKind::kDisplay, std::max(display_us, now), nullptr};
  return next;
}

void CheckExit(std::atomic<int>& exit_status) {
  const int status = exit_status.exchange(kNoExit);
  if (status != kNoExit) pc::exit(status);
}

void RunEvent(Machine& m, Vga& vga, Pit& pit, const NextEvent& e) {
  switch (e.kind) {
    case EventKind::kVga: vga.RunEdge(); break;
    case EventKind::kPit: pit.Fire(); break;
    case EventKind::kSource: e.source->RunEvents(m, e.time_us); break;
    case EventKind::kDisplay: break;  // the machine's own (Machine::RunDisplayStart)
    case EventKind::kNone: break;
  }
}

void DeliverInterrupts(Cpu& cpu, Pic& pic) {
  while (cpu.interrupt_flag()) {
    const int irq = pic.NextDeliverable();
    if (irq < 0) return;
    pic.Acknowledge(irq);
    cpu.Interrupt(static_cast<std::uint8_t>(8 + irq));
  }
}

}  // namespace

// The longest a paced machine sleeps with nothing to look at it: it bounds how far machine
// time can fall behind the wall (a signal's exit, a capture's end) at ten wake-ups a second.
constexpr std::uint64_t kMaxSleepUs = 100000;
// How many frames ahead a paced machine asks its sinks whether they want one.
constexpr std::uint64_t kFramesAskedAhead = 128;

std::uint64_t Machine::PacedWakeUs(std::uint64_t event_us, bool event_observed) {
  Impl& d = *impl_;
  const std::uint64_t wall = d.clock.WallUs();
  if (event_observed || event_us <= wall + Clock::kRunAheadUs) return event_us;
  // Only watchers look (the sound card) and no live input can come: run it now, ahead of the
  // wall by as much as they allow (its machine time is its own either way).
  if (event_us <= wall + UnwatchedRunAheadUs()) return wall;
  // Nothing outside can see this event run: sleep on to the first moment after it that
  // something looks, and run everything due by then in one go.
  const std::uint64_t now = NowUs();
  std::uint64_t wake = event_us + kMaxSleepUs;
  for (EventSource* s : d.sources) {
    const std::uint64_t t = s->NextEventUs(*this);
    if (t != kNever) wake = std::min(wake, std::max(t, now));
  }
  for (Watcher* w : d.watchers) wake = std::min(wake, w->NextLookUs(*this, event_us));
  std::uint64_t frame = d.vga.edges_run() / 2 + (d.vga.in_retrace() ? 1 : 0);
  for (std::uint64_t i = 0; i < kFramesAskedAhead; ++i, ++frame) {
    const std::uint64_t start = Vga::RetraceStartUs(frame);
    if (start >= wake) break;
    if (start >= event_us && FrameWanted(frame, start)) {
      wake = start;
      break;
    }
  }
  if (!d.display_sinks.empty()) {
    frame = d.next_display_frame;
    for (std::uint64_t i = 0; i < kFramesAskedAhead; ++i, ++frame) {
      const std::uint64_t start = Vga::DisplayStartUs(frame);
      if (start >= wake) break;
      if (start >= event_us && DisplayWanted(frame, start)) {
        wake = start;
        break;
      }
    }
  }
  return std::max(wake, event_us);
}

std::uint64_t Machine::UnwatchedRunAheadUs() const {
  const Impl& d = *impl_;
  if (d.watchers.empty()) return 0;
  for (const EventSource* s : d.sources)
    if (s->Live()) return 0;
  std::uint64_t ahead = kNever;
  for (const Watcher* w : d.watchers) ahead = std::min(ahead, w->RunAheadUs());
  return ahead;
}

bool Machine::Step() {
  Impl& d = *impl_;
  CheckExit(d.exit_status);
  NextEvent e;
  for (;;) {
    e = FindNextEvent(*this, d.vga, d.pit, d.sources, NextDisplayUs());
    if (e.kind == EventKind::kNone) return false;
    std::uint64_t wake_us = e.time_us;
    if (d.clock.mode() == ClockMode::kPaced) {
      const bool observed =
          e.kind == EventKind::kSource ||
          (e.kind == EventKind::kVga && !d.vga.in_retrace() && FrameWanted(d.vga.edges_run() / 2, e.time_us)) ||
          (e.kind == EventKind::kDisplay && DisplayWanted(d.next_display_frame, e.time_us));
      wake_us = PacedWakeUs(e.time_us, observed);
    }
    if (d.clock.SleepUntil(wake_us)) break;
    // Woken early: a live key, a pause or an exit request; ask everyone again.
    CheckExit(d.exit_status);
  }
  d.clock.AdvanceTo(e.time_us);
  if (e.kind == EventKind::kDisplay) RunDisplayStart();
  RunEvent(*this, d.vga, d.pit, e);
  DeliverInterrupts(d.cpu, d.pic);
  return true;
}

void Machine::DeliverPending() { RunDue(true); }

void Machine::RunDue(bool ask_sources) {
  Impl& d = *impl_;
  CheckExit(d.exit_status);
  for (;;) {
    NextEvent e = FindNextEvent(*this, d.vga, d.pit, d.sources, NextDisplayUs(), ask_sources);
    if (e.kind == EventKind::kNone || e.time_us > NowUs()) break;
    if (e.kind == EventKind::kDisplay) RunDisplayStart();
    RunEvent(*this, d.vga, d.pit, e);
    DeliverInterrupts(d.cpu, d.pic);
  }
  DeliverInterrupts(d.cpu, d.pic);
}

bool Machine::CanEverInterrupt() {
  Impl& d = *impl_;
  if (d.clock.mode() == ClockMode::kPaced) return true;
  if (d.pit.running() || d.keyboard.buffered() > 0 || d.pic.requested(0) || d.pic.requested(1)) return true;
  for (EventSource* s : d.sources)
    if (s->NextEventUs(*this) != kNever) return true;
  return false;
}

}  // namespace machine
