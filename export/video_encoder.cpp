// The program's side of the video encoder: the file names it takes, and the module that
// does the encoding (export/video_module.h), loaded the first time a video is asked for.
#include "export/video_encoder.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "export/video_formats.h"
#include "export/video_module.h"
#include "host/data_dir.h"

#ifndef VEXALUNE_LIB_FROM_BIN
#define VEXALUNE_LIB_FROM_BIN "../lib/vexalune"
#endif

namespace exporting {
namespace {

namespace fs = std::filesystem;

using OpenFn = decltype(&vexalune_open_video_encoder);

// The module's entry point, or null with *error saying why. Loaded once and kept for the
// rest of the process (FFmpeg's libraries are not made to be unloaded).
OpenFn LoadModule(std::string* error) {
  static OpenFn open = nullptr;
  if (open) return open;
  const std::string exe_dir = host::ExecutableDir();
  if (exe_dir.empty()) {
    *error = "the video encoder cannot be found: the program's own folder is unknown";
    return nullptr;
  }
  const fs::path beside = fs::path(exe_dir) / VEXALUNE_VIDEO_MODULE;
  const fs::path installed = (fs::path(exe_dir) / VEXALUNE_LIB_FROM_BIN / VEXALUNE_VIDEO_MODULE).lexically_normal();
  std::error_code ec;
  const fs::path* found = fs::exists(beside, ec) ? &beside : fs::exists(installed, ec) ? &installed : nullptr;
  if (!found) {
    *error = "the video encoder " VEXALUNE_VIDEO_MODULE " is neither beside the program nor in " +
             installed.parent_path().string();
    return nullptr;
  }
  // Its own libraries stay its own (RTLD_LOCAL); all of them bound now, so that a missing
  // one shows here rather than in the middle of a run.
  void* module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    *error = "the video encoder cannot be loaded: " + std::string(why ? why : found->string());
    return nullptr;
  }
  const auto* interface = static_cast<const int*>(dlsym(module, "vexalune_video_interface"));
  auto entry = reinterpret_cast<OpenFn>(dlsym(module, "vexalune_open_video_encoder"));
  if (!interface || !entry || *interface != kVideoModuleInterface) {
    *error = "the video encoder " + found->string() + " belongs to another version of the game";
    dlclose(module);
    return nullptr;
  }
  open = entry;
  return open;
}

}  // namespace

bool IsVideoPath(std::string_view path) { return VideoFormatFor(path) != nullptr; }

std::unique_ptr<VideoEncoder> OpenVideoEncoder(std::FILE* file, std::string_view path, int width, int height,
                                               std::string* error) {
  const OpenFn open = LoadModule(error);
  if (!open) return nullptr;
  return std::unique_ptr<VideoEncoder>(open(file, std::string(path).c_str(), width, height, error));
}

}  // namespace exporting
