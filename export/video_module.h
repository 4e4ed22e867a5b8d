// The video encoder is a module of its own, vexalune-video.so, loaded only when a video is
// exported: FFmpeg's libraries and the hundred-odd libraries they bring are most of what the
// program would otherwise load and relocate before its first picture.
//
// The program looks for it by absolute path only, beside itself (the build tree), then in
// its own lib folder relative to it (an install: bin/../lib/vexalune), never through a search
// path or anything the user gives; and takes it only when it was built for this interface.
//
// Who calls: OpenVideoEncoder (export/video_encoder.cpp) looks the two names below up; the
// module (export/ffmpeg_encoder.cpp) defines them.
#pragma once

#include <cstdio>
#include <string>

#include "export/video_encoder.h"

#define VEXALUNE_VIDEO_MODULE "vexalune-video.so"

namespace exporting {

// Raised whenever the calls between the two change, so that a module of another build is
// refused rather than called wrongly.
constexpr int kVideoModuleInterface = 1;

}  // namespace exporting

// The module's two names are the only ones it shows; the rest of it is hidden.
#define VEXALUNE_VIDEO_EXPORT __attribute__((visibility("default")))

extern "C" {
// The interface the module was built for: kVideoModuleInterface.
VEXALUNE_VIDEO_EXPORT extern const int vexalune_video_interface;
// OpenVideoEncoder's work, with the result owned by the caller (deleted through its
// virtual destructor, which runs in the module).
VEXALUNE_VIDEO_EXPORT exporting::VideoEncoder* vexalune_open_video_encoder(std::FILE* file, const char* path,
                                                                           int width, int height, std::string* error);
}
