// The window front end: one SDL2 window for a player. Made by host::MakeWindowFrontEnd
// (host/front_end.h) on the main thread.
//
// Start (main thread) reads the window's settings, starts the window thread and waits until
// it has a window or has failed; then adds the frame slot (a FrameSink) and the live keys
// (an EventSource) to the machine. The window thread owns SDL video and its events: it
// shows each new frame once, turns keys into the live keys' presses and releases (waking the
// machine's wait), writes F12 snapshots, toggles fullscreen on Alt+Enter, and answers the
// close button with Machine::RequestExit(0). Stop (main thread) removes what Start added,
// ends the thread, which quits SDL video on its way out, and joins it.
#pragma once

#include <memory>

#include "host/front_end.h"
#include "host/settings.h"

namespace host::window {

std::unique_ptr<FrontEnd> MakeWindow(const Settings& settings);

}  // namespace host::window
