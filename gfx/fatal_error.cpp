/*
 * Ends the program, printing only after the mode switch, which clears the screen.
 */
#include "gfx/fatal_error.h"

#include <cstdio>

#include "machine/pc.h"

void Error(const char* zprava) {
  pc::bios_set_video_mode(3);
  std::fputs(zprava, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  pc::exit(666);
}
