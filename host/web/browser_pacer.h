// The machine's pacer in a web page (machine/clock.h, Pacer): the page's clock, and waits that
// hand the page's one thread back to the browser.
//
// A page paints, plays sound and delivers key events only while our code is not running. So
// where the desktop's pacer sleeps, this one returns the thread to the browser (emscripten's
// ASYNCIFY unwinds the game's stack and rewinds it later) until the next animation frame or
// until a key arrives. Each animation frame thus runs a slice of machine time up to the wall
// clock and hands back. While the machine runs on without waiting (fast mode, or a paced
// machine that fell behind) it still hands the thread back every kSliceMs of real time.
//
// Who calls: the machine's clock, on the page's thread (the only one); Wake also from the
// page's key and pause calls (host/web/web_front_end.cpp), between slices.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace host::web {

class BrowserPacer final : public machine::Pacer {
 public:
  // The longest stretch of real time the machine keeps the page's thread.
  static constexpr double kSliceMs = 40;

  BrowserPacer();
  std::uint64_t NowUs() const override;
  bool WaitUntil(std::uint64_t until_us) override;
  void Wake() override;
  void RunOn() override;

 private:
  double epoch_ms_;
  double handed_back_ms_;  // when the page last had its thread
  unsigned runs_on_ = 0;
};

}  // namespace host::web
