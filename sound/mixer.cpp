/*
 * Sums one tune and the effect voices into a buffer of stereo floats. Play and StartMusic only set
 * up state that Render then advances: RenderMusic overwrites the start of the buffer, silence
 * fills the rest, RenderVoice adds each active voice and the limiter comes last. A voice that ends
 * while rendering keeps its sample until a later change drops it, so Render itself frees nothing.
 */
#include "sound/mixer.h"

#include <algorithm>

#include "sound/output.h"

namespace sound {

// limiter_ is built from rate_hz_, which is declared before it and so already holds the corrected
// rate. An empty ahead_ makes RenderMusic read straight into the output.
Mixer::Mixer(int rate_hz, std::size_t music_read_ahead_frames)
    : rate_hz_(rate_hz > 0 ? rate_hz : kOutputRateHz), ahead_(2 * music_read_ahead_frames), limiter_(rate_hz_) {}

void Mixer::SetChannels(int open_channels, int auto_channels) {
  voices_.assign(static_cast<std::size_t>(std::max(open_channels, 0)), Voice{});
  auto_channels_ = std::clamp(auto_channels, 0, open_channels);
}

int Mixer::PickAutoChannel() const {
  const int n = open_channels();
  int oldest = -1;
  // With 8 open channels, 3 of them automatic, this looks at 5, 6 and 7.
  for (int c = n - auto_channels_; c < n; ++c) {
    const Voice& v = voices_[static_cast<std::size_t>(c)];
    if (!v.active) return c;
    if (oldest < 0 || v.started < voices_[static_cast<std::size_t>(oldest)].started) oldest = c;
  }
  return oldest;
}

void Mixer::Play(int channel, std::shared_ptr<const Sample> sample, std::uint32_t rate_hz, unsigned volume,
                 int panning, std::uint32_t play_handle) {
  if (channel < 0 || channel >= open_channels() || !sample) return;
  Voice& v = voices_[static_cast<std::size_t>(channel)];
  v.sample = std::move(sample);
  v.pos = 0;
  // Source frames per output frame: 24000 Hz on a 48000 Hz device gives 0.5, stored as 1 << 31.
  v.step = (static_cast<std::uint64_t>(rate_hz) << 32) / static_cast<std::uint64_t>(rate_hz_);
  // Linear panning with the centre at full level on both sides, as a DOS mixer's pan table.
  const float level = static_cast<float>(std::min(volume, 64u)) / 64.0f;
  const int pan = std::clamp(panning, -64, 64);
  // Panning only lowers the far side: pan 32 gives left 32/64 and right min(96, 64)/64, so half
  // and full.
  v.gain_left = level * static_cast<float>(std::min(64 - pan, 64)) / 64.0f;
  v.gain_right = level * static_cast<float>(std::min(64 + pan, 64)) / 64.0f;
  v.handle = play_handle;
  v.started = ++start_counter_;
  // A sample without frames stays inactive, since a looped one would leave RenderVoice no frame to
  // wrap to.
  v.active = v.sample->frames() > 0;
}

bool Mixer::Stop(std::uint32_t play_handle) {
  for (Voice& v : voices_) {
    // An ended voice keeps its old handle, so active has to be tested too.
    if (v.active && v.handle == play_handle) {
      v.active = false;
      v.sample.reset();
      return true;
    }
  }
  return false;
}

void Mixer::StopSample(const Sample* sample) {
  for (Voice& v : voices_) {
    // Ended voices match as well, because they still hold a reference to the sample.
    if (v.sample.get() == sample) {
      v.active = false;
      v.sample.reset();
    }
  }
}

void Mixer::StopVoices() {
  for (Voice& v : voices_) {
    v.active = false;
    v.sample.reset();
  }
}

int Mixer::ActiveVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Mixer::StartMusic(openmpt_module* module, bool loop) {
  // This also drops what was read ahead of the previous tune, which would otherwise be heard
  // first.
  StopMusic();
  music_ = module;
  if (music_ == nullptr) return;
  openmpt_module_set_repeat_count(music_, loop ? -1 : 0);
  openmpt_module_set_position_order_row(music_, 0, 0);
}

void Mixer::StopMusic() {
  music_ = nullptr;
  ahead_at_ = ahead_frames_ = 0;
  music_ending_ = false;
}

void Mixer::RenderVoice(Voice& v, float* out, std::size_t frames) {
  const Sample& s = *v.sample;
  const std::size_t n = s.frames();
  const float* d = s.data.data();
  const bool stereo = s.channels == 2;
  for (std::size_t i = 0; i < frames; ++i) {
    std::size_t at = static_cast<std::size_t>(v.pos >> 32);
    if (at >= n) {
      if (!s.loop) {
        v.active = false;  // the sample itself is released on the main thread
        return;
      }
      // Subtracting the length keeps the fraction: in a loop of 100 frames, 100.25 goes on at
      // 0.25. A step longer than the loop can still land past the end, and then playing restarts
      // at 0.
      v.pos -= static_cast<std::uint64_t>(n) << 32;
      at = static_cast<std::size_t>(v.pos >> 32);
      if (at >= n) {
        v.pos = 0;
        at = 0;
      }
    }
    // Linear interpolation towards the next frame; the last frame holds its value.
    std::size_t next = at + 1 < n ? at + 1 : (s.loop ? 0 : at);
    const float f = static_cast<float>(v.pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    float left, right;
    if (stereo) {
      left = d[2 * at] + (d[2 * next] - d[2 * at]) * f;
      right = d[2 * at + 1] + (d[2 * next + 1] - d[2 * at + 1]) * f;
    } else {
      left = right = d[at] + (d[next] - d[at]) * f;
    }
    out[2 * i] += left * v.gain_left;
    out[2 * i + 1] += right * v.gain_right;
    v.pos += v.step;
  }
}

std::size_t Mixer::RenderMusic(float* out, std::size_t frames) {
  std::size_t done = 0;
  if (ahead_.empty()) {
    // Straight into the output, in the player's chunks, and scaled in place.
    while (done < frames) {
      const std::size_t want = std::min(frames - done, kMusicChunkFrames);
      float* chunk = out + 2 * done;
      const std::size_t got = openmpt_module_read_interleaved_float_stereo(music_, rate_hz_, want, chunk);
      for (std::size_t i = 0; i < 2 * got; ++i) chunk[i] *= kMusicGain;
      done += got;
      if (got < want) break;
    }
    return done;
  }
  while (done < frames) {
    if (ahead_at_ == ahead_frames_) {
      // Reached only once the buffer is used up, so the frames of a last, short read are still
      // mixed.
      if (music_ending_) break;
      const std::size_t want = ahead_.size() / 2;
      ahead_frames_ = openmpt_module_read_interleaved_float_stereo(music_, rate_hz_, want, ahead_.data());
      ahead_at_ = 0;
      music_ending_ = ahead_frames_ < want;
      continue;
    }
    const std::size_t take = std::min(frames - done, ahead_frames_ - ahead_at_);
    const float* from = ahead_.data() + 2 * ahead_at_;
    float* to = out + 2 * done;
    for (std::size_t i = 0; i < 2 * take; ++i) to[i] = from[i] * kMusicGain;
    ahead_at_ += take;
    done += take;
  }
  return done;
}

void Mixer::Render(float* out, std::size_t frames) {
  // Whatever the music does not cover is silence.
  std::size_t done = 0;
  if (music_ != nullptr) {
    done = RenderMusic(out, frames);
    // Only the pointer is forgotten; the module stays its owner's. A tune ending exactly with a
    // buffer is noticed at the next Render, which gets 0 frames.
    if (done < frames) StopMusic();  // the song has ended (it was not looped)
  }
  std::fill(out + 2 * done, out + 2 * frames, 0.0f);
  for (Voice& v : voices_)
    if (v.active) RenderVoice(v, out, frames);
  limiter_.Process(out, frames);
}

}  // namespace sound
