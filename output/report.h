// The one place a failed output is told: the audio capture, the key record, the snapshots and
// the configuration file the window keeps the volume in all report here, so that the
// program's exit can say "an output failed" whoever wrote it.
//
// Who calls: the writers (sound/wav_writer, host/runs/recorder, host/runs/snapshot), on the main thread
// or the window's; host/run reads Failed() once the program and its clean-ups are done and
// turns a clean exit into kOutputFailedStatus.
#pragma once

#include <string>

namespace output {

// The exit status of a run whose own status was 0 but whose outputs did not all reach their
// files (sysexits' EX_IOERR): distinct from the game's own statuses and from 128 + a signal.
constexpr int kOutputFailedStatus = 74;

// Prints "vexalune: cannot write WHAT PATH: REASON" as one line on standard error and marks
// the run as failed. Thread-safe.
void ReportFailure(const std::string& what, const std::string& path, const std::string& reason);
// The same for a failure told in a line of its own ("vexalune: LINE").
void ReportFailure(const std::string& line);
// Whether any output has failed so far.
bool Failed();

// What a writer does when its file is a pipe whose reader has gone: the shell's SIGPIPE, as
// if it had come from outside (host/signals sets it; null: nothing more than the report).
using BrokenPipeHook = void (*)();
void SetBrokenPipeHook(BrokenPipeHook hook);
void BrokenPipe();

// Whether the run is ending on a signal (host/signals sets it; null: never): an open or a
// write that a signal interrupts then gives up rather than waiting again for a reader that
// may never come (a FIFO nobody opens, or opens and never reads).
using EndingCheck = bool (*)();
void SetEndingCheck(EndingCheck check);
bool Ending();

}  // namespace output
