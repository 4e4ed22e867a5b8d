// The VGA primitives: mode switches through the video BIOS, the DAC, the retrace bit and
// single pixels in mode-13h video memory. The only code that touches the video hardware.
//
// Who calls: the playfield switches modes (SetVideoMode 0x13 and 3); the main loop waits for
// the retrace (VgaWaitVR then VgaWaitNoVR) before each page copy; the palette and the GIF
// loaders convert colour tables (Conv8bitTo6bitPal); the system palette loads the DAC
// (SetPalette). All run on the main program's flow, none masks interrupts, none keeps state.
// The retrace waits and SetPalette poll port 0x3DA, which is where machine time passes: an
// interrupt handler may run inside them.
//
// Arguments are 32-bit values; where one is a byte quantity only its low 8 bits count.
#pragma once

#include <cstdint>

// INT 10h AH=00h. Checks nothing; the BIOS clears the new mode's memory.
void SetVideoMode(unsigned int mode);
// INT 10h AH=0Fh: the mode in force, 0..255.
unsigned int GetVideoMode();
// Stores the low byte of colour at (x, y) of mode-13h video memory; nothing outside
// 0..319 x 0..199.
void PutPixel(int x, int y, unsigned int colour);
// Writes DAC entry index: the values go to the data port as they are (low bytes).
void SetRGBColor(unsigned int index, unsigned int red, unsigned int green, unsigned int blue);
// Reads DAC entry index through the three pointers, red first.
void GetRGBColor(unsigned int index, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
// Return once a vertical retrace is in progress (at once if one is) / once none is.
void VgaWaitVR();
void VgaWaitNoVR();
// An 8-bit intensity in DAC units: round(v * 63 / 255).
unsigned int Conv8bitTo6bit(unsigned int value);
// Converts a 768-byte palette block in place; exactly 768 bytes are touched.
void Conv8bitTo6bitPal(std::uint8_t* block);
// Loads DAC entries 0..255 from a 768-byte block already in DAC units, each half of 128
// entries begun inside a vertical retrace.
void SetPalette(const std::uint8_t* block);
