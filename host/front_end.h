// A front end shows the machine to someone: a window for a player (host/window), nothing
// for a test (headless). Both implement this interface; MakeFrontEnd picks one from the
// settings (--host) and host::Run drives it.
//
// Order of calls, all on the main thread: Begin once; then for each life of the machine
// (power-on to power-off) Start before the program runs, the program runs (the front end
// sees it through the frame sinks and event sources it added to the machine), Stop on every
// way out after the clean-ups have run, then TakeReset; Finish once at the end.
//
// A new game is the PC's reset button: a front end that wants one (a key of its own) calls
// Machine::RequestExit on the running machine and answers the next TakeReset with true; the
// host then powers on a fresh machine and calls Start on it, in the same front end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/watch_controls.h"
#include "machine/machine.h"

namespace host {

// What a life of the machine is for. The demo and the held first frame are a window's
// attract mode, for a player who has not pressed a key yet: any key ends it with a new game.
enum class Life {
  kGame,  // a game for the player (or for a script)
  kDemo,  // the demo run plays into the machine
  kHeld,  // no demo: the machine is held at its first frame
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // What lasts for the whole run (a window, its thread). On failure prints one line on
  // standard error and returns false.
  virtual bool Begin() { return true; }
  // Adds the front end's frame sinks and event sources to the machine (and starts what lives
  // as long as the machine). On failure prints one line on standard error and returns false.
  virtual bool Start(machine::Machine& m) = 0;
  // Removes what Start added; after it the machine goes.
  virtual void Stop() = 0;
  // True once after a machine's life that the front end ended with its reset button.
  virtual bool TakeReset() { return false; }
  // Before each Start: what the life is for, and whether there is a demo the front end may
  // ask for (host::Run has one only for a player at a window: never with a script, a
  // recording or a capture).
  virtual void SetLife(Life /*life*/, bool /*demo_available*/) {}
  // With a TakeReset that is true: whether the next life is to be the demo rather than a
  // game (the front end ended this one to show it). True once.
  virtual bool TakeDemo() { return false; }
  // Ends every thread the front end started.
  virtual void Finish() {}
  // A run is watched (host/watch.h): the front end gives the watching keys to controls
  // instead of the game's, until they are taken over. Before Begin; null: none.
  virtual void SetWatch(WatchControls* /*controls*/) {}
  // The best scores as the player's table has them, a line each ("1690 L4 2026-12-19"), best
  // first, and the best score (-1: none): for the front end to show. Main thread, before Start.
  virtual void SetBestScores(std::vector<std::string> /*lines*/, int /*best*/) {}
};

// The front end the settings ask for: --host window or headless.
std::unique_ptr<FrontEnd> MakeFrontEnd(const Settings& settings);

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Settings& settings);
// SDL2 window (host/window/).
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Settings& settings);

}  // namespace host
