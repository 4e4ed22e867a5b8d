// The digests a run file carries: of the data files a game was played with, and of a frame
// (its mode, pixels and DAC). FNV-1a, 64 bits, written as 16 lower-case hex digits: a check
// that two runs saw the same bytes, not a seal against someone who means to forge one (the
// replay itself is the proof of a run).
//
// Who calls: the run writer and the run checks (host/runs/run_writer.h, run_check.h), on the
// main thread; the data digest once per program, from the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/scanout.h"

namespace host {

class Fnv64 {
 public:
  void Add(const void* data, std::size_t n);
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::string DigestText(std::uint64_t digest);

// The frame as a player sees it: its mode, then the pixels, then the DAC.
std::uint64_t FrameDigest(const machine::ScanOut& frame);

// The game's data files in the working directory (each name, its size and its bytes, in one
// fixed order); a missing file counts as empty, so a folder without them still has a digest
// (and a run made with them will not match it).
std::uint64_t DataDigest();

}  // namespace host
