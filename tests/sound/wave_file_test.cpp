// The WAVE reader from bytes: what each accepted encoding decodes to, how the chunk walk
// copes with padding, order and lying sizes, and what it refuses.
#include "sound/wave_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/soundkit.h"
#include "tests/sound/fixtures.h"

namespace {

using sound_test::Bytes;
using sound_test::Chunk;
using sound_test::MakeWave;
using sound_test::Pcm16;
using sound_test::WaveParts;

// Fills in only the fields most cases vary; the rest keep WaveParts' defaults until a case
// overrides them. Nothing is checked here, so a refused case can ask for 0 channels or 12 bits
// just as easily.
WaveParts Parts(std::uint16_t channels, std::uint16_t bits, Bytes data) {
  WaveParts s;
  s.channels = channels;
  s.bits = bits;
  s.data = std::move(data);
  return s;
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores. The values are interleaved by channel.
struct Accepted {
  std::string name;
  Bytes file;
  int channels;
  std::vector<float> values;
};

class WaveAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(WaveAccepted, DecodesToTheExpectedValues) {
  const Accepted& c = GetParam();
  sound::Sample s;
  ASSERT_EQ(sound::ParseWave(c.file.data(), c.file.size(), s), MIDAS_OK);
  EXPECT_EQ(s.channels, c.channels);
  // Must stop the test on a mismatch, since the loop below indexes both vectors by the expected
  // count.
  ASSERT_EQ(s.data.size(), c.values.size());
  // The tolerance is about three steps of 16-bit audio (1/32768 is roughly 0.00003) and far below
  // one 8-bit step (1/128).
  for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(s.data[i], c.values[i], 1e-4) << "value " << i;
}

std::vector<Accepted> AcceptedCases() {
  std::vector<Accepted> v;
  // 8-bit samples are unsigned with 128 as silence: (0 - 128) / 128 = -1 and (255 - 128) / 128 =
  // 127/128.
  v.push_back({"u8_mono", MakeWave(Parts(1, 8, {0, 128, 255})), 1, {-1.0f, 0.0f, 127 / 128.0f}});
  // Two frames, left before right: (-1, 0.5), then (0, 32767/32768).
  v.push_back({"s16_stereo", MakeWave(Parts(2, 16, Pcm16({-32768, 16384, 0, 32767}))), 2,
               {-1.0f, 0.5f, 0.0f, 32767 / 32768.0f}});
  // Low byte first: 00 00 80 is 0x800000, the most negative 24-bit value, and 00 00 40 is
  // 0x400000, half of full scale.
  v.push_back({"s24_mono", MakeWave(Parts(1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40})), 1, {-1.0f, 0.5f}});
  WaveParts flt = Parts(1, 32, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x40});  // 0.5, 2.0 (clamped)
  // Tag 3 marks IEEE float samples; the 32-bit width alone does not say so.
  flt.tag = 3;
  v.push_back({"float_clamped", MakeWave(flt), 1, {0.5f, 1.0f}});
  // An odd-sized chunk ahead of fmt carries a pad byte; skipping it wrongly loses the format.
  WaveParts odd = Parts(1, 8, {128, 255});
  odd.before_fmt = Chunk("LIST", {'a', 'b', 'c'});
  v.push_back({"odd_chunk_padding", MakeWave(odd), 1, {0.0f, 127 / 128.0f}});
  // The samples turn up before their format is known, so the reader has to hold on to where they
  // are until it has seen fmt.
  WaveParts first = Parts(1, 8, {0});
  first.data_first = true;
  v.push_back({"data_before_fmt", MakeWave(first), 1, {-1.0f}});
  // A data size left at its maximum by an unfinished writer, and a RIFF size that lies.
  WaveParts lying = Parts(1, 16, Pcm16({100, 200}));
  // Only four bytes of samples follow, so the size has to be cut to what the file holds, without
  // overflowing when it is added to an offset.
  lying.data_size = 0xFFFFFFFF;
  lying.riff_size = 4;
  v.push_back({"sizes_that_lie", MakeWave(lying), 1, {100 / 32768.0f, 200 / 32768.0f}});
  // Three bytes of 16-bit stereo: not even one whole frame.
  v.push_back({"partial_frame_dropped", MakeWave(Parts(2, 16, {1, 2, 3})), 2, {}});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Encodings, WaveAccepted, testing::ValuesIn(AcceptedCases()),
                         [](const auto& info) { return info.param.name; });

struct Refused {
  std::string name;
  Bytes file;
  int code;
};

class WaveRefused : public testing::TestWithParam<Refused> {};

TEST_P(WaveRefused, GivesItsCode) {
  const Refused& c = GetParam();
  sound::Sample s;
  EXPECT_EQ(sound::ParseWave(c.file.data(), c.file.size(), s), c.code);
}

// The cut cases slice one well-formed file, so the missing tail is the only thing wrong with them.
// Byte 10 falls inside the 12-byte RIFF header, byte 30 inside the fmt body (20 to 35), and byte
// 36 is just past it.
std::vector<Refused> RefusedCases() {
  const Bytes good = MakeWave(Parts(1, 16, Pcm16({1, 2, 3, 4})));
  std::vector<Refused> v;
  v.push_back({"empty", {}, MIDAS_ERR_NOT_WAVE});
  // Long enough and with WAVE in its place, so only the first four letters can cause the refusal.
  v.push_back({"not_riff", Bytes{'M', '.', 'K', '.', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, MIDAS_ERR_NOT_WAVE});
  v.push_back({"cut_in_header", Bytes(good.begin(), good.begin() + 10), MIDAS_ERR_NOT_WAVE});
  v.push_back({"cut_in_fmt", Bytes(good.begin(), good.begin() + 30), MIDAS_ERR_NOT_WAVE});
  v.push_back({"no_data_chunk", Bytes(good.begin(), good.begin() + 36), MIDAS_ERR_NOT_WAVE});
  WaveParts adpcm = Parts(1, 4, {1, 2});
  adpcm.tag = 2;
  v.push_back({"adpcm", MakeWave(adpcm), MIDAS_ERR_WAVE_ENCODING});
  v.push_back({"four_channels", MakeWave(Parts(4, 16, Pcm16({1, 2, 3, 4}))), MIDAS_ERR_WAVE_ENCODING});
  v.push_back({"twelve_bits", MakeWave(Parts(1, 12, {1, 2})), MIDAS_ERR_WAVE_ENCODING});
  v.push_back({"zero_channels", MakeWave(Parts(0, 16, {1, 2})), MIDAS_ERR_WAVE_ENCODING});
  // Channels, bits and tag are all acceptable here, which leaves the rate as the sole reason to
  // refuse.
  WaveParts no_rate = Parts(1, 16, {1, 2});
  no_rate.rate_hz = 0;
  v.push_back({"zero_rate", MakeWave(no_rate), MIDAS_ERR_WAVE_ENCODING});
  return v;
}

INSTANTIATE_TEST_SUITE_P(BadFiles, WaveRefused, testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
