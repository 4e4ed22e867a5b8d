// The mixer: the module and the effect voices summed into float stereo at the device rate.
//
// Who calls: the kit, on the main thread, to change what plays (always under the device's
// lock when an SDL device mixes on its own thread); the device, to render (SDL's audio thread,
// or the main thread when the mix goes to a WAV file in step with machine time). Render never
// allocates, frees or locks, so it is safe on SDL's thread.
//
// Levels: the music at a modest gain and the effects at full, so that a shot stays audible over
// the tune; the sum goes through a limiter (sound/limiter.h), so it never reaches full scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "sound/limiter.h"
#include "sound/sample.h"

namespace sound {

class Mixer {
 public:
  static constexpr float kMusicGain = 0.5f;
  static constexpr std::size_t kMusicChunkFrames = 512;

  // music_read_ahead_frames 0: the tune is read from the player just as each Render asks, in
  // pieces of at most kMusicChunkFrames, which a capture needs, since the player's output
  // depends a little (the last bit) on how it is asked. Else it is read that many frames at
  // a time, ahead of the mix: a sound card asks for one short buffer at a time with a sleep
  // in between, and the player costs several times as much when it starts cold.
  explicit Mixer(int rate_hz, std::size_t music_read_ahead_frames = 0);

  int rate_hz() const { return rate_hz_; }

  // Channel layout: open_channels voices, the last auto_channels of them automatic effect
  // channels. Cuts every voice.
  void SetChannels(int open_channels, int auto_channels);
  int open_channels() const { return static_cast<int>(voices_.size()); }
  int auto_channels() const { return auto_channels_; }

  // A free automatic effect channel (the lowest), else the one that has played longest;
  // -1 when there are none.
  int PickAutoChannel() const;
  // Starts the sample on that channel (0..open-1), cutting what played there. rate_hz is the
  // playback rate of the sample's frames; volume 0..64; panning -64..64.
  void Play(int channel, std::shared_ptr<const Sample> sample, std::uint32_t rate_hz, unsigned volume, int panning,
            std::uint32_t play_handle);
  // Cuts the voice playing under that handle; false when none does (ended or replaced).
  bool Stop(std::uint32_t play_handle);
  // Cuts every voice playing this sample (before the sample is freed).
  void StopSample(const Sample* sample);
  void StopVoices();
  int ActiveVoices() const;

  // Music: the module is borrowed; the caller keeps it alive until StopMusic.
  void StartMusic(openmpt_module* module, bool loop);
  void StopMusic();

  // Mixes frames stereo frames (2 * frames floats, left first) into out, replacing its contents.
  void Render(float* out, std::size_t frames);

 private:
  struct Voice {
    std::shared_ptr<const Sample> sample;
    std::uint64_t pos = 0;   // frame position, 32.32 fixed point
    std::uint64_t step = 0;  // frames per output frame, 32.32 fixed point
    float gain_left = 0.0f;
    float gain_right = 0.0f;
    std::uint32_t handle = 0;
    std::uint64_t started = 0;  // order of starting, for the longest-playing choice
    bool active = false;
  };
  void RenderVoice(Voice& v, float* out, std::size_t frames);
  // The next frames of the tune into out, scaled; returns how many it had (fewer at its end).
  std::size_t RenderMusic(float* out, std::size_t frames);

  int rate_hz_;
  int auto_channels_ = 0;
  std::vector<Voice> voices_;
  std::uint64_t start_counter_ = 0;
  openmpt_module* music_ = nullptr;
  std::vector<float> ahead_;       // read ahead: 2 * frames, made once
  std::size_t ahead_at_ = 0;       // frames of it already mixed
  std::size_t ahead_frames_ = 0;   // frames it holds
  bool music_ending_ = false;      // the player gave less than asked: the song ends with it
  Limiter limiter_;
};

}  // namespace sound
