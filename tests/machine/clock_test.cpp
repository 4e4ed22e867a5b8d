// The timeline: retrace edges at their formula's times, the status-port poll, the timer's
// exact rate and the waits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "machine/clock.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"
#include "machine/vga.h"

namespace {

using machine::Machine;

machine::Config Fast() { return {machine::ClockMode::kFast, 0}; }

void WaitRetrace() {
  while (!(pc::inp(0x3DA) & 8)) {
  }
}
void WaitNoRetrace() {
  while (pc::inp(0x3DA) & 8) {
  }
}

TEST(Timeline, RetraceEdgesFallAtTheDotClockTimes) {
  // floor((449n + 412) * 800 / 25.175) and two lines later, worked out by hand.
  struct Case {
    std::uint64_t n, start_us, end_us;
  };
  for (const Case& c : {Case{0, 13092, 13155}, Case{1, 27360, 27424}, Case{70, 1011860, 1011924},
                        Case{700086, 9988926347ull, 9988926411ull}}) {
    EXPECT_EQ(machine::Vga::RetraceStartUs(c.n), c.start_us) << c.n;
    EXPECT_EQ(machine::Vga::RetraceEndUs(c.n), c.end_us) << c.n;
  }
  // And the machine's status bit follows them.
  Machine m(Fast());
  Machine::Bind bind(m);
  for (std::uint64_t n = 0; n < 3; ++n) {
    WaitRetrace();
    EXPECT_EQ(m.NowUs(), machine::Vga::RetraceStartUs(n));
    WaitNoRetrace();
    EXPECT_EQ(m.NowUs(), machine::Vga::RetraceEndUs(n));
  }
}

TEST(Timeline, StatusPollWaitsOnlyWhenItKeepsReadingTheSame) {
  Machine m(Fast());
  Machine::Bind bind(m);
  EXPECT_EQ(pc::inp(0x3DA) & 8, 0);  // power-on: line 0, no retrace
  EXPECT_EQ(m.NowUs(), 0u);          // a read costs no time
  // A busy wait reaches the edge at its exact time, after a few dozen reads at most.
  int reads = 1;
  while (!(pc::inp(0x3DA) & 8)) ++reads;
  const std::uint64_t start = m.NowUs();
  EXPECT_EQ(start, machine::Vga::RetraceStartUs(0));
  EXPECT_LE(reads, machine::Vga::kFreeRepeats + 2);

  // Waits for the retrace called while one is in progress return at once, however many
  // follow one another with nothing in between (as two calls of the game's wait do).
  for (int i = 0; i < 10; ++i) WaitRetrace();
  EXPECT_EQ(m.NowUs(), start);
  // The palette loader's pattern: a burst of DAC writes between two waits in one retrace.
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 384; ++i) pc::outp(0x3C9, 1);
  WaitRetrace();
  EXPECT_EQ(m.NowUs(), start);

  // Wait for retrace, then for its end: returns at the end of that same retrace.
  WaitNoRetrace();
  EXPECT_EQ(m.NowUs(), machine::Vga::RetraceEndUs(0));
  // Waits for the display part, likewise, pass at once while it lasts.
  for (int i = 0; i < 10; ++i) WaitNoRetrace();
  EXPECT_EQ(m.NowUs(), machine::Vga::RetraceEndUs(0));
  // From outside a retrace the pair ends with the next one.
  WaitRetrace();
  WaitNoRetrace();
  EXPECT_EQ(m.NowUs(), machine::Vga::RetraceEndUs(1));
}

