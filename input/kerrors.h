// The keyboard driver's error codes and their one reporter.
//
// Who calls: InstallKeyboard and UninstallKeyboard return an ERROR; the main program tests
// InstallKeyboard's against errNO_ERROR. ReportError is reached in the game on one path only,
// the driver's break keys (TranslateScan), after the handler has been removed. It knows nothing
// of the video mode or the sound kit: the clean-ups registered with pc::atexit do the rest.
#pragma once

#include <cstdint>

// One byte, signed as far as the reporter's range test goes: a byte from 0x80 up reads as
// negative and is reported as errINVALID_ERR.
enum ERROR : std::int8_t {
  errNO_ERROR = 0,
  errINT_INSTALLED = 1,
  errINT_NOT_INSTALLED = 2,
  errUSER_TERM = 3,
  errINVALID_ERR = 4,
};

// The messages, indexed by code.
extern const char* const err_msg[5];

// Writes "ERROR:", a line end, the code's message and a line end to standard error and ends
// the process with status 255 (pc::exit: the registered clean-ups run). A code outside 0..4
// gets errINVALID_ERR's message. Never returns.
[[noreturn]] void ReportError(ERROR e);
