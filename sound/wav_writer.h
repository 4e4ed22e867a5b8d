// Writes the mix to a WAVE file: 16-bit signed PCM, stereo, at kOutputRateHz.
//
// Called on the main thread only (the kit renders into it at each timer tick and at close).
//
// The layout is the one the 64-bit form of RIFF WAVE (RF64) was made for: "RIFF", a JUNK
// chunk holding the place of a ds64 chunk, "fmt ", then "data". A regular file goes out with
// sizes of zero and is patched at Close: as plain RIFF while the sizes fit in 32 bits, else
// as RF64 (the JUNK chunk becomes the ds64 chunk with the 64-bit sizes, the 32-bit fields say
// 0xFFFFFFFF), so a capture of any length is kept whole. The header of a regular file is also
// brought up to date after every second of sound, so a run that dies without closing (SIGKILL,
// a power cut) leaves a file whose header covers all but its last second. A pipe or a device
// cannot be patched and gets the streaming form, sizes 0xFFFFFFFF ("up to the end"), from the
// start.
//
// When a write fails (a full disk, a size limit, a reader gone) the failure is reported once
// (output/report.h), nothing more is written, and Close cuts a regular file back to its last
// whole frame and patches the header, so what did reach the disk still plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/output_file.h"

namespace sound {

// A mixed value in -1..1 (clamped) as the 16-bit sample the capture holds.
std::int16_t ToPcm16(float x);

class WavWriter {
 public:
  static constexpr std::size_t kHeaderBytes = 80;
  // The largest RIFF size a plain RIFF header can hold.
  static constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull;

  // riff_limit: past this RIFF size the file is closed as RF64 (tests pass a small one).
  explicit WavWriter(std::uint64_t riff_limit = kRiffLimit);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False (reported) when the file cannot be created.
  bool Open(const std::string& path);
  // Float stereo frames in -1..1 (clamped again here), as 16-bit. False once a write failed.
  bool Write(const float* stereo, std::size_t frames);
  // Sends what is buffered and brings the header up to date, leaving the file open for more:
  // it plays whole as it is now. False once anything failed.
  bool Flush();
  // Patches the sizes and closes; false when anything failed. Safe to repeat.
  bool Close();

 private:
  std::uint64_t riff_limit_;
  output::OutputFile file_{"the audio capture"};
  // Sends what is buffered and writes the header for what is on the file now.
  void PatchHeader();

  std::uint64_t frames_ = 0;
  std::uint64_t frames_at_patch_ = 0;
};

}  // namespace sound
