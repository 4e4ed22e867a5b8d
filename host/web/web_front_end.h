// The browser front end: the page's canvas, keyboard, gamepad and touch controls in place of
// the SDL2 window. The page (page/vexalune.js) does the browser's side; this object is the
// machine's side of it, reached through the small C interface below.
//
// Who calls: host/web/web_main.cpp makes it, Starts it before the game runs and Stops it after
// the clean-ups, as host::Run does a desktop front end (host/front_end.h; the page has no
// settings module, so this one stands on its own). The page calls the vx_* functions between slices of machine time (the page
// has one thread, and the machine runs only while the page is not running), never during one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/window/live_keys.h"
#include "machine/machine.h"

namespace host::web {

class WebFrontEnd final : public machine::FrameSink {
 public:
  // fast: the machine runs far ahead of the page, which sees a frame only when the machine
  // hands it the thread (every 40 ms of real time, some seconds of machine time): then every
  // 64th frame is plenty to show, and the others are not copied out of the VGA at all.
  WebFrontEnd(std::uint32_t typematic_delay_ms, std::uint32_t typematic_rate_hz, bool fast);
  ~WebFrontEnd() override;
  WebFrontEnd(const WebFrontEnd&) = delete;
  WebFrontEnd& operator=(const WebFrontEnd&) = delete;

  // Adds its keys (an event source) and itself (a frame sink) to the machine; Stop removes them.
  void Start(machine::Machine& m);
  void Stop();
  // Paced, the page shows a frame as the monitor begins to draw it (machine/machine.h).
  bool AtDisplayStart() const override { return !fast_; }
  bool WantsFrame(std::uint64_t frame, std::uint64_t time_us) override;
  void OnScanOut(const machine::ScanOut& frame) override;

  // The page's keys, by physical position as USB HID usages (which is what SDL_Scancode
  // numbers are): the same set-1 table as the desktop's window.
  void KeyDown(int usage);
  void KeyUp(int usage);
  void ReleaseAll();
  // The page's pause (its button and keys, a hidden tab): machine time stops.
  void SetPaused(bool paused);

  // The latest frame scanned out, as the canvas takes it: 320x200 RGBA bytes through the DAC;
  // null until the machine's first picture in mode 13h (the page keeps what it showed before).
  // Widened only here, when the page shows it (a fast machine scans out far more frames than
  // anyone sees), and only when it looks different from the one shown before, which the
  // serial then counts.
  const std::uint8_t* Picture();
  // The game so far, up to the latest frame scanned out, as a script that replays it: the
  // page's GIF clips are made from it by another instance of this module.
  std::string SoFar();
  std::uint32_t picture_serial() const { return serial_; }

 private:
  host::window::LiveKeys keys_;
  bool fast_;
  machine::Machine* machine_ = nullptr;
  machine::ScanOut latest_{};
  bool have_latest_ = false;
  bool latest_new_ = false;
  machine::ScanOut shown_{};
  bool have_shown_ = false;
  std::array<std::uint8_t, machine::kScreenBytes * 4> rgba_{};
  std::uint32_t serial_ = 0;
  bool graphics_shown_ = false;  // a mode 13h picture has been handed to the page
};

// The scanned-out frame as RGBA bytes, each DAC entry widened with DacTo8Bit; text mode
// shows black (the game leaves text mode only for mode 13h). Pure.
void ExpandFrame(const machine::ScanOut& frame, std::uint8_t* rgba);

}  // namespace host::web
