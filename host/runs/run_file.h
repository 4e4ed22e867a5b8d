// A run: everything needed to replay one game from power-on and to check the replay, as a
// text file of one thing a line. The same file comes from the window, the page and the
// replay viewer's take-over, and --verify, --watch and the page all read it here.
//
//   vexalune run 1          the format and its version (first line)
//   program 1.0.0           the program that played it
//   data 0123456789abcdef   the digest of the data files it was played with (host/runs/digest.h)
//   ...                     any other header line: kept, and ignored by this version
//   time 1766136684         the machine's clock at power-on (ends the header)
//   F.D HEX...              bytes that reached the keyboard controller together: F retraces
//                           after the retrace of the key line before (the first line counts
//                           from retrace 0), D microseconds after that retrace's start
//   @US HEX...              the same at machine time US (before the first retrace)
//   *N                      the key line before (an F.D line), N more times, each as many
//                           retraces after the last as that line was after the one before it
//   end US                  the machine time the program stopped at (starts the footer)
//   score N                 the score and the speed level the game had then
//   level N
//   frame N HEX             the last frame scanned out before then: its number and digest
//
// The keys are written as they reach the machine, so a run cut off at any point (a crash,
// a full disk) is a valid run up to its last whole line: it has no "end" and is unfinished.
// Times against the retraces keep a minute of play to a kilobyte or two: a key pressed every
// frame, or every so many frames, is one line and a count.
//
// Who calls: the run writer (host/runs/run_writer.h) formats lines with FormatKeyLine; the
// host (--verify, --watch, --script with a run) and the page parse files with ParseRun, on
// the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runs/script.h"

namespace host {

constexpr int kRunFormatVersion = 1;
constexpr std::string_view kRunFormatLine = "vexalune run";

struct RunKey {
  std::uint64_t time_us = 0;
  std::uint8_t count = 0;  // bytes used, 1..8
  std::array<std::uint8_t, 8> bytes{};
};

struct RunFooter {
  std::uint64_t end_us = 0;
  int score = 0;
  int level = 0;
  std::uint64_t frame = 0;
  std::uint64_t frame_digest = 0;
};

struct RunFile {
  std::string path;  // for messages
  int format = kRunFormatVersion;
  std::string program;            // the version that played it
  std::string data;               // the data files' digest, as written
  std::int64_t boot_time_s = 0;
  std::vector<std::string> other_header;  // lines this version does not know, in order
  std::vector<RunKey> keys;
  std::optional<RunFooter> footer;  // none: unfinished
  bool cut = false;                 // the file ended inside a line (dropped)

  // The last machine time the run is known to reach: its end, else its last key.
  std::uint64_t LengthUs() const;
};

// Whether a file's text starts as a run does (the format line).
bool LooksLikeRun(std::string_view text);

// Parses a run. On failure nullopt with "<path>:<line>: <what>" in *error. A last line
// without its line end is dropped (cut set): what was written before it is the run.
std::optional<RunFile> ParseRun(std::string_view text, const std::string& path, std::string* error);

// The run's keys as a script of "@US key" commands with its power-on time; with_end, a
// "close" at the footer's end as well, so that the program stops where the run did.
Script RunScript(const RunFile& run, bool with_end);

// The retrace at or before time_us: -1 before the first.
std::int64_t RetraceAtOrBefore(std::uint64_t time_us);

// The key line for bytes at time_us after a key line whose retrace was prev_retrace (-1 for
// none yet); *retrace is set to this line's own.
std::string FormatKeyLine(std::uint64_t time_us, const std::uint8_t* bytes, std::size_t n,
                          std::int64_t prev_retrace, std::int64_t* retrace);

// The header's lines (through "time") and the footer's (from "end"), each ending in '\n'.
std::string FormatRunHeader(const std::string& program, std::uint64_t data_digest, std::int64_t boot_time_s);
std::string FormatRunFooter(const RunFooter& footer);

}  // namespace host
