// Snapshots: a scanned-out frame as an indexed 8-bit PNG of 320x200 whose palette is the
// DAC (6-bit entries shown as round(v * 255 / 63)), so it holds the exact indices and the
// colours. Written through libpng and output/replace_file (a unique temporary, synced, then
// renamed), so a reader never sees half a file and no link is ever followed. Used by the
// script player (script "snap", main thread) and the window (F12, its own thread).
#pragma once

#include <string>

#include "machine/scanout.h"

namespace host {

// Writes path, replacing what is there. When it cannot, reports it (one line on standard
// error, output/report.h), leaves no partial file and returns false. With taken given, an
// existing path is never replaced: the result is then false with *taken set, and nothing is
// reported (the caller picks another name).
bool WriteSnapshotPng(const std::string& path, const machine::ScanOut& frame, bool* taken = nullptr);

}  // namespace host
