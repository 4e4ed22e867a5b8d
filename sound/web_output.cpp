#include "sound/web_output.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "sound/mixer.h"

namespace {

// Page side, host/web/page/vexalune.js. The rate is 0 when the page has no audio context.
EM_JS(int, vx_audio_rate_hz, (), { return Module.vxAudioRateHz(); });
EM_JS(void, vx_audio_block, (const float* stereo, int frames), { Module.vxAudioBlock(stereo, frames); });

}  // namespace

namespace sound {
namespace {

// The page takes the mix once for each time the game hands it the thread (an animation frame):
// whatever has been rendered by then goes in one block, so a shot is heard with the frame that
// shows it and the page is not called for every timer tick. A block is sent sooner only when
// it is full: about 85 ms at 48 kHz, longer than any frame the page runs.
constexpr std::size_t kBlockFrames = 4096;

class WebOutput;
// The one output of the page, for the page's call (vx_audio_flush below).
WebOutput* g_output = nullptr;

class WebOutput final : public Output {
 public:
  WebOutput(int rate_hz, std::uint64_t start_us) : rate_hz_(rate_hz), start_us_(start_us), block_(2 * kBlockFrames) {
    g_output = this;
  }
  ~WebOutput() override {
    if (g_output == this) g_output = nullptr;
  }
  WebOutput(const WebOutput&) = delete;
  WebOutput& operator=(const WebOutput&) = delete;

  const char* name() const override { return "web"; }
  int rate_hz() const override { return rate_hz_; }
  void Attach(Mixer* mixer) override { mixer_ = mixer; }
  // The mix is rendered at every timer tick, a few hundred frames at a time; the tune is read
  // from the player in one long piece instead, which costs the page a fraction of as many
  // reads. What the game does to the music still acts at the frame it is done.
  std::size_t music_read_ahead_frames() const override { return kBlockFrames; }

  void Sync(std::uint64_t now_us) override {
    if (mixer_ == nullptr || now_us <= start_us_) return;
    // Frame n covers machine time start + n / rate; render every frame that has begun.
    const std::uint64_t target = (now_us - start_us_) * static_cast<std::uint64_t>(rate_hz_) / 1000000u;
    while (rendered_ < target) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(target - rendered_, kBlockFrames - filled_));
      mixer_->Render(block_.data() + 2 * filled_, n);
      filled_ += n;
      rendered_ += n;
      if (filled_ == kBlockFrames) Flush();
    }
  }

  bool Close() override {
    Flush();
    mixer_ = nullptr;
    return true;
  }

  void Flush() {
    if (filled_ > 0) vx_audio_block(block_.data(), static_cast<int>(filled_));
    filled_ = 0;
  }

 private:

  int rate_hz_;
  std::uint64_t start_us_;
  std::uint64_t rendered_ = 0;
  std::size_t filled_ = 0;
  Mixer* mixer_ = nullptr;
  std::vector<float> block_;
};

}  // namespace

std::unique_ptr<Output> OpenWebOutput(std::uint64_t start_us) {
  const int rate = vx_audio_rate_hz();
  if (rate < 8000 || rate > 384000) return nullptr;
  return std::make_unique<WebOutput>(rate, start_us);
}

}  // namespace sound

// The page's call as the game hands it the thread (page/vexalune-page.js): the mix rendered so
// far goes to Web Audio now.
extern "C" EMSCRIPTEN_KEEPALIVE void vx_audio_flush() {
  if (sound::g_output != nullptr) sound::g_output->Flush();
}
