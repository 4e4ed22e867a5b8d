// Interrupt delivery: only at safe points, never while the flag is clear, one IRQ 1 at a
// time until its end of interrupt; hlt; the ways out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/cpu.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "machine/pit.h"

namespace {

using machine::Machine;

struct Interrupts : ::testing::Test {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
};

std::vector<std::string> g_log;
bool g_flag_seen_clear = true;

void LogTimer() {
  g_flag_seen_clear = g_flag_seen_clear && !Machine::Current().cpu().interrupt_flag();
  g_log.push_back("tick@" + std::to_string(Machine::Current().NowUs()));
  pc::outp(0x20, 0x20);
}

void LogKeyNoEoi() {
  g_log.push_back("key " + std::to_string(pc::inp(0x60)));
  const std::uint8_t c = pc::inp(0x61);
  pc::outp(0x61, c | 0x80);
  pc::outp(0x61, c & 0x7F);
}

TEST_F(Interrupts, InterruptsWaitWhileTheFlagIsClear) {
  g_log.clear();
  g_flag_seen_clear = true;
  pc::dos_setvect(8, LogTimer);
  m.pit().Start(500000);
  pc::cli();
  // Time passes in status polls while the flag is clear: the ticks are held, not lost.
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t first = pc::inp(0x3DA);
    while (pc::inp(0x3DA) == first) {
    }
  }
  EXPECT_GT(m.NowUs(), 2000u);
  EXPECT_TRUE(g_log.empty());
  pc::sti();
  EXPECT_EQ(g_log.size(), 1u);  // one request line: the ticks coalesce while masked
  EXPECT_TRUE(g_flag_seen_clear);
  pc::hlt();
  EXPECT_EQ(g_log.back(), "tick@" + std::to_string(m.pit().TickTimeUs(m.pit().ticks())));
}

TEST_F(Interrupts, KeyboardIrqIsHeldUntilEndOfInterrupt) {
  g_log.clear();
  pc::dos_setvect(9, LogKeyNoEoi);
  m.keyboard().Push(0x1E);
  m.keyboard().Push(0x9E);
  pc::sti();
  // The handler acknowledged the key, so 0x9E is in the port, but without the EOI the PIC
  // keeps IRQ 1 in service.
  EXPECT_EQ(g_log, (std::vector<std::string>{"key 30"}));
  EXPECT_TRUE(m.pic().in_service(1));
  EXPECT_TRUE(m.pic().requested(1));
  pc::outp(0x20, 0x20);
  pc::sti();
  EXPECT_EQ(g_log, (std::vector<std::string>{"key 30", "key 158"}));
}

TEST_F(Interrupts, TimerOutranksAKeyboardHandlerInService) {
  m.pic().Raise(1);
  m.pic().Acknowledge(1);
  m.pic().Raise(0);
  EXPECT_EQ(m.pic().NextDeliverable(), 0);  // IRQ 0 may nest inside IRQ 1
  m.pic().Acknowledge(0);
  m.pic().Raise(1);
  EXPECT_EQ(m.pic().NextDeliverable(), -1);
  pc::outp(0x20, 0x20);  // the EOI ends the highest in service: IRQ 0
  EXPECT_FALSE(m.pic().in_service(0));
  EXPECT_TRUE(m.pic().in_service(1));
}

TEST_F(Interrupts, HltReturnsAfterTheNextHandler) {
  m.pit().Start(500000);
  pc::hlt();
  EXPECT_EQ(m.NowUs(), 2000u);
  EXPECT_EQ(m.cpu().handlers_run(), 1u);
}

void HltWithFlagClear() {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  pc::cli();
  pc::hlt();
}

void HltWithNothingToWaitFor() {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  pc::hlt();
}

TEST(Hlt, AbortsWhenNothingCouldEverEndIt) {
  EXPECT_DEATH(HltWithFlagClear(), "interrupts disabled");
  EXPECT_DEATH(HltWithNothingToWaitFor(), "nothing left");
}

std::string g_cleanups;
void CleanupA() { g_cleanups += "A"; }
void CleanupB() { g_cleanups += "B"; }

TEST_F(Interrupts, ExitRunsEachCleanupOnceLastFirstThenThrows) {
  g_cleanups.clear();
  pc::atexit(CleanupA);
  pc::atexit(CleanupB);
  try {
    pc::exit(666);
    FAIL();
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.status, 666);
  }
  m.RunCleanups();
  EXPECT_EQ(g_cleanups, "BA");
}

TEST_F(Interrupts, RequestedExitLeavesAtTheNextStepOfAWait) {
  g_cleanups.clear();
  pc::atexit(CleanupA);
  m.RequestExit(130);
  try {
    for (int i = 0; i < 1000; ++i) pc::inp(0x3DA);  // a wait
    FAIL();
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.status, 130);
  }
  EXPECT_EQ(g_cleanups, "A");
}

struct ScriptedKeys : machine::EventSource {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys;
  std::size_t next = 0;
  std::uint64_t NextEventUs(const Machine&) override { return next < keys.size() ? keys[next].first : machine::kNever; }
  void RunEvents(Machine& m, std::uint64_t now) override {
    while (next < keys.size() && keys[next].first <= now) m.keyboard().Push(keys[next++].second);
  }
};

std::vector<std::uint64_t> g_key_times;
void StampKey() {
  g_key_times.push_back(Machine::Current().NowUs());
  pc::inp(0x60);
  pc::outp(0x61, 0x80);
  pc::outp(0x61, 0x00);
  pc::outp(0x20, 0x20);
}

TEST_F(Interrupts, SourceEventsRunAtTheirOwnTimeInsideWaits) {
  g_key_times.clear();
  ScriptedKeys src;
  src.keys = {{500, 0x39}, {13092, 0xB9}, {20000, 0x01}};
  m.AddEventSource(&src);
  pc::dos_setvect(9, StampKey);
  m.pit().Start(500000);
  while (m.NowUs() < 30000) pc::hlt();
  EXPECT_EQ(g_key_times, (std::vector<std::uint64_t>{500, 13092, 20000}));
  m.RemoveEventSource(&src);
}

TEST_F(Interrupts, SourcesAreAskedInWaitsButNotAtSti) {
  // A live key is taken in at the first wait that reaches its time, and so is its recording
  // on replay; sti is no wait, so taking it there would let the two runs part.
  g_key_times.clear();
  ScriptedKeys src;
  src.keys = {{0, 0x39}};
  m.AddEventSource(&src);
  pc::dos_setvect(9, StampKey);
  pc::cli();
  pc::sti();
  EXPECT_TRUE(g_key_times.empty());
  m.pit().Start(500000);
  pc::hlt();
  EXPECT_EQ(g_key_times, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(m.NowUs(), 0u);  // the hlt ended on the key's handler, before any tick
  m.RemoveEventSource(&src);
}

}  // namespace
