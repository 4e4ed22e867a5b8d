// Where the mix goes: the host's sound output, a WAV file, or nowhere (the silent device).
//
// Who calls: the kit, on the main thread. Lock/Unlock bracket every change to the mixer, since
// an SDL device renders from SDL's own thread; Sync brings an output that follows machine time
// (the WAV file) up to the present, and is called at each timer tick and before each change,
// so that a change is heard from the exact machine time it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sound {

class Mixer;

// The rate everything is mixed at: the WAV file and the silent device always, a sound card
// unless it asks for another.
inline constexpr int kOutputRateHz = 48000;
// The buffer a sound card is asked for, in frames (10.7 ms at kOutputRateHz): a sound the game
// starts is heard within two of them. The card may choose another size.
inline constexpr int kDeviceBufferFrames = 512;

class Output {
 public:
  virtual ~Output() = default;
  virtual const char* name() const = 0;
  virtual int rate_hz() const = 0;
  // The mixer this output renders; set once, before any Sync.
  virtual void Attach(Mixer* mixer) = 0;
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual void Sync(std::uint64_t /*now_us*/) {}
  // How far ahead of the mix the tune may be read (Mixer): 0 for outputs whose bytes must
  // follow machine time exactly (a capture).
  virtual std::size_t music_read_ahead_frames() const { return 0; }
  // Buffers the device has had from the mixer so far (for tests; 0 for outputs without one).
  virtual std::uint64_t buffers_rendered() const { return 0; }
  // Any thread: the machine time up to which everything the kit did is in what the device has
  // taken so far (for the bench of how late a sound is heard); 0 for outputs without one.
  virtual std::uint64_t heard_until_us() const { return 0; }
  // Stops rendering for good, ends any thread, closes what was opened. False when the output
  // could not be finished (a WAV file that failed to write).
  virtual bool Close() = 0;
};

// Always found: renders nothing, takes no thread.
std::unique_ptr<Output> MakeSilentOutput();

}  // namespace sound
