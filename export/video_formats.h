// The video files an export makes, told by the file name's extension: the container and the
// two encoders as FFmpeg names them. The program reads it to refuse another name before the
// game starts, the video encoder module (export/ffmpeg_encoder.cpp) to open the file.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace exporting {

struct VideoFormat {
  const char* muxer;
  const char* video;  // encoder names, as FFmpeg knows them
  const char* video_what;
  const char* sound;
  const char* sound_what;
};

// .mp4, .mkv and .webm (any case); null for any other name.
inline const VideoFormat* VideoFormatFor(std::string_view path) {
  static const VideoFormat kMp4{"mp4", "libx264", "H.264", "aac", "AAC"};
  static const VideoFormat kMkv{"matroska", "libx264", "H.264", "aac", "AAC"};
  static const VideoFormat kWebm{"webm", "libvpx-vp9", "VP9", "libopus", "Opus"};
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mp4") return &kMp4;
  if (ext == "mkv") return &kMkv;
  if (ext == "webm") return &kWebm;
  return nullptr;
}

}  // namespace exporting
