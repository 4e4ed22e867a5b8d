// The PC as the game's code reaches it.
//
// DOS code talks to its machine through a handful of runtime services: inp/outp on I/O
// ports, a flat pointer into physical memory (the DOS extender maps the first megabyte),
// the video BIOS (INT 10h), the DOS interrupt-vector services (INT 21h 35h/25h), cli, sti
// and hlt, the process exit, the time of day and the C runtime's random numbers. These free
// functions are exactly that seam. They act on the machine bound to the calling thread
// (machine::Machine::Bind); calling one with no machine bound is a programming error and
// aborts.
//
// Who calls: the game (game/, gfx/, input/) and the sound kit (sound/). Nothing here calls
// back into the game except through interrupt vectors: an interrupt handler installed with
// dos_setvect runs inside hlt, sti or a status-port poll, never anywhere else.
#pragma once

#include <cstdint>

namespace pc {

// A protected-mode interrupt handler: the machine saves and restores the interrupt flag
// around it, as the CPU does for an interrupt gate and iret.
using Isr = void (*)();

// Port I/O. A read of a port nothing answers returns 0xFF, as an open ISA bus does.
std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);

// Physical memory. Only the video window 0xA0000..0xBFFFF exists; the pointer stays valid for
// the life of the machine. Any other address is a programming error and aborts.
std::uint8_t* phys(std::uint32_t address);

// Video BIOS, INT 10h: AH=00h set mode (clears the new mode's memory, as the BIOS does),
// AH=0Fh get mode.
void bios_set_video_mode(std::uint8_t mode);
std::uint8_t bios_get_video_mode();

// DOS extender services INT 21h AH=35h (get vector) and AH=25h (set vector).
Isr dos_getvect(std::uint8_t vector);
void dos_setvect(std::uint8_t vector, Isr handler);

// The interrupt flag. sti delivers any interrupt already pending, at once.
void cli();
void sti();
// hlt: waits until an interrupt has been handled. This is where machine time passes.
void hlt();

// The runtime's process exit. Runs every clean-up registered with atexit (last first) and
// then leaves the program with this status; only the low 8 bits reach the parent. Never
// returns.
[[noreturn]] void exit(int status);
// Registers a clean-up that every way out runs once (exit, a signal, the window closing,
// and the normal return from the game).
void atexit(void (*cleanup)());

// The runtime's clock: seconds since 1970 at the machine's present time.
std::int64_t time();

// The runtime's pseudo-random generator: the classic C library one, values 0..32767.
void srand(std::uint32_t seed);
int rand();
constexpr int kRandMax = 32767;

// What pc::exit throws to unwind to the host's main, which returns the status. Game code
// never catches it.
struct ProcessExit {
  int status;
};

}  // namespace pc
