/*
 * Probes numbered names in turn until one is free, keeping the count in the caller's next between
 * calls.
 */
#include "host/window/snapshot_name.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace host::window {

std::optional<std::string> NextSnapshotPath(const std::string& dir, int* next, const char* extension) {
  for (; *next <= 9999; ++*next) {
    char name[32];
    std::snprintf(name, sizeof name, "vexalune%04d%.8s", *next, extension);
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::error_code ec;
    // A failed look counts as taken, so the search goes on to the next number.
    if (!std::filesystem::exists(path, ec) && !ec) {
      ++*next;
      return path.string();
    }
  }
  return std::nullopt;
}

}  // namespace host::window
