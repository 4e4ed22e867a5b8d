// A small DOS program that shows what the keyboard sent, so the window can be tested end to
// end without the game: row 0 of the screen lights pixel n while the key with make code n is
// down; row 1 holds at pixel n how many make codes n have arrived (mod 256); rows 2..199
// copy row 0, so a player trying it sees the keys; the last pixel counts the frames, so that
// every frame differs from the one before (the window's worst case). Esc leaves with
// status 0.
#include "host/run.h"
#include "machine/pc.h"

namespace {

volatile std::uint8_t g_down[128];
volatile std::uint8_t g_makes[128];
volatile bool g_esc;
pc::Isr g_old_isr;

void KeyIsr() {
  const std::uint8_t scan = pc::inp(0x60);
  const std::uint8_t ctrl = pc::inp(0x61);
  pc::outp(0x61, ctrl | 0x80);
  pc::outp(0x61, ctrl & 0x7F);
  pc::outp(0x20, 0x20);
  if (scan == 0xE0 || scan == 0xE1) return;
  if (scan & 0x80) {
    g_down[scan & 0x7F] = 0;
  } else {
    g_down[scan] = 1;
    g_makes[scan] = static_cast<std::uint8_t>(g_makes[scan] + 1);
    if (scan == 0x01) g_esc = true;
  }
}

void Restore() {
  pc::dos_setvect(9, g_old_isr);
  pc::bios_set_video_mode(3);
}

int StandIn() {
  g_old_isr = pc::dos_getvect(9);
  pc::dos_setvect(9, KeyIsr);
  pc::atexit(Restore);
  pc::bios_set_video_mode(0x13);
  // A grey ramp: index v shows as v / 4 in DAC units on every channel.
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) pc::outp(0x3C9, static_cast<std::uint8_t>(i / 4));
  std::uint8_t* screen = pc::phys(0xA0000);
  std::uint8_t frames = 0;
  while (!g_esc) {
    while (!(pc::inp(0x3DA) & 8)) {
    }
    while (pc::inp(0x3DA) & 8) {
    }
    for (int x = 0; x < 320; ++x) {
      const bool lit = x < 128 && g_down[x];
      screen[x] = lit ? 255 : 0;
      screen[320 + x] = x < 128 ? g_makes[x] : 0;
    }
    for (int y = 2; y < 200; ++y)
      for (int x = 0; x < 320; ++x) screen[y * 320 + x] = screen[x];
    screen[199 * 320 + 319] = ++frames;
  }
  Restore();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return host::Run(StandIn, argc, argv); }
