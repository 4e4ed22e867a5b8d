#include "sound/file_bytes.h"

#include <cstdio>
#include <memory>

#include "sound/soundkit.h"

namespace sound {

int ReadFileBytes(const char* path, std::vector<std::uint8_t>& out) {
  out.clear();
  if (path == nullptr || *path == '\0') return MIDAS_ERR_FILE_OPEN;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return MIDAS_ERR_FILE_OPEN;
  // Read in pieces rather than trusting a seek to the end: a FIFO or /dev node has no size.
  std::uint8_t chunk[16384];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got > 0) {
      if (out.size() + got > kMaxFileBytes) {
        out.clear();
        return MIDAS_ERR_FILE_TOO_LARGE;
      }
      out.insert(out.end(), chunk, chunk + got);
    }
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get()) || out.empty()) {
    out.clear();
    return MIDAS_ERR_FILE_READ;
  }
  return MIDAS_OK;
}

}  // namespace sound
