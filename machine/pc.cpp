// The seam: each service acts on the machine bound to the calling thread.
#include "machine/pc.h"

#include <cstdio>
#include <cstdlib>

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/machine.h"
#include "machine/memory_window.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace pc {

using machine::Machine;

std::uint8_t inp(std::uint16_t port) { return Machine::Current().bus().In(port); }

void outp(std::uint16_t port, std::uint8_t value) { Machine::Current().bus().Out(port, value); }

std::uint8_t* phys(std::uint32_t address) {
  // Only the starting address is checked: 0xBFFFF passes with a single valid byte behind it, so
  // callers must keep their own offsets inside the window.
  std::uint8_t* p = Machine::Current().memory().At(address);
  if (!p) {
    std::fprintf(stderr, "machine: physical address 0x%X is outside the video window\n", address);
    std::abort();
  }
  return p;
}

void bios_set_video_mode(std::uint8_t mode) {
  Machine& m = Machine::Current();
  // Comes before the mode change: a pending exit throws from here and leaves the video mode and
  // its memory untouched.
  m.TakeExitRequest();
  m.vga().ForgetStatusRead();
  m.bios().SetVideoMode(mode);
}

std::uint8_t bios_get_video_mode() {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  return m.bios().video_mode();
}

Isr dos_getvect(std::uint8_t vector) {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  return m.cpu().vector(vector);
}

void dos_setvect(std::uint8_t vector, Isr handler) {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  m.cpu().set_vector(vector, handler);
}

void cli() {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  m.cpu().Cli();
}

void sti() {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  m.cpu().Sti();
}

void hlt() {
  Machine& m = Machine::Current();
  m.vga().ForgetStatusRead();
  m.cpu().Hlt();
}

void exit(int status) {
  // A clean-up that calls exit itself runs the remaining ones from the nested call, and its status
  // replaces this one.
  Machine::Current().RunCleanups();
  throw ProcessExit{status};
}

// Duplicates are kept, so a function registered twice runs twice.
void atexit(void (*cleanup)()) { Machine::Current().AddCleanup(cleanup); }

std::int64_t time() {
  Machine& m = Machine::Current();
  // Part seconds are dropped: 1999999 microseconds add 1. A loop that polls this without waiting
  // sees no change.
  return m.boot_time_s() + static_cast<std::int64_t>(m.NowUs() / 1000000);
}

void srand(std::uint32_t seed) { Machine::Current().rand_state() = seed; }

int rand() {
  std::uint32_t& next = Machine::Current().rand_state();
  // Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 1103527590, and the
  // value returned is 16838.
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next / 65536u) % 32768u);
}

}  // namespace pc
