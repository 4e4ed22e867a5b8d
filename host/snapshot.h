// Snapshots: a scanned-out frame as an indexed 8-bit PNG of 320x200 whose palette is the
// DAC (6-bit entries shown as round(v * 255 / 63)), so it holds the exact indices and the
// colours. Written through libpng. Used by the headless front end (script "snap") and the
// window (F12).
#pragma once

#include <string>

#include "machine/scanout.h"

namespace host {

// Returns false (and leaves no partial file) when the file cannot be written.
bool WriteSnapshotPng(const std::string& path, const machine::ScanOut& frame);

}  // namespace host
