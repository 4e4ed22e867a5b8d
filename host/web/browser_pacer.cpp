#include "host/web/browser_pacer.h"

#include <emscripten.h>

namespace {

// Page side, page/vexalune-page.js.
EM_JS(double, vx_page_now_ms, (), { return performance.now(); });
// Resolves 1 at a Wake, else 0 at the next animation frame.
EM_ASYNC_JS(int, vx_page_wait_frame, (), { return await Module.vxWaitFrame(); });
// Resolves as soon as the browser has had its turn (a message, not a timer: no 4 ms floor).
EM_ASYNC_JS(void, vx_page_yield, (), { await Module.vxYield(); });
EM_JS(void, vx_page_wake, (), { Module.vxWake(); });

}  // namespace

namespace host::web {

BrowserPacer::BrowserPacer() : epoch_ms_(vx_page_now_ms()), handed_back_ms_(epoch_ms_) {}

std::uint64_t BrowserPacer::NowUs() const {
  const double ms = vx_page_now_ms() - epoch_ms_;
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1000.0);
}

bool BrowserPacer::WaitUntil(std::uint64_t until_us) {
  for (;;) {
    if (until_us != kForever && NowUs() >= until_us) return true;
    const int woken = vx_page_wait_frame();
    handed_back_ms_ = vx_page_now_ms();
    if (woken) return false;
  }
}

void BrowserPacer::Wake() { vx_page_wake(); }

void BrowserPacer::RunOn() {
  // Reading the page's clock costs a call out of the module: a look every 64 events (a fast
  // machine runs some 30 000 a second of machine time) is plenty.
  if (++runs_on_ < 64) return;
  runs_on_ = 0;
  if (vx_page_now_ms() - handed_back_ms_ < kSliceMs) return;
  vx_page_yield();
  handed_back_ms_ = vx_page_now_ms();
}

}  // namespace host::web
