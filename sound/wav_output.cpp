/*
 * Turns elapsed machine time into mixed audio: Sync works out how many frames are due, pulls them
 * from the attached Mixer in blocks, and hands each block to a WavWriter, a MixTap or both. The
 * two Make functions differ in ownership: one output closes its writer, the other only flushes a
 * borrowed one. Sync renders nothing until a mixer is attached, and Close detaches it, so a later
 * Sync does nothing.
 */
#include "sound/wav_output.h"

#include <algorithm>
#include <vector>

#include "sound/mixer.h"
#include "sound/wav_writer.h"

namespace sound {
namespace {

constexpr std::size_t kBlockFrames = 512;

class WavOutput final : public Output {
 public:
  WavOutput(std::unique_ptr<WavWriter> owned, WavWriter* writer, std::uint64_t start_us, MixTap* tap)
      : start_us_(start_us), tap_(tap), owned_(std::move(owned)), writer_(writer), buffer_(2 * kBlockFrames),
        pcm_(tap ? 2 * kBlockFrames : 0) {
    if (tap_) tap_->Begin(start_us);
  }

  const char* name() const override { return "wav"; }
  int rate_hz() const override { return kOutputRateHz; }
  void Attach(Mixer* mixer) override { mixer_ = mixer; }

  // The target is counted from start_us_, not from the last call, so rounding down never adds up:
  // 1000 us gives 48 frames, and 1030 us gives 49 (49.44), of which one is new.
  void Sync(std::uint64_t now_us) override {
    if (mixer_ == nullptr || now_us <= start_us_) return;
    // Frame n covers machine time start + n / kOutputRateHz s; render every frame that has begun.
    const std::uint64_t target = (now_us - start_us_) * kOutputRateHz / 1000000u;
    // A capture that failed (reported once) is not rendered further: nobody hears it.
    if (failed_ && !tap_) rendered_ = target;
    while (rendered_ < target) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(target - rendered_, kBlockFrames));
      mixer_->Render(buffer_.data(), n);
      // After a failed write the writer gets no more blocks, but a tap still receives each one.
      if (writer_ && !failed_ && !writer_->Write(buffer_.data(), n)) failed_ = true;
      if (tap_) {
        for (std::size_t i = 0; i < 2 * n; ++i) pcm_[i] = ToPcm16(buffer_[i]);
        tap_->Take(pcm_.data(), n);
      }
      rendered_ += n;
    }
  }

  bool Close() override {
    // failed_ is tested last so that the writer is closed or flushed even after a failed write.
    const bool ok = (!writer_ || (owned_ ? writer_->Close() : writer_->Flush())) && !failed_;
    mixer_ = nullptr;
    return ok;
  }

 private:
  std::uint64_t start_us_;
  std::uint64_t rendered_ = 0;
  bool failed_ = false;
  MixTap* tap_;
  Mixer* mixer_ = nullptr;
  std::unique_ptr<WavWriter> owned_;  // null: the session's file, or none
  WavWriter* writer_;                 // null: no file, only the tap
  std::vector<float> buffer_;
  std::vector<std::int16_t> pcm_;
};

}  // namespace

std::unique_ptr<Output> OpenWavOutput(const std::string& path, std::uint64_t start_us) {
  auto writer = std::make_unique<WavWriter>();
  if (!writer->Open(path)) return nullptr;
  return MakeWavOutput(std::move(writer), start_us);
}

std::unique_ptr<Output> MakeWavOutput(std::unique_ptr<WavWriter> writer, std::uint64_t start_us, MixTap* tap) {
  // Taken before the move, which leaves writer null; the WavWriter itself stays at the same
  // address.
  WavWriter* w = writer.get();
  return std::make_unique<WavOutput>(std::move(writer), w, start_us, tap);
}

std::unique_ptr<Output> MakeWavOutputOnto(WavWriter& session, std::uint64_t start_us, MixTap* tap) {
  return std::make_unique<WavOutput>(nullptr, &session, start_us, tap);
}

}  // namespace sound
