// The virtual PC: one object with exactly the devices the game touches, on one clock.
//
// Who calls what:
//  - host/ builds a Machine from the automation settings, binds it to the main thread, adds
//    its event sources (script, live keys) and frame sinks (snapshots, the window), then runs
//    the game, which reaches the machine only through pc.h.
//  - sound/ starts and stops the timer (Pit) and installs its handler on vector 8.
//  - tests build a fresh Machine for every case, usually in fast mode.
//
// Time. Machine time is microseconds since power-on and passes only inside a wait: pc::hlt,
// and a run of polls of the VGA status port 0x3DA that reads the same value over and over.
// A wait runs the timeline's events in time order, each at its own time, and delivers
// interrupts at those moments unless the interrupt flag is clear (then at the next sti).
// Outside waits time stands still. Fast mode jumps to the next event at once. Paced mode
// keeps machine time in step with the wall clock wherever anything outside can tell: it
// sleeps (never spins) until the next moment something looks at the machine (a scan-out a
// frame sink wants, an event source's event, a watcher's look such as the sound card asking
// for its next buffer) and then runs every event due up to then, each at its own machine
// time, in order. Between two such moments the ticks and edges run late on the wall, and no
// one can see it. The same inputs at the same machine times give the same run, paced or fast.
//
// Pause (any thread) freezes machine time, the timer and everything on the timeline at the
// next wait; resumed, the machine carries on exactly where it stopped, and a paced clock
// leaves the paused wall time out, so a recorded run replays the same with or without pauses.
//
// Threads: everything here runs on the thread the machine is bound to, except RequestExit,
// Wake, Pause, Resume and paused.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "machine/clock.h"
#include "machine/scanout.h"

namespace machine {

class Cpu;
class Pic;
class Pit;
class KeyboardController;
class Vga;
class Bios;
class MemoryWindow;
class PortBus;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// The latest power-on time whose clock (pc::time, seconds since 1970 in 64 bits) still counts
// on through a day of play without overflowing.
constexpr std::int64_t kLatestBootTimeS = std::numeric_limits<std::int64_t>::max() - 24 * 60 * 60;

struct Config {
  ClockMode clock = ClockMode::kPaced;
  // Time of day at power-on, seconds since 1970 (pc::time counts on from it).
  std::int64_t boot_time_s = 0;
  // Paced only: the wall clock and the sleeps; null for the host's (see Pacer).
  std::shared_ptr<Pacer> pacer = nullptr;
};

class Machine;

// Something that puts events on the machine's timeline from outside: the script, the
// window's live keys. Asked on the main thread at every step of a wait.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Machine time of the next event, kNever for none. A time at or before now means "now".
  virtual std::uint64_t NextEventUs(const Machine& m) = 0;
  // Runs every event due at now_us (for instance, pushes bytes into the keyboard controller).
  virtual void RunEvents(Machine& m, std::uint64_t now_us) = 0;
  // Whether its events come from outside at moments nobody knows ahead (the window's keys,
  // the page's, a watcher's take-over). While one is attached a paced machine never runs ahead
  // of the wall, so that each such event goes in at the moment it arrives. A source whose
  // events all stand on the timeline ahead of time (a script) is not live.
  virtual bool Live() const { return true; }
};

// Receives the frames the VGA scans out, on the main thread, at the start of each retrace.
// The VGA copies video memory only for a frame some sink wants; then every sink sees it.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Whether this sink takes each frame as the monitor begins to draw it (line 0, the top of
  // the picture, 412 lines before the retrace that ends it) rather than at that retrace: a
  // program that draws its next picture during the retrace, as the game does, has it whole
  // in video memory from there, so a display that shows a frame at once shows it 13 ms
  // sooner. Its frames then carry the frame's number and that line's machine time; the
  // retrace's copy (snapshots) is the same picture unless the program writes video memory
  // while the beam is drawing. Asked once, when the sink is added.
  virtual bool AtDisplayStart() const { return false; }
  // Whether this sink will look at frame n, scanned out at machine time time_us (asked just
  // before that retrace, and, paced, when the machine plans its next wake-up; the answer may
  // change only through an event on the timeline).
  virtual bool WantsFrame(std::uint64_t /*frame*/, std::uint64_t /*time_us*/) { return true; }
  virtual void OnScanOut(const ScanOut& frame) = 0;
};

