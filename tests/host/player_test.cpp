// The script player inside a machine: when its events fall due and which frame a snapshot
// gets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/runs/script.h"
#include "host/runs/script_player.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "png_reader.h"

namespace {

namespace fs = std::filesystem;
using machine::Machine;

std::uint32_t g_ticks;
std::vector<std::pair<std::uint32_t, std::uint8_t>> g_keys;  // (tick count on arrival, byte)

void Timer() {
  ++g_ticks;
  pc::outp(0x20, 0x20);
}
void Keyboard() {
  g_keys.push_back({g_ticks, pc::inp(0x60)});
  pc::outp(0x61, 0x80);
  pc::outp(0x61, 0x00);
  pc::outp(0x20, 0x20);
}

struct Player : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_player_" + std::to_string(getpid()));
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  std::unique_ptr<host::ScriptPlayer> player;

  void Load(const std::string& text) {
    std::string error;
    auto s = host::ParseScript(text, "t", &error);
    ASSERT_TRUE(s) << error;
    player = std::make_unique<host::ScriptPlayer>(std::move(*s), dir.string());
    player->Attach(m);
  }
  void SetUp() override {
    fs::create_directories(dir);
    g_ticks = 0;
    g_keys.clear();
    pc::dos_setvect(8, Timer);
    pc::dos_setvect(9, Keyboard);
  }
  void TearDown() override {
    if (player) player->Detach();
    fs::remove_all(dir);
  }
};

// One wait on the beam: the status read until it changes.
void WaitEdge() {
  const std::uint8_t first = pc::inp(0x3DA);
  while (pc::inp(0x3DA) == first) {
  }
}

TEST_F(Player, TickTimedKeysArriveOnceTheTimerHasFiredThatTick) {
  Load("0 key 01\n1 key 02\n3 key 03\n@7000 key 04\n");
  WaitEdge();  // the first wait takes in tick 0, due before the timer starts
  EXPECT_EQ(g_keys, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0, 1}}));
  for (int i = 0; i < 5; ++i) WaitEdge();  // waits pass, yet tick 1 never comes: no timer
  EXPECT_EQ(g_keys.size(), 1u);
  m.pit().Start(500000);
  // Tick 3 falls well after @7000, so the "@7000" line behind it is out of time order: it is
  // refused when reached (status 2), not delivered late.
  int status = -1;
  try {
    while (g_ticks < 4) pc::hlt();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 2);
  EXPECT_EQ(g_keys, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0, 1}, {1, 2}, {3, 3}}));
}

TEST_F(Player, SnapshotTakesTheFirstRetraceAtOrAfterItsTime) {
  const std::uint64_t r1 = machine::Vga::RetraceStartUs(1);
  std::ostringstream script;
  script << "@" << r1 << " snap on_edge\n@" << r1 + 1 << " snap after_edge\n";
  Load(script.str());
  pc::bios_set_video_mode(0x13);
  for (std::uint8_t frame = 0; frame < 4; ++frame) {
    pc::phys(0xA0000)[0] = frame;  // each frame marks itself
    while (!(pc::inp(0x3DA) & 8)) {
    }
    while (pc::inp(0x3DA) & 8) {
    }
  }
  auto on_edge = ReadIndexedPng((dir / "on_edge.png").string());
  auto after = ReadIndexedPng((dir / "after_edge.png").string());
  ASSERT_TRUE(on_edge && after);
  EXPECT_EQ(on_edge->pixels[0], 1);
  EXPECT_EQ(after->pixels[0], 2);
}

TEST_F(Player, CloseLeavesAtTheNextStepWithStatusZero) {
  Load("@100 close\n");
  m.pit().Start(500000);
  try {
    for (;;) pc::hlt();
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(m.NowUs(), 100u);
  }
}

}  // namespace
