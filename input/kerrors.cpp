#include "input/kerrors.h"

#include <cstdio>

#include "machine/pc.h"

const char* const err_msg[5] = {
    "No error. Everything's fine.",
    "Interrupt service routine already installed.",
    "Interrupt service routine not installed.",
    "User terminated.",
    "Invalid error!!! This error is never supposed to happen.",
};

void ReportError(ERROR e) {
  // The table has five entries and nothing past them: a stray code must never index beyond.
  if (static_cast<std::int8_t>(e) < 0 || static_cast<std::int8_t>(e) > 4) e = errINVALID_ERR;
  std::fprintf(stderr, "ERROR:\n%s\n", err_msg[static_cast<int>(e)]);
  std::fflush(stderr);
  pc::exit(255);
}
