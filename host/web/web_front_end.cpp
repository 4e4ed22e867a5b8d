#include "host/web/web_front_end.h"

#include <emscripten.h>

#include <algorithm>

namespace host::web {
namespace {

// The one front end of the page, for the page's calls (extern "C" below).
WebFrontEnd* g_front_end = nullptr;
// Pictures shown so far, over every life of the page: a new machine's first picture is never
// taken for one the page showed already.
std::uint32_t g_pictures = 0;

}  // namespace

void ExpandFrame(const machine::ScanOut& frame, std::uint8_t* rgba) {
  if (frame.mode != 0x13) {
    for (int i = 0; i < machine::kScreenBytes; ++i) {
      rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 0;
      rgba[4 * i + 3] = 255;
    }
    return;
  }
  std::array<std::uint32_t, 256> colour;  // RGBA bytes of each index, in memory order
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t r = machine::DacTo8Bit(frame.dac[3 * c]);
    const std::uint32_t g = machine::DacTo8Bit(frame.dac[3 * c + 1]);
    const std::uint32_t b = machine::DacTo8Bit(frame.dac[3 * c + 2]);
    colour[c] = r | g << 8 | b << 16 | 0xFF000000u;  // wasm is little-endian
  }
  for (int i = 0; i < machine::kScreenBytes; ++i) {
    const std::uint32_t v = colour[frame.pixels[i]];
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&v), 4, rgba + 4 * i);
  }
}

WebFrontEnd::WebFrontEnd(std::uint32_t typematic_delay_ms, std::uint32_t typematic_rate_hz, bool fast)
    : keys_(typematic_delay_ms, typematic_rate_hz), fast_(fast) {}

WebFrontEnd::~WebFrontEnd() { Stop(); }

void WebFrontEnd::Start(machine::Machine& m) {
  machine_ = &m;
  m.AddEventSource(&keys_);
  m.AddFrameSink(this);
  g_front_end = this;
}

void WebFrontEnd::Stop() {
  if (machine_ == nullptr) return;
  machine_->RemoveEventSource(&keys_);
  machine_->RemoveFrameSink(this);
  machine_ = nullptr;
  if (g_front_end == this) g_front_end = nullptr;
}

bool WebFrontEnd::WantsFrame(std::uint64_t frame, std::uint64_t /*time_us*/) { return !fast_ || frame % 64 == 0; }

void WebFrontEnd::OnScanOut(const machine::ScanOut& frame) {
  latest_ = frame;
  have_latest_ = true;
  latest_new_ = true;
}

std::string WebFrontEnd::SoFar() {
  if (machine_ == nullptr || !have_latest_) return "";
  // Up to the latest frame, which the canvas shows now or at its next draw.
  return host::window::ClipScript(machine_->boot_time_s(), keys_.Sent(),
                                  latest_.time_us + 1);
}

const std::uint8_t* WebFrontEnd::Picture() {
  if (latest_new_) {
    latest_new_ = false;
    // The game redraws every frame, mostly with nothing changed.
    if (!have_shown_ || latest_.mode != shown_.mode || latest_.pixels != shown_.pixels || latest_.dac != shown_.dac) {
      shown_ = latest_;
      have_shown_ = true;
      ExpandFrame(shown_, rgba_.data());
      serial_ = ++g_pictures;
    }
  }
  // A new machine's text mode ("Loading") before its first picture: the page keeps the last
  // game's picture meanwhile, rather than a black one.
  if (!graphics_shown_ && (!have_shown_ || shown_.mode != 0x13)) return nullptr;
  graphics_shown_ = true;
  return rgba_.data();
}

void WebFrontEnd::KeyDown(int usage) {
  keys_.Press(static_cast<SDL_Scancode>(usage));
  if (machine_ != nullptr) machine_->Wake();
}

void WebFrontEnd::KeyUp(int usage) {
  keys_.Release(static_cast<SDL_Scancode>(usage));
  if (machine_ != nullptr) machine_->Wake();
}

void WebFrontEnd::ReleaseAll() {
  keys_.ReleaseAll();
  if (machine_ != nullptr) machine_->Wake();
}

void WebFrontEnd::SetPaused(bool paused) {
  if (machine_ == nullptr) return;
  if (paused) machine_->Pause();
  else machine_->Resume();
}

}  // namespace host::web

// The page's calls (page/vexalune.js). Each does nothing before the game starts or after it ends.
extern "C" {

EMSCRIPTEN_KEEPALIVE void vx_key(int usage, int down) {
  if (host::web::g_front_end == nullptr) return;
  if (down) host::web::g_front_end->KeyDown(usage);
  else host::web::g_front_end->KeyUp(usage);
}

EMSCRIPTEN_KEEPALIVE void vx_pause(int paused) {
  if (host::web::g_front_end != nullptr) host::web::g_front_end->SetPaused(paused != 0);
}

EMSCRIPTEN_KEEPALIVE void vx_release_all() {
  if (host::web::g_front_end != nullptr) host::web::g_front_end->ReleaseAll();
}

// The latest picture (RGBA) and its serial: a serial the page has shown already needs no
// drawing again.
// The game so far as a script (WebFrontEnd::SoFar), valid until the next call; "" with no game.
EMSCRIPTEN_KEEPALIVE const char* vx_so_far() {
  static std::string text;
  text = host::web::g_front_end != nullptr ? host::web::g_front_end->SoFar() : std::string();
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* vx_picture() {
  return host::web::g_front_end != nullptr ? host::web::g_front_end->Picture() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t vx_picture_serial() {
  return host::web::g_front_end != nullptr ? host::web::g_front_end->picture_serial() : 0;
}

}  // extern "C"
