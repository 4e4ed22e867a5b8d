// Error: the program's fatal exit for a missing or damaged data file.
//
// Who calls: every loader (the palette, the background picture, the sprites) and the font's
// owners (the playfield, the score) when a file cannot be used. It never returns.
#pragma once

// Switches to text mode 3, prints the message and a line end on standard output and ends the
// program with status 666 (pc::exit: the clean-ups run; 154 reaches the parent).
[[noreturn]] void Error(const char* zprava);
