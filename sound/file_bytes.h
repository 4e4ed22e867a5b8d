// Reads a data file whole, in binary mode, for the loaders of the kit.
//
// Called on the main thread by MIDASloadWaveSample and MIDASloadModule. The size is bounded so
// that a huge or endless file (a device node, a pipe) gets a clear error rather than taking all
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

constexpr std::size_t kMaxFileBytes = 64u << 20;

// Returns a kit error code (MIDAS_OK, MIDAS_ERR_FILE_OPEN, MIDAS_ERR_FILE_READ for an unreadable
// or empty file, MIDAS_ERR_FILE_TOO_LARGE beyond kMaxFileBytes) and the bytes in out.
int ReadFileBytes(const char* path, std::vector<std::uint8_t>& out);

}  // namespace sound
