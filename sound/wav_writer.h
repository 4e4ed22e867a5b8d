// Writes the mix to a RIFF WAVE file: 16-bit signed PCM, stereo, at kOutputRateHz.
//
// Called on the main thread only (the kit renders into it at each timer tick and at close).
// The header goes out first with sizes of zero and is patched at Close, so a run cut off
// early still leaves a file that players read up to where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sound {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False when the file cannot be created.
  bool Open(const std::string& path);
  // Float stereo frames in -1..1 (clamped again here), as 16-bit. False on a write error.
  bool Write(const float* stereo, std::size_t frames);
  // Patches the RIFF and data sizes and closes; false on a write error. Safe to repeat.
  bool Close();
  bool is_open() const { return file_ != nullptr; }
  std::uint64_t frames_written() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace sound
