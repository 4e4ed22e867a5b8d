// The window front end: one SDL2 window for a player. Made by host::MakeWindowFrontEnd
// (host/front_end.h) on the main thread.
//
// Begin (main thread, once) starts the window thread and waits until it has a window, sized
// and placed for the display, or has failed. Start (main thread, once per machine: the reset
// button makes a new one) adds the frame slot (a FrameSink) and the live keys (an
// EventSource) to the machine; Stop removes them. Finish (once) ends the thread, which quits
// SDL video and game controllers on its way out, and joins it.
//
// The window thread owns SDL video, its events and the game controllers: it shows each new
// frame once (dimmed with a pause sign while paused), sends keys and controller buttons
// through the key router to the live keys (waking the machine's wait), and does the window's
// own keys: pause (Machine::Pause/Resume), new game (the reset button: Machine::RequestExit,
// then TakeReset is true once), the sound card's volume (sound/card.h, kept in the settings),
// full screen and F12 snapshots. The close button is Machine::RequestExit(0). The machine is
// reached from the window thread only under a lock, since it changes between games.
#pragma once

#include <memory>

#include "host/front_end.h"
#include "host/settings.h"

namespace host::window {

std::unique_ptr<FrontEnd> MakeWindow(const Settings& settings);

}  // namespace host::window
