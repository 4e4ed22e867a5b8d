#include "sound/wav_writer.h"

#include <algorithm>
#include <cmath>

#include "sound/output.h"

namespace sound {
namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBytesPerFrame = 4;
constexpr std::size_t kHeaderBytes = 44;
// A RIFF size is 32 bits; past that the file stops growing rather than wrap its sizes.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void MakeHeader(std::uint8_t* h, std::uint32_t data_bytes) {
  std::copy_n("RIFF", 4, h);
  Put32(h + 4, 36 + data_bytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, kChannels);
  Put32(h + 24, kOutputRateHz);
  Put32(h + 28, kOutputRateHz * kBytesPerFrame);
  Put16(h + 32, kBytesPerFrame);
  Put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  Put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  frames_ = 0;
  failed_ = false;
  std::uint8_t header[kHeaderBytes];
  MakeHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
  return !failed_;
}

bool WavWriter::Write(const float* stereo, std::size_t frames) {
  if (file_ == nullptr || failed_) return false;
  std::uint8_t buffer[4096];
  std::size_t values = 2 * frames;
  std::size_t i = 0;
  while (i < values) {
    const std::uint64_t room_values = (kMaxDataBytes / kBytesPerFrame - frames_) * kChannels;
    if (room_values == 0) return true;
    std::size_t n = std::min<std::size_t>(values - i, sizeof buffer / 2);
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, room_values));
    for (std::size_t k = 0; k < n; ++k) {
      float x = std::clamp(stereo[i + k], -1.0f, 1.0f);
      auto v = static_cast<std::int16_t>(std::lrint(x * 32767.0f));
      Put16(buffer + 2 * k, static_cast<std::uint16_t>(v));
    }
    if (std::fwrite(buffer, 2, n, file_) != n) {
      failed_ = true;
      return false;
    }
    frames_ += n / 2;
    i += n;
  }
  return true;
}

bool WavWriter::Close() {
  if (file_ == nullptr) return !failed_;
  std::uint8_t header[kHeaderBytes];
  MakeHeader(header, static_cast<std::uint32_t>(frames_ * kBytesPerFrame));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header)
    failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace sound
