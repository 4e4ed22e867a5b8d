/*
 * Converts float frames to 16-bit PCM and appends them behind a fixed 80-byte header, whose sizes
 * are rewritten in place as a regular file grows. Open must succeed before Write; Write, Flush and
 * Close all reach the header through PatchHeader. The sizes come from what is on the file, while
 * the frame counters only decide when the next patch is due.
 */
#include "sound/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/output.h"

namespace sound {
namespace {

// Shifts give little-endian bytes on any host; bits of v above the low 16 are dropped.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v));
  Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBytesPerFrame = 4;
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
// The offsets follow from the chunk sizes: 12 + 36 = 48, 48 + 24 = 72, and 72 + 8 = 80. JUNK and
// ds64 take the same room, so changing form never moves the samples.
constexpr std::size_t kJunkAt = 12;   // the JUNK / ds64 chunk, 8 + 28 bytes
constexpr std::size_t kFmtAt = 48;    // "fmt ", 8 + 16 bytes
constexpr std::size_t kDataAt = 72;   // "data" and its size; the frames follow
static_assert(kDataAt + 8 == WavWriter::kHeaderBytes);

enum class Form { kRiff, kRf64, kStream };

// The header for data_bytes of frames in the given form.
void MakeHeader(std::uint8_t* h, Form form, std::uint64_t data_bytes) {
  std::memset(h, 0, WavWriter::kHeaderBytes);
  // A RIFF size leaves out its own id and size field, 8 bytes: one second of sound is 192000 data
  // bytes and a RIFF size of 192072.
  const std::uint64_t riff_bytes = WavWriter::kHeaderBytes - 8 + data_bytes;
  std::memcpy(h, form == Form::kRf64 ? "RF64" : "RIFF", 4);
  Put32(h + 4, form == Form::kRiff ? static_cast<std::uint32_t>(riff_bytes) : kUnknown);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + kJunkAt, form == Form::kRf64 ? "ds64" : "JUNK", 4);
  Put32(h + kJunkAt + 4, 28);
  if (form == Form::kRf64) {
    Put64(h + kJunkAt + 8, riff_bytes);
    Put64(h + kJunkAt + 16, data_bytes);
    Put64(h + kJunkAt + 24, data_bytes / kBytesPerFrame);
    // 4 bytes of table length: 0, no other chunk is larger than 4 GiB.
  }
  std::memcpy(h + kFmtAt, "fmt ", 4);
  Put32(h + kFmtAt + 4, 16);
  Put16(h + kFmtAt + 8, 1);  // PCM
  Put16(h + kFmtAt + 10, kChannels);
  Put32(h + kFmtAt + 12, kOutputRateHz);
  Put32(h + kFmtAt + 16, kOutputRateHz * kBytesPerFrame);
  Put16(h + kFmtAt + 20, kBytesPerFrame);
  Put16(h + kFmtAt + 22, 16);
  std::memcpy(h + kDataAt, "data", 4);
  Put32(h + kDataAt + 4, form == Form::kRiff ? static_cast<std::uint32_t>(data_bytes) : kUnknown);
}

}  // namespace

// The scale is the same both ways, so -1 becomes -32767 and -32768 is never produced.
std::int16_t ToPcm16(float x) {
  return static_cast<std::int16_t>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

WavWriter::WavWriter(std::uint64_t riff_limit) : riff_limit_(std::min(riff_limit, kRiffLimit)) {}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path) {
  Close();
  frames_ = 0;
  frames_at_patch_ = 0;
  if (!file_.Open(path)) return false;
  std::uint8_t header[kHeaderBytes];
  MakeHeader(header, file_.regular() ? Form::kRiff : Form::kStream, 0);
  return file_.Write(header, sizeof header);
}

bool WavWriter::Write(const float* stereo, std::size_t frames) {
  std::uint8_t buffer[4096];
  const std::size_t values = kChannels * frames;
  for (std::size_t i = 0; i < values;) {
    // At most 2048 values, 1024 stereo frames, go out at once; the even count keeps a frame from
    // being split between two writes.
    const std::size_t n = std::min<std::size_t>(values - i, sizeof buffer / 2);
    for (std::size_t k = 0; k < n; ++k) {
      Put16(buffer + 2 * k, static_cast<std::uint16_t>(ToPcm16(stereo[i + k])));
    }
    if (!file_.Write(buffer, 2 * n)) return false;
    frames_ += n / kChannels;
    i += n;
  }
  if (file_.regular() && frames_ - frames_at_patch_ >= kOutputRateHz) {
    PatchHeader();
    frames_at_patch_ = frames_;
  }
  return !file_.failed();
}

void WavWriter::PatchHeader() {
  // Flushed first, so that on_file() takes in the buffered frames before the sizes are worked out.
  file_.Flush();
  if (file_.on_file() < kHeaderBytes) return;
  // Only whole frames that reached the disk count; a failed write may have left part of one.
  const std::uint64_t data_bytes = (file_.on_file() - kHeaderBytes) / kBytesPerFrame * kBytesPerFrame;
  // With 1087 bytes on the file, 1007 follow the header; the division keeps 1004, so the file is
  // cut to 1084.
  if (file_.failed()) file_.TruncateTo(kHeaderBytes + data_bytes);
  std::uint8_t header[kHeaderBytes];
  // At the default limit, plain RIFF holds up to 4294967220 data bytes; one more frame makes it
  // RF64.
  MakeHeader(header, kHeaderBytes - 8 + data_bytes > riff_limit_ ? Form::kRf64 : Form::kRiff, data_bytes);
  file_.WriteAt(0, header, sizeof header);
}

bool WavWriter::Flush() {
  if (!file_.is_open()) return !file_.failed();
  if (file_.regular()) {
    PatchHeader();
    frames_at_patch_ = frames_;
  } else {
    file_.Flush();
  }
  return !file_.failed();
}

bool WavWriter::Close() {
  if (!file_.is_open()) return !file_.failed();
  // The result can be ignored here because the file has to be closed either way, and file_.Close()
  // gives the answer.
  Flush();
  return file_.Close();
}

}  // namespace sound
