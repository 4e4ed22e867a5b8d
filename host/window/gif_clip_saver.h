// The window's GIF key: the last 10 s of the game being played, as an animated GIF next to the
// snapshots. Nothing of the picture is kept for it: the game so far is a run (its power-on
// time and every keyboard byte with its machine time, which the live keys keep), and a second
// process of this same program replays it headless in fast machine time and exports the clip
// (--script ... --export CLIP.gif --from ... --to ...), while the player plays on.
//
// Who calls: the window thread. Save starts the work on a thread of its own and returns at
// once; done is called on that thread when the file is written or has failed (the other
// process has said why on standard error). Wait (and the destructor) joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/window/live_keys.h"

namespace host::window {

// How much of the game a clip holds.
constexpr std::uint64_t kGifClipUs = 10000000;

class GifClipSaver {
 public:
  ~GifClipSaver() { Wait(); }

  bool busy() const { return busy_; }
  // The clip of the frames scanned out before end_us, over the last kGifClipUs of them.
  // data_dir: the game's data folder (passed on as --data; empty: the other finds its own).
  void Save(std::int64_t boot_time_s, std::vector<KeyByte> keys, std::uint64_t end_us, std::string data_dir,
            std::string out_path, std::function<void(bool ok)> done);
  void Wait();

 private:
  std::thread thread_;
  std::atomic<bool> busy_{false};
};

}  // namespace host::window
