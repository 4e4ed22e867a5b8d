#include "host/data_dir.h"

#include <filesystem>
#include <system_error>

#ifndef VEXALUNE_DATA_FROM_BIN
#define VEXALUNE_DATA_FROM_BIN "../share/vexalune"
#endif

namespace host {
namespace {

namespace fs = std::filesystem;

// A folder holds the data when it holds the palette, the first file the game opens.
bool HoldsData(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "vexalune.pal", ec);
}

}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string FindDataDir(const std::string& chosen, const std::string& exe_dir) {
  if (!chosen.empty()) return chosen;
  if (exe_dir.empty()) return {};
  for (const fs::path& dir : {fs::path(exe_dir) / "run", fs::path(exe_dir) / VEXALUNE_DATA_FROM_BIN})
    if (HoldsData(dir)) return dir.lexically_normal().string();
  return {};
}

}  // namespace host