// Something outside the machine that looks at it at moments of its own choosing, not on the
// timeline: the sound card pulling its next buffer from the mixer. A paced machine wakes for
// each look so that every event due by then has run. Asked on the main thread.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // Machine time (on the paced clock's wall) of its first look after after_us; kNever for none.
  virtual std::uint64_t NextLookUs(const Machine& m, std::uint64_t after_us) = 0;
  // How far ahead of the wall a paced machine may run the events nothing else looks at,
  // for this watcher: the card takes what the machine did a buffer at a time, so a machine
  // one buffer ahead covers the next buffer too, and wakes for it less often. Honoured only
  // while no live event source is attached; 0: not at all.
  virtual std::uint64_t RunAheadUs() const { return 0; }
};

class Machine {
 public:
  explicit Machine(const Config& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Makes this machine the one pc.h reaches from the calling thread, for the binder's life.
  class Bind {
   public:
    explicit Bind(Machine& m);
    ~Bind();
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;

   private:
    Machine* previous_;
  };
  static Machine& Current();

  std::uint64_t NowUs() const;
  ClockMode clock_mode() const;
  std::int64_t boot_time_s() const;

  Cpu& cpu();
  Pic& pic();
  Pit& pit();
  const Pit& pit() const;
  KeyboardController& keyboard();
  Vga& vga();
  Bios& bios();
  MemoryWindow& memory();
  PortBus& bus();

  void AddEventSource(EventSource* source);
  void RemoveEventSource(EventSource* source);
  void AddFrameSink(FrameSink* sink);
  void RemoveFrameSink(FrameSink* sink);
  void AddWatcher(Watcher* watcher);
  void RemoveWatcher(Watcher* watcher);

  // The machine time that an input arriving from outside at this moment belongs to: paced,
  // the wall clock's present as the machine counts it (never before NowUs); fast, NowUs. A
  // live event source returns it from NextEventUs for an input waiting to go in, so that the
  // machine first runs what was due before the input arrived.
  std::uint64_t PresentUs() const;
  // Paced: the wall clock as the machine counts it (paused time left out).
  std::uint64_t WallUs() const;

  // Thread-safe and async-signal-safe: leave with this status at the next safe point (the
  // window's close button: 0; a signal: 128 + its number). The exit runs the clean-ups.
  void RequestExit(int status);
  // Thread-safe: wakes a paced wait so that the event sources are asked again at once.
  void Wake();
  // Leaves now (as pc::exit) when an exit has been requested, except inside the clean-ups.
  // Besides the waits, the BIOS's set-mode service calls it: a DOS program's way out of an
  // error starts there (text mode, then its message), so a signal that cut short the open
  // or read of a data file ends the program as that signal, not as a missing file.
  void TakeExitRequest();
  // Thread-safe. Pause takes effect at the next wait (no machine time passes before it):
  // the timeline stops, nothing is delivered, the wait blocks without spinning. Resume lets
  // it go on from the same machine time. An exit request still ends a paused machine.
  void Pause();
  void Resume();
  bool paused() const;

  // Clean-ups registered through pc::atexit; each runs once, the last registered first.
  void AddCleanup(void (*cleanup)());
  void RunCleanups();

  // The waits. RunUntil runs the timeline until done() holds after an event (checked first,
  // before any time passes). The status-port poll and hlt are built on it.
  template <typename Done>
  void RunUntil(Done done);
  // Runs the events due at the present time and delivers what interrupts may be delivered.
  void DeliverPending();
  // Whether anything could still raise an interrupt: always when paced (a live key may come
  // at any moment); when fast, a running timer, a key waiting, a request pending or an event
  // source with an event still to come.
  bool CanEverInterrupt();

  // The C runtime's generator state (pc::srand, pc::rand): one per machine, seed 1 at start.
  std::uint32_t& rand_state();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool Step();  // one event of the timeline; false when nothing can ever happen again
  bool FrameWanted(std::uint64_t frame, std::uint64_t time_us);  // the VGA, before a scan-out
  void PublishFrame(const ScanOut& frame);  // the VGA, at each retrace start someone wants
  // The sinks that take frames at the start of the display (AtDisplayStart).
  bool DisplayWanted(std::uint64_t frame, std::uint64_t time_us);
  void RunDisplayStart();
  std::uint64_t NextDisplayUs() const;  // kNever without such a sink
  std::uint64_t PacedWakeUs(std::uint64_t event_us, bool event_observed);
  // How far a paced machine may run ahead of the wall, its watchers' allowance (Watcher).
  std::uint64_t UnwatchedRunAheadUs() const;
  // The events due now and the interrupts they raise. Event sources are asked only inside
  // waits, never at sti: a live key then reaches the program at the same point as its
  // recording does on replay (both at the first wait that reaches its machine time).
  void RunDue(bool ask_sources);
  friend class Vga;
  friend class Cpu;
};

template <typename Done>
void Machine::RunUntil(Done done) {
  DeliverPending();
  while (!done()) {
    if (!Step()) break;
  }
}

}  // namespace machine
