// A video file through FFmpeg's libraries as the system has them: libavformat writes the
// container, libavcodec the streams (encoders asked for by name), libswscale turns the
// picture into the encoder's YUV, libswresample the capture's 16-bit frames into the sound
// encoder's samples.
//
//   .mp4, .mkv   H.264 (libx264) and AAC (FFmpeg's aac)
//   .webm        VP9 (libvpx-vp9) and Opus (libopus)
//
// Frames come at the machine's own rate as an exact time base (359200/25175000 s, 70.086
// a second), every one of them once; the sound at 48 kHz from the first frame's moment.
//
// The encoder itself is a module loaded on the first OpenVideoEncoder (export/video_module.h),
// so that the program does not load FFmpeg's libraries for anything but a video.
//
// Who calls: the export front end (export/export_front_end.cpp), on the main thread. Bytes go
// to a stdio stream the caller owns (a temporary file it publishes once Finish succeeds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace exporting {

class ExportPicture;

// The formats by file name: true for .mp4, .mkv and .webm (any case).
bool IsVideoPath(std::string_view path);

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // The next frame (every one; an unchanged picture is passed again).
  virtual bool AddFrame(const ExportPicture& picture) = 0;
  // The next sound frames, stereo 16-bit at 48 kHz.
  virtual bool AddSound(const std::int16_t* stereo, std::size_t frames) = 0;
  // Flushes the encoders and writes the container's index. After a false, error() says why.
  virtual bool Finish() = 0;
  virtual const std::string& error() const = 0;
};

// Null with *error set when the module cannot be loaded (missing, damaged or of another
// build: it is named), or the format, an encoder or the file cannot be set up (an encoder
// this system's FFmpeg lacks is named). file must be seekable (the containers' indexes go
// back to the start).
std::unique_ptr<VideoEncoder> OpenVideoEncoder(std::FILE* file, std::string_view path, int width, int height,
                                               std::string* error);

}  // namespace exporting
