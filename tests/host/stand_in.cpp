// A tiny DOS program that stands in for the game in the host's tests: it hooks the keyboard
// and timer vectors, draws a square in the colour of each key pressed, marks the tick count,
// paces itself on the retrace and leaves on Esc (0), on E through the runtime's exit (666),
// printing a checksum of the screen and running its clean-up on every way out. T leaves a
// thread of its own behind, which the host must report at exit.
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "host/run.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pit.h"

namespace {

volatile std::uint8_t g_key = 0;
volatile std::uint32_t g_ticks = 0;
pc::Isr g_old_keyboard = nullptr;

void KeyboardIsr() {
  const std::uint8_t b = pc::inp(0x60);
  const std::uint8_t c = pc::inp(0x61);
  pc::outp(0x61, c | 0x80);
  pc::outp(0x61, c & 0x7F);
  pc::outp(0x20, 0x20);
  g_key = b;
}

void TimerIsr() {
  g_ticks = g_ticks + 1;
  pc::outp(0x20, 0x20);
}

std::uint32_t ScreenSum() {
  std::uint32_t h = 2166136261u;
  const std::uint8_t* p = pc::phys(0xA0000);
  for (int i = 0; i < 64000; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void Cleanup() {
  std::printf("screen %08x\n", ScreenSum());
  pc::dos_setvect(9, g_old_keyboard);
  machine::Machine::Current().pit().Stop();
  std::puts("cleanup");
}

int StandIn() {
  std::puts("started");
  g_old_keyboard = pc::dos_getvect(9);
  pc::dos_setvect(9, KeyboardIsr);
  pc::dos_setvect(8, TimerIsr);
  pc::atexit(Cleanup);
  pc::bios_set_video_mode(0x13);
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    pc::outp(0x3C9, static_cast<std::uint8_t>(i & 63));
    pc::outp(0x3C9, static_cast<std::uint8_t>((i * 3) & 63));
    pc::outp(0x3C9, static_cast<std::uint8_t>((i * 7) & 63));
  }
  machine::Machine::Current().pit().Start(500000);  // the sound kit's job in the game
  int x = 0;
  for (;;) {
    while (!(pc::inp(0x3DA) & 8)) {
    }
    while (pc::inp(0x3DA) & 8) {
    }
    pc::cli();
    const std::uint8_t k = g_key;
    g_key = 0;
    pc::sti();
    if (k == 0x01) break;
    if (k == 0x12) pc::exit(666);
    if (k == 0x14) {
      std::thread([] {
        pthread_setname_np(pthread_self(), "straggler");
        std::this_thread::sleep_for(std::chrono::minutes(1));
      }).detach();
    }
    std::uint8_t* screen = pc::phys(0xA0000);
    if (k != 0 && !(k & 0x80)) {
      for (int y = 0; y < 10; ++y)
        for (int dx = 0; dx < 10; ++dx) screen[y * 320 + (x + dx) % 320] = k;
      x += 10;
    }
    screen[199 * 320 + (g_ticks / 10) % 320] = 255;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return host::Run(StandIn, argc, argv); }
