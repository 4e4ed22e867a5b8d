// The keyboard driver: our own handler on interrupt 9 (IRQ 1), a table of the keys held and a
// one-byte slot with the last scan byte, polled once per frame.
//
// Who calls:
//  - the main program: InstallKeyboard once at start-up (before the sound kit starts),
//    GetScan once per loop iteration, TranslateScan for every code it does not handle itself,
//    UninstallKeyboard on the way out (also from the clean-up every exit runs; a second call
//    only returns errINT_NOT_INSTALLED);
//  - the hardware: KBisr, on each byte the keyboard controller delivers, inside the machine's
//    waits, sti or hlt.
// TranslateScan may end the process (the break keys): it removes the handler and calls
// ReportError, which runs the clean-ups and never returns.
//
// While installed, no key reaches the BIOS: the previous handler is never chained to.
#pragma once

#include <array>
#include <cstdint>

#include "input/kerrors.h"

// Entry n is 0xFF while the key with make code n is down. A prefixed byte (0xE0 xx) shares the
// entry of its plain twin: both Ctrl keys are 0x1D, both Alt keys 0x38, both Del keys 0x53.
extern volatile std::uint8_t key[128];
// The last byte received since the last GetScan (0xE000 added after an 0xE0 prefix), or 0.
// One slot, not a queue: a faster typist loses all but the last byte.
extern volatile std::uint32_t keystate;

// Key code flags in GetScan's result, above the scan byte in bits 0-7.
constexpr std::uint32_t kKeyShift = 0x100;
constexpr std::uint32_t kKeyCtrl = 0x200;
constexpr std::uint32_t kKeyAlt = 0x400;
constexpr std::uint32_t kKeyExtended = 0x1000;

// errINT_INSTALLED (changing nothing) when already installed.
ERROR InstallKeyboard();
// errINT_NOT_INSTALLED when not installed; otherwise puts the saved vector 9 back.
ERROR UninstallKeyboard();
// The last byte with the modifiers held now and the prefix flag; empties the slot. Leaves
// interrupts enabled whatever they were.
std::uint32_t GetScan();
// The character for a key code through the layout, 0 for none; first the break check, which
// does not return while Ctrl+C, Ctrl+Num Lock or Alt+Del is held.
signed int TranslateScan(std::uint32_t scan);
// The interrupt 9 handler. Only the hardware calls it.
void KBisr();

// The layout: entry n is scan byte n without Shift, 256 + n with Shift; 0 is no character.
extern const std::array<std::uint8_t, 512> Xlate;
