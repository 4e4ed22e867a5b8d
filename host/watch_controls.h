// The keys for watching a run, as a front end hands them over: the window (and the page)
// take these from the player while a run is watched, in place of the game's keys.
//
// Who calls: the window thread (host/window/window_front_end.cpp) calls Press for a watching
// key (kLeave for Esc and the close button), Bar whenever it draws, and asks taken_over to know whether the game's keys go to the
// game again; ShowFromUs once per machine, at Start. The viewer (host/watch.h) implements it.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class WatchControls {
 public:
  enum class Key { kSlower, kFaster, kBack, kForward, kStart, kEnd, kTakeOver, kLeave };

  virtual ~WatchControls() = default;
  virtual void Press(Key key) = 0;
  // The bar's text and how far along the run the picture is, 0 to 1.
  virtual std::string Bar(double* progress) = 0;
  // The player has the game: the game's keys are the game's again.
  virtual bool taken_over() const = 0;
  // Frames before this machine time are not worth showing: the machine is catching up to
  // the moment asked for, in a few milliseconds.
  virtual std::uint64_t ShowFromUs() const = 0;
  // A skip is under way (the keys wait for it: a pause then would stop the catching up).
  virtual bool skipping() const = 0;
};

}  // namespace host