TEST(Timeline, ScanOutPublishesMemoryAndDacAtEachRetraceStart) {
  struct Sink : machine::FrameSink {
    std::vector<std::uint64_t> frames, times;
    std::vector<std::uint8_t> first_pixel, first_red;
    void OnScanOut(const machine::ScanOut& f) override {
      frames.push_back(f.frame);
      times.push_back(f.time_us);
      first_pixel.push_back(f.pixels[0]);
      first_red.push_back(f.dac[0]);
    }
  } sink;
  Machine m(Fast());
  Machine::Bind bind(m);
  m.AddFrameSink(&sink);
  pc::bios_set_video_mode(0x13);
  for (std::uint8_t i = 0; i < 3; ++i) {
    pc::phys(0xA0000)[0] = i;
    pc::outp(0x3C8, 0);
    pc::outp(0x3C9, static_cast<std::uint8_t>(10 + i));
    pc::outp(0x3C9, 0);
    pc::outp(0x3C9, 0);
    WaitRetrace();
    WaitNoRetrace();
  }
  EXPECT_EQ(sink.frames, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(sink.times[2], machine::Vga::RetraceStartUs(2));
  EXPECT_EQ(sink.first_pixel, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(sink.first_red, (std::vector<std::uint8_t>{10, 11, 12}));
  EXPECT_EQ(m.vga().last_scanout().mode, 0x13);
}

// Video memory is copied only for a frame some sink wants; every sink then sees it.
TEST(Timeline, ScanOutCopiesOnlyTheFramesASinkWants) {
  struct Picky : machine::FrameSink {
    std::vector<std::uint64_t> seen;
    bool WantsFrame(std::uint64_t frame, std::uint64_t) override { return frame % 3 == 1; }
    void OnScanOut(const machine::ScanOut& f) override { seen.push_back(f.frame); }
  } picky;
  struct Quiet : machine::FrameSink {
    std::vector<std::uint64_t> seen;
    bool WantsFrame(std::uint64_t, std::uint64_t) override { return false; }
    void OnScanOut(const machine::ScanOut& f) override { seen.push_back(f.frame); }
  } quiet;
  Machine m(Fast());
  Machine::Bind bind(m);
  m.AddFrameSink(&quiet);
  m.AddFrameSink(&picky);
  pc::bios_set_video_mode(0x13);
  for (std::uint8_t i = 0; i < 6; ++i) {
    pc::phys(0xA0000)[0] = i;
    WaitRetrace();
    WaitNoRetrace();
  }
  EXPECT_EQ(picky.seen, (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(quiet.seen, picky.seen);
  // The last copy is frame 4's, made while video memory held 4; nothing since.
  EXPECT_EQ(m.vga().last_scanout().frame, 4u);
  EXPECT_EQ(m.vga().last_scanout().pixels[0], 4);
}

// A sink that takes frames as the beam begins to draw them gets each at line 0 with what
// video memory holds then: the picture the game flipped in during the retrace before, the
// same one the retrace that ends it copies, 412 lines sooner. Added late, it starts at the
// next line 0.
TEST(Timeline, DisplayStartSinkTakesEachPictureAsTheBeamBeginsIt) {
  struct Sink : machine::FrameSink {
    bool at_display;
    explicit Sink(bool d) : at_display(d) {}
    std::vector<std::uint64_t> frames, times;
    std::vector<std::uint8_t> first_pixel, first_red;
    bool AtDisplayStart() const override { return at_display; }
    void OnScanOut(const machine::ScanOut& f) override {
      frames.push_back(f.frame);
      times.push_back(f.time_us);
      first_pixel.push_back(f.pixels[0]);
      first_red.push_back(f.dac[0]);
    }
  } early(true), retrace(false), late(true);
  Machine m(Fast());
  Machine::Bind bind(m);
  m.AddFrameSink(&early);
  m.AddFrameSink(&retrace);
  pc::bios_set_video_mode(0x13);
  for (std::uint8_t i = 0; i < 4; ++i) {
    WaitRetrace();
    WaitNoRetrace();
    // The game's flip and palette, right after the retrace.
    pc::phys(0xA0000)[0] = static_cast<std::uint8_t>(i + 1);
    pc::outp(0x3C8, 0);
    pc::outp(0x3C9, static_cast<std::uint8_t>(20 + i));
    pc::outp(0x3C9, 0);
    pc::outp(0x3C9, 0);
    if (i == 1) m.AddFrameSink(&late);
  }
  WaitRetrace();
  EXPECT_EQ(early.frames, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(retrace.frames, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  for (std::size_t n = 1; n < early.frames.size(); ++n) {
    EXPECT_EQ(early.times[n], machine::Vga::DisplayStartUs(n)) << n;
    EXPECT_EQ(early.first_pixel[n], retrace.first_pixel[n]) << n;
    EXPECT_EQ(early.first_red[n], retrace.first_red[n]) << n;
  }
  EXPECT_EQ(early.first_pixel[4], 4);
  EXPECT_EQ(late.frames, (std::vector<std::uint64_t>{2, 3, 4}));
  // Line 0 of frame n: 449n lines of 800 dots at 25.175 MHz.
  EXPECT_EQ(machine::Vga::DisplayStartUs(1), 14268u);
  EXPECT_EQ(machine::Vga::DisplayStartUs(70), 998768u);
}

int g_ticks = 0;
void CountTick() {
  ++g_ticks;
  pc::outp(0x20, 0x20);
}

TEST(Timeline, TimerGivesExactly500TicksInEachMachineSecond) {
  Machine m(Fast());
  Machine::Bind bind(m);
  g_ticks = 0;
  pc::dos_setvect(8, CountTick);
  m.pit().Start(500000);
  std::vector<int> per_second;
  int last = 0;
  for (int s = 1; s <= 10; ++s) {
    while (m.NowUs() < static_cast<std::uint64_t>(s) * 1000000) pc::hlt();
    per_second.push_back(g_ticks - last);
    last = g_ticks;
  }
  EXPECT_EQ(per_second, std::vector<int>(10, 500));
  EXPECT_EQ(m.pit().ticks(), 5000u);
  // An awkward rate keeps exact times: tick n at floor(n * 1e9 / rate).
  m.pit().Start(70086);
  const std::uint64_t start = m.NowUs();
  EXPECT_EQ(m.pit().TickTimeUs(1), start + 14268);
  EXPECT_EQ(m.pit().TickTimeUs(70086), start + 1000000000);
  // A tick too far off for any machine time (a script may name one) never comes round.
  EXPECT_EQ(m.pit().TickTimeUs(~0ull), machine::kNever);
  EXPECT_LT(m.pit().TickTimeUs(1ull << 40), machine::kNever);
}

TEST(Timeline, TimeAndRandomNumbersComeFromTheMachine) {
  Machine m({machine::ClockMode::kFast, 1000});
  Machine::Bind bind(m);
  EXPECT_EQ(pc::time(), 1000);
  m.pit().Start(500000);
  while (m.NowUs() < 2500000) pc::hlt();
  EXPECT_EQ(pc::time(), 1002);
  // The classic generator, seed 1 by default: 16838, 5758, 10113.
  EXPECT_EQ(pc::rand(), 16838);
  EXPECT_EQ(pc::rand(), 5758);
  EXPECT_EQ(pc::rand(), 10113);
  pc::srand(1);
  EXPECT_EQ(pc::rand(), 16838);
}

// Pause from another thread, as the window's pause key does: the paced machine stops at
// its next wait (no frame, no tick while paused) and resumes where it was, with the same
// frames at the same machine times as a run with no pause, a pause's length later on the wall.
using SteadyTime = std::chrono::steady_clock::time_point;
std::vector<SteadyTime> g_tick_walls;
void StampTick() {
  g_tick_walls.push_back(std::chrono::steady_clock::now());
  pc::outp(0x20, 0x20);
}
Machine* g_paused_machine = nullptr;
int g_ran_while_paused = 0;
void CountPausedTick() {
  if (g_paused_machine->paused()) ++g_ran_while_paused;
  StampTick();
}

TEST(Pause, FreezesAPacedMachineAndResumesWhereItWas) {
  struct Sink : machine::FrameSink {
    Machine* m = nullptr;
    std::vector<std::uint64_t> frames, times;
    std::vector<SteadyTime> walls;
    std::atomic<std::uint64_t> shown{0};
    void OnScanOut(const machine::ScanOut& f) override {
      if (m->paused()) ++g_ran_while_paused;
      frames.push_back(f.frame);
      times.push_back(f.time_us);
      walls.push_back(std::chrono::steady_clock::now());
      shown = frames.size();
    }
  } sink;
  // Before the machine's clock starts: machine time t is never shown before start + t.
  const SteadyTime start = std::chrono::steady_clock::now();
  Machine m({machine::ClockMode::kPaced, 0});
  Machine::Bind bind(m);
  sink.m = &m;
  g_paused_machine = &m;
  g_ran_while_paused = 0;
  m.AddFrameSink(&sink);
  g_tick_walls.clear();
  g_tick_walls.reserve(100000);
  pc::dos_setvect(8, CountPausedTick);
  m.pit().Start(500000);
  std::atomic<bool> paused_seen{false}, resumed{false};
  SteadyTime pause_at, resume_at;
  std::thread pauser([&] {
    // Some frames in (however slowly a busy host gets there), so the pause falls mid-run.
    while (sink.shown < 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m.Pause();
    // Taken once Pause has returned and before Resume is called: the machine was paused
    // for at least resume_at - pause_at.
    pause_at = std::chrono::steady_clock::now();
    paused_seen = m.paused();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    resume_at = std::chrono::steady_clock::now();
    m.Resume();
    resumed = true;
  });
  while (m.NowUs() < 400000 || !resumed) {
    WaitRetrace();
    WaitNoRetrace();
  }
  const std::uint64_t end_us = m.NowUs();
  const SteadyTime end = std::chrono::steady_clock::now();
  pauser.join();
  EXPECT_TRUE(paused_seen);
  EXPECT_FALSE(m.paused());
  ASSERT_GE(sink.frames.size(), 28u);
  for (std::size_t i = 0; i < sink.frames.size(); ++i) {
    EXPECT_EQ(sink.frames[i], i);
    EXPECT_EQ(sink.times[i], machine::Vga::RetraceStartUs(i));
  }
  EXPECT_EQ(m.pit().ticks(), g_tick_walls.size());
  // Nothing ran while paused: a tick or a frame in progress when Pause came may finish,
  // then nothing more until the resume.
  EXPECT_LE(g_ran_while_paused, 1);
  // Never sooner than machine time and pause together (a busy host may make it later).
  const double pause_us = std::chrono::duration<double, std::micro>(resume_at - pause_at).count();
  const double wall_us = std::chrono::duration<double, std::micro>(end - start).count();
  EXPECT_GE(wall_us, static_cast<double>(end_us) + pause_us - 1000);
  // After the resume no frame is shown before its machine time plus the pause: the paused
  // time is left out of the pacing, not made up for by running ahead.
  int after_resume = 0;
  for (std::size_t i = 0; i < sink.frames.size(); ++i) {
    if (sink.walls[i] < resume_at) continue;
    ++after_resume;
    const double late_us = std::chrono::duration<double, std::micro>(sink.walls[i] - start).count() -
                           pause_us - static_cast<double>(sink.times[i]);
    EXPECT_GT(late_us, -1000) << i;
  }
  EXPECT_GT(after_resume, 0);
}

// A paced machine sleeps through what no one looks at: with the timer at 500 Hz and the
// retrace running, it wakes for each frame a sink wants, and hardly at all when none does;
// either way every tick and edge runs, at its own machine time. On a wall of the test's own
// (each sleep recorded and over at once) the wake-ups are exact, however busy the host; on
// the host's wall the thread really sleeps no more often than that.
long ThreadSleeps() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_nvcsw;
}

struct RecordedWall : machine::Pacer {
  std::uint64_t now = 0;
  std::vector<std::uint64_t> sleeps;  // each sleep's end, on this wall
  std::uint64_t NowUs() const override { return now; }
  bool WaitUntil(std::uint64_t until_us) override {
    sleeps.push_back(until_us);
    if (until_us == kForever) return false;
    now = std::max(now, until_us);
    return true;
  }
  void Wake() override {}
};

TEST(Paced, WakesOnlyForWhatIsLookedAt) {
  struct Counter : machine::FrameSink {
    bool at_display = false;
    std::uint64_t frames = 0;
    bool AtDisplayStart() const override { return at_display; }
    void OnScanOut(const machine::ScanOut&) override { ++frames; }
  };
  enum Look { kNothing, kRetrace, kDisplay };
  for (const bool own_wall : {true, false}) {
    for (const Look look : {kNothing, kRetrace, kDisplay}) {
      const bool looked_at = look != kNothing;
      SCOPED_TRACE(testing::Message() << (own_wall ? "recorded wall" : "host's wall")
                                      << (look == kNothing ? ", nothing looks"
                                          : look == kRetrace ? ", a sink looks at the retrace"
                                                             : ", a sink looks at the display start"));
      auto wall = std::make_shared<RecordedWall>();
      Machine m({machine::ClockMode::kPaced, 0, own_wall ? wall : nullptr});
      Machine::Bind bind(m);
      Counter sink;
      sink.at_display = look == kDisplay;
      if (looked_at) m.AddFrameSink(&sink);
      g_tick_walls.clear();
      pc::dos_setvect(8, StampTick);
      m.pit().Start(500000);
      const long sleeps_before = ThreadSleeps();
      while (m.NowUs() < 500000) pc::hlt();
      const long sleeps = ThreadSleeps() - sleeps_before;
      EXPECT_EQ(g_tick_walls.size(), 250u);
      EXPECT_EQ(m.vga().edges_run(), 70u);  // 35 retraces by 500 ms
      // 35 retraces by 500 ms; frames 0 to 35 begin by then, frame 0 at power-on, unwaited.
      if (looked_at) {
        EXPECT_EQ(sink.frames, look == kDisplay ? 36u : 35u);
      }
      if (own_wall) {
        if (looked_at) {
          // A frame a sink wants is shown at its time: one sleep to each retrace's start (or
          // each line 0), the last to the one after 500 ms, and none between.
          std::vector<std::uint64_t> starts;
          for (std::uint64_t n = look == kDisplay ? 1 : 0; n <= 35 + (look == kDisplay); ++n)
            starts.push_back(look == kDisplay ? machine::Vga::DisplayStartUs(n) : machine::Vga::RetraceStartUs(n));
          EXPECT_EQ(wall->sleeps, starts);
        } else {
          // Nothing looks: a few wake-ups in half a second (machine time falls no more than
          // 0.1 s behind the wall), not 250 ticks' worth.
          EXPECT_GE(wall->sleeps.size(), 4u);
          EXPECT_LE(wall->sleeps.size(), 6u);
          std::uint64_t shortest = machine::kNever;
          for (std::size_t i = 1; i < wall->sleeps.size(); ++i)
            shortest = std::min(shortest, wall->sleeps[i] - wall->sleeps[i - 1]);
          EXPECT_GE(shortest, 90000u);
        }
      } else {
        // A host too busy to wake the thread in time makes it sleep less often, never more.
        EXPECT_LE(sleeps, looked_at ? 45 : 10);
      }
    }
  }
}

// A pause of 0.3 s in the middle of a watched run costs no wake-up: the machine sleeps to each
// retrace as it would have, every one after the pause that much later on the wall.
TEST(Paced, APauseAndResumeAddNoWakeUps) {
  struct Counter : machine::FrameSink {
    void OnScanOut(const machine::ScanOut&) override {}
  } sink;
  auto wall = std::make_shared<RecordedWall>();
  Machine m({machine::ClockMode::kPaced, 0, wall});
  Machine::Bind bind(m);
  m.AddFrameSink(&sink);
  g_tick_walls.clear();
  pc::dos_setvect(8, StampTick);
  m.pit().Start(500000);
  while (m.NowUs() < 250000) pc::hlt();
  const std::uint64_t paused_at_us = wall->now;  // the machine may run a little behind it
  m.Pause();
  wall->now += 300000;
  m.Resume();
  while (m.NowUs() < 500000) pc::hlt();
  std::vector<std::uint64_t> expected;
  for (std::uint64_t n = 0; n <= 35; ++n) {
    const std::uint64_t t = machine::Vga::RetraceStartUs(n);
    expected.push_back(t > paused_at_us ? t + 300000 : t);
  }
  EXPECT_EQ(wall->sleeps, expected);
}

// Two pauses: each time the machine's wall carries on from where it stopped.
TEST(Paced, AfterTwoPausesTheWallCarriesOnFromWhereEachStopped) {
  auto wall = std::make_shared<RecordedWall>();
  machine::Clock clock(machine::ClockMode::kPaced, wall);
  wall->now = 100000;
  clock.Pause();
  wall->now = 400000;
  EXPECT_EQ(clock.WallUs(), 100000u);
  clock.Resume();
  EXPECT_EQ(clock.WallUs(), 100000u);
  wall->now = 500000;
  clock.Pause();
  wall->now = 900000;
  EXPECT_EQ(clock.WallUs(), 200000u);
  clock.Resume();
  EXPECT_EQ(clock.WallUs(), 200000u);
  wall->now = 950000;
  EXPECT_EQ(clock.WallUs(), 250000u);
  EXPECT_EQ(clock.paused_total_us(), 700000u);
}

// A live input (a key from the window's thread) belongs to the moment it arrives: the paced
// machine, however far behind the wall it was sleeping, first runs what was due before it.
TEST(Paced, ALiveInputIsTakenInAtTheMachineTimeItArrived) {
  struct Live : machine::EventSource {
    std::atomic<bool> pending{false};
    std::uint64_t taken_us = 0, ticks_then = 0;
    std::uint64_t NextEventUs(const machine::Machine& m) override {
      return pending.load() ? m.PresentUs() : machine::kNever;
    }
    void RunEvents(machine::Machine& m, std::uint64_t now_us) override {
      if (!pending.exchange(false)) return;
      taken_us = now_us;
      ticks_then = m.pit().ticks();
    }
  } live;
  Machine m({machine::ClockMode::kPaced, 0});
  Machine::Bind bind(m);
  m.AddEventSource(&live);
  g_tick_walls.clear();
  pc::dos_setvect(8, StampTick);
  m.pit().Start(500000);
  std::atomic<std::uint64_t> arrived_us{0};
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    arrived_us = m.WallUs();
    live.pending = true;
    m.Wake();
  });
  // However late a busy host runs the sender, until it has been taken in (a minute at most).
  while (live.taken_us == 0 && m.NowUs() < 60000000) pc::hlt();
  sender.join();
  ASSERT_GT(live.taken_us, 0u);
  EXPECT_GE(live.taken_us, arrived_us.load());
  // Every tick due by then ran before it, and none after.
  EXPECT_LE(m.pit().TickTimeUs(live.ticks_then), live.taken_us);
  EXPECT_GT(m.pit().TickTimeUs(live.ticks_then + 1), live.taken_us);
}


// A watcher that takes the machine's work a buffer at a time (the sound card) lets it run a
// buffer ahead of the wall when nothing else looks and no live input can come, so that it
// wakes about half as often for the same looks; a frame a sink wants is still shown at its
// time, and with a live source attached the machine keeps to the wall.
Machine* g_stamped_machine = nullptr;
std::vector<std::pair<std::uint64_t, std::uint64_t>> g_tick_at;  // machine time, wall
void StampTickTimes() {
  g_tick_at.emplace_back(g_stamped_machine->NowUs(), g_stamped_machine->WallUs());
  pc::outp(0x20, 0x20);
}

TEST(Paced, RunsAheadOfTheWallForAWatcherOnlyWhileNothingElseLooks) {
  struct Card : machine::Watcher {
    // A look a whole buffer after the machine's work, as a card's next buffer.
    std::uint64_t look_after_us = 10000;
    std::uint64_t NextLookUs(const Machine&, std::uint64_t after_us) override { return after_us + look_after_us; }
    std::uint64_t RunAheadUs() const override { return 10000; }
  } card;
  struct Keys : machine::EventSource {
    bool live = true;
    std::uint64_t NextEventUs(const Machine&) override { return machine::kNever; }
    void RunEvents(Machine&, std::uint64_t) override {}
    bool Live() const override { return live; }
  };
  struct Shown : machine::FrameSink {
    Machine* m = nullptr;
    std::uint64_t early_us = 0;  // the most any frame was scanned out before the wall's time
    void OnScanOut(const machine::ScanOut& f) override {
      if (f.time_us > m->WallUs()) early_us = std::max(early_us, f.time_us - m->WallUs());
    }
  };
  enum Case { kOnlyTheCard, kScriptedKeys, kLiveKeys, kFramesShown };
  for (const Case c : {kOnlyTheCard, kScriptedKeys, kLiveKeys, kFramesShown}) {
    SCOPED_TRACE(c);
    auto wall = std::make_shared<RecordedWall>();
    Machine m({machine::ClockMode::kPaced, 0, wall});
    Machine::Bind bind(m);
    Keys keys;
    keys.live = c == kLiveKeys;
    Shown shown;
    shown.m = &m;
    // Shown frames: looks soon enough to wake the machine within a buffer of the next frame.
    card.look_after_us = c == kFramesShown ? 2000 : 10000;
    m.AddWatcher(&card);
    if (c == kScriptedKeys || c == kLiveKeys) m.AddEventSource(&keys);
    if (c == kFramesShown) m.AddFrameSink(&shown);
    g_stamped_machine = &m;
    g_tick_at.clear();
    pc::dos_setvect(8, StampTickTimes);
    m.pit().Start(500000);
    while (m.NowUs() < 500000) pc::hlt();
    std::uint64_t ahead_us = 0;
    for (const auto& [machine_us, wall_us] : g_tick_at)
      if (machine_us > wall_us) ahead_us = std::max(ahead_us, machine_us - wall_us);
    EXPECT_EQ(g_tick_at.size(), 250u) << wall->sleeps.size() << " sleeps, " << ahead_us << " us ahead";
    if (c == kLiveKeys) {
      EXPECT_LE(ahead_us, machine::Clock::kRunAheadUs);
      EXPECT_GE(wall->sleeps.size(), 40u);  // a look 10 ms after each tick it ran
    } else {
      EXPECT_LE(ahead_us, 10000u);
      EXPECT_GE(ahead_us, 8000u);
      if (c != kFramesShown) {
        EXPECT_LE(wall->sleeps.size(), 27u);  // every 20 ms
      }
    }
    EXPECT_EQ(shown.early_us, 0u);
    m.RemoveWatcher(&card);
    m.pit().Stop();
  }
}

}  // namespace
