/*
 * Records the video mode, blanks the memory behind modes 0x13 and 3, and supplies the minimal
 * timer and keyboard handlers in force from power-on.
 */
#include "machine/bios.h"

#include <cstring>

#include "machine/cpu.h"
#include "machine/machine.h"
#include "machine/memory_window.h"
#include "machine/pc.h"

namespace machine {
namespace {

void PowerOnTimerHandler() { pc::outp(0x20, 0x20); }

void PowerOnKeyboardHandler() {
  pc::inp(0x60);
  const std::uint8_t control = pc::inp(0x61);
  // Bit 7 goes up, then down: the falling edge is what frees the keyboard port for the next byte,
  // so the order matters.
  pc::outp(0x61, control | 0x80);
  pc::outp(0x61, control & 0x7F);
  pc::outp(0x20, 0x20);
}

}  // namespace

Bios::Bios(Machine& m) : machine_(m) {}

void Bios::SetVideoMode(std::uint8_t mode) {
  mode_ = mode;
  MemoryWindow& mem = machine_.memory();
  if (mode == 0x13) {
    std::memset(mem.At(0xA0000), 0, 0x10000);
  } else if (mode == 3) {
    std::uint8_t* text = mem.At(0xB8000);
    for (int cell = 0; cell < 80 * 25; ++cell) {
      text[2 * cell] = 0x20;      // space
      text[2 * cell + 1] = 0x07;  // grey on black
    }
  }
}

void Bios::InstallPowerOnHandlers() {
  machine_.cpu().set_vector(8, PowerOnTimerHandler);
  machine_.cpu().set_vector(9, PowerOnKeyboardHandler);
}

}  // namespace machine
