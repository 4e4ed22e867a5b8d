// The keyboard a player types on, as the machine hears it: the window thread reports which
// physical keys go down and up; the machine takes them in as set-1 bytes at the machine time
// of the wait that receives them, and this virtual keyboard repeats the last key pressed on
// its own (typematic), in machine time, so that a recorded run replays the repeats exactly.
//
// Threads: Press, Release and ReleaseAll come from the window thread (then it calls
// Machine::Wake). NextEventUs and RunEvents are the EventSource, asked on the main thread by
// the machine's waits; RunEvents calls only KeyboardController::Push.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace host::window {

// A byte the keyboard sent, and the machine time it went in at.
struct KeyByte {
  std::uint64_t time_us;
  std::uint8_t byte;
};

// The game so far as a script that replays it (the GIF clips'): its power-on time, its keys
// before end_us, and a close at end_us.
std::string ClipScript(std::int64_t boot_time_s, const std::vector<KeyByte>& keys, std::uint64_t end_us);

class LiveKeys : public machine::EventSource {
 public:
  // Presses waiting beyond this many are dropped (a stuck key or a flood). Releases of held
  // keys are always kept, so the game never sees a key held that the player let go.
  static constexpr std::size_t kMaxPendingPresses = 256;

  // rate_hz 0: no repeat.
  LiveKeys(std::uint32_t typematic_delay_ms, std::uint32_t typematic_rate_hz);

  // Window thread. A press of a key already down (the host's own repeat) and a release of a
  // key not down are ignored.
  void Press(SDL_Scancode key);
  void Release(SDL_Scancode key);
  // Focus lost: every held key comes up, with its break code.
  void ReleaseAll();
  // Main thread, between two machines (the reset button): nothing held, nothing waiting,
  // no repeat; the next machine hears only what is pressed from now on.
  void Reset();

  // Main thread.
  std::uint64_t NextEventUs(const machine::Machine& m) override;
  void RunEvents(machine::Machine& m, std::uint64_t now_us) override;

  // Any thread: every byte sent since the last Reset, with the machine time it went in at:
  // with the power-on time, the game so far as a run (the GIF key's).
  std::vector<KeyByte> Sent();

 private:
  struct Action {
    SDL_Scancode key;
    bool down;
  };

  void Send(machine::Machine& m, SDL_Scancode key, bool down);
  void ScheduleRepeat();

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::vector<Action> pending_;
  std::size_t pending_presses_ = 0;
  std::bitset<SDL_NUM_SCANCODES> held_;
  std::atomic<bool> has_pending_{false};
  std::vector<KeyByte> sent_;

  // Main thread only.
  std::vector<Action> taking_;
  const std::uint64_t delay_us_;
  const std::uint32_t rate_hz_;
  SDL_Scancode repeat_key_ = SDL_SCANCODE_UNKNOWN;
  std::uint64_t repeat_from_us_ = 0;  // when the repeating key went down
  std::uint64_t repeats_ = 0;         // repeats sent since then
  std::uint64_t next_repeat_us_ = machine::kNever;
  // When the machine first saw keys waiting: the machine time they go in at. A repeat due
  // before it still goes at its own time, first, however far behind the wall the machine is.
  std::uint64_t pending_at_us_ = machine::kNever;
};

}  // namespace host::window
