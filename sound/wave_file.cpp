/*
 * Parses a WAVE image held in memory into interleaved float values. ParseWave walks the chunks
 * until it has a format and a data range, in either order, then checks the encoding and decodes
 * value by value. It writes to out only after every check has passed, so an error leaves the
 * caller's sample as it was.
 */
#include "sound/wave_file.h"

#include <cstring>

#include "sound/soundkit.h"

namespace sound {
namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would not fit
  // when shifted by 24.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct Format {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate_hz = 0;
  std::uint16_t bits = 0;
};

// WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its sub-format GUID.
int ReadFormat(const std::uint8_t* p, std::size_t size, Format& f) {
  // Sixteen bytes cover the last basic field read, bits at offset 14; the extensible form needs
  // its full 40 before the GUID at offset 24 is read.
  if (size < 16) return MIDAS_ERR_NOT_WAVE;
  f.tag = Le16(p);
  f.channels = Le16(p + 2);
  f.rate_hz = Le32(p + 4);
  f.bits = Le16(p + 14);
  if (f.tag == kFormatExtensible) {
    if (size < 40) return MIDAS_ERR_NOT_WAVE;
    f.tag = Le16(p + 24);
  }
  return MIDAS_OK;
}

// Reads one value, not a frame. Every width but 8, 16 and 24 falls to the float case, so the
// caller must have checked the format first.
float Decode(const std::uint8_t* p, const Format& f) {
  switch (f.bits) {
    case 8:  // unsigned, silence at 128
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<std::int16_t>(Le16(p)) / 32768.0f;
    case 24: {
      // The three bytes go into the top of the word so that the sign bit lands in bit 31, and the
      // shift back by 8 extends it: FF FF FF becomes -1, then -1/8388608.
      std::int32_t v = static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                                 (static_cast<std::uint32_t>(p[1]) << 16) |
                                                 (static_cast<std::uint32_t>(p[2]) << 24));
      return static_cast<float>(v >> 8) / 8388608.0f;
    }
    default: {  // 32-bit float
      std::uint32_t bits = Le32(p);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      if (!(v == v)) return 0.0f;  // NaN would poison the whole mix
      if (v > 1.0f) return 1.0f;
      if (v < -1.0f) return -1.0f;
      return v;
    }
  }
}

}  // namespace

int ParseWave(const std::uint8_t* bytes, std::size_t size, Sample& out) {
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return MIDAS_ERR_NOT_WAVE;
  // The RIFF size lies too often to be of use either way: the chunks run to the end of the
  // file, and the walk stops once both chunks it needs are found.
  const std::size_t end = size;

  Format format;
  bool have_format = false;
  const std::uint8_t* data = nullptr;
  std::size_t data_size = 0;
  std::size_t pos = 12;
  // pos never passes end (it starts at 12, and size is at least 12), so the unsigned subtraction
  // cannot wrap.
  while (end - pos >= 8) {
    const std::uint8_t* id = bytes + pos;
    // Held in 64 bits so that a size of 0xFFFFFFFF plus its pad byte cannot wrap round and send
    // the walk backwards.
    std::uint64_t chunk_size = Le32(bytes + pos + 4);
    std::size_t body = pos + 8;
    std::size_t avail = end - body;
    std::size_t take = chunk_size < avail ? static_cast<std::size_t>(chunk_size) : avail;
    // The first chunk of each kind counts; later duplicates are passed over.
    if (std::memcmp(id, "fmt ", 4) == 0 && !have_format) {
      int err = ReadFormat(bytes + body, take, format);
      if (err != MIDAS_OK) return err;
      have_format = true;
    } else if (std::memcmp(id, "data", 4) == 0 && data == nullptr) {
      data = bytes + body;
      data_size = take;
    }
    if (have_format && data != nullptr) break;
    // Odd-sized chunks carry one pad byte.
    std::uint64_t next = body + chunk_size + (chunk_size & 1);
    if (next >= end) break;
    pos = static_cast<std::size_t>(next);
  }
  if (!have_format || data == nullptr) return MIDAS_ERR_NOT_WAVE;

  bool pcm_ok = format.tag == kFormatPcm && (format.bits == 8 || format.bits == 16 || format.bits == 24);
  bool float_ok = format.tag == kFormatFloat && format.bits == 32;
  if (!pcm_ok && !float_ok) return MIDAS_ERR_WAVE_ENCODING;
  if (format.channels < 1 || format.channels > 2 || format.rate_hz == 0) return MIDAS_ERR_WAVE_ENCODING;

  std::size_t bytes_per_value = format.bits / 8u;
  // Worked out from width and channels, since the file's own block size is not read. The checks
  // above keep it from being zero: 16-bit stereo gives 4, so 10 data bytes make 2 frames.
  std::size_t frame_bytes = bytes_per_value * format.channels;
  std::size_t frames = data_size / frame_bytes;  // a partial last frame is dropped
  out.channels = format.channels;
  out.file_rate_hz = format.rate_hz;
  // An empty data chunk, or one shorter than a frame, gives an empty sample and still returns
  // MIDAS_OK.
  out.data.resize(frames * format.channels);
  for (std::size_t i = 0; i < out.data.size(); ++i) out.data[i] = Decode(data + i * bytes_per_value, format);
  return MIDAS_OK;
}

}  // namespace sound
