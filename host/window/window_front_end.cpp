#include "host/window/window_front_end.h"

#include <SDL2/SDL.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "host/snapshot.h"
#include "host/window/frame_slot.h"
#include "host/window/icon.h"
#include "host/window/live_keys.h"
#include "host/window/picture.h"
#include "host/window/snapshot_name.h"
#include "host/window/window_settings.h"
#include "output/report.h"

namespace host::window {
namespace {

const char* Env(const char* name) { return std::getenv(name); }

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(const Settings& settings) : settings_(settings) {}
  ~WindowFrontEnd() override { Stop(); }

  bool Start(machine::Machine& m) override;
  void Stop() override;

 private:
  enum class Startup { kPending, kOk, kFailed };

  void Run();
  bool Open();
  void Close();
  void Handle(const SDL_Event& e);
  void OnKeyDown(const SDL_KeyboardEvent& k);
  void OnKeyUp(const SDL_KeyboardEvent& k);
  void Snapshot();
  void WakeWindow();

  const Settings settings_;
  WindowSettings window_settings_;
  machine::Machine* machine_ = nullptr;
  std::unique_ptr<FrameSlot> frames_;
  std::unique_ptr<LiveKeys> keys_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> wake_pending_{false};
  std::uint32_t wake_event_ = 0;  // SDL user event type; set before the thread starts frames

  std::mutex startup_mutex_;
  std::condition_variable startup_changed_;
  Startup startup_ = Startup::kPending;
  std::string startup_error_;

  // Window thread only.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Picture> picture_;
  std::bitset<SDL_NUM_SCANCODES> kept_;  // keys down that the front end kept for itself
  bool fullscreen_ = false;
  int next_snapshot_ = 0;
};

bool WindowFrontEnd::Start(machine::Machine& m) {
  std::string error;
  const auto ws = ReadWindowSettings(Env, &error);
  if (!ws) {
    std::fprintf(stderr, "vexalune: %s\n", error.c_str());
    return false;
  }
  window_settings_ = *ws;
  machine_ = &m;
  frames_ = std::make_unique<FrameSlot>(m.clock_mode(), [this] { WakeWindow(); });
  keys_ = std::make_unique<LiveKeys>(window_settings_.typematic_delay_ms,
                                     window_settings_.typematic_rate_hz);
  stopping_ = false;
  startup_ = Startup::kPending;
  thread_ = std::thread([this] { Run(); });
  {
    std::unique_lock lock(startup_mutex_);
    startup_changed_.wait(lock, [this] { return startup_ != Startup::kPending; });
  }
  if (startup_ == Startup::kFailed) {
    thread_.join();
    std::fprintf(stderr, "vexalune: cannot open a window (%s); set VEXALUNE_HOST=headless to run without one\n",
                 startup_error_.c_str());
    frames_.reset();
    keys_.reset();
    machine_ = nullptr;
    return false;
  }
  m.AddFrameSink(frames_.get());
  m.AddEventSource(keys_.get());
  return true;
}

void WindowFrontEnd::Stop() {
  if (!thread_.joinable()) return;
  if (machine_) {
    machine_->RemoveEventSource(keys_.get());
    machine_->RemoveFrameSink(frames_.get());
  }
  stopping_ = true;
  WakeWindow();
  thread_.join();
  machine_ = nullptr;
  keys_.reset();
  frames_.reset();
}

void WindowFrontEnd::WakeWindow() {
  // One wake-up in SDL's queue at a time: the window takes whatever is newest when it runs.
  if (wake_pending_.exchange(true)) return;
  SDL_Event e{};
  e.type = wake_event_;
  if (SDL_PushEvent(&e) <= 0) wake_pending_ = false;
}

void WindowFrontEnd::Run() {
  // Named so that top -H and a debugger tell it from llvmpipe's and the sound's threads.
  pthread_setname_np(pthread_self(), "vx-window");
  const bool ok = Open();
  {
    std::lock_guard lock(startup_mutex_);
    startup_ = ok ? Startup::kOk : Startup::kFailed;
  }
  startup_changed_.notify_all();
  if (!ok) return;

  while (!stopping_) {
    SDL_Event e;
    // Sleeps until an event: a key, the window, or the wake-up a new frame or Stop sends.
    // The timeout is only a guard against a lost wake-up.
    if (SDL_WaitEventTimeout(&e, 250)) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (stopping_) break;
    if (const machine::ScanOut* frame = frames_->Take()) {
      if (picture_->SetFrame(*frame)) picture_->Present();
    }
  }
  Close();
}

bool WindowFrontEnd::Open() {
  // The host handles SIGINT and SIGTERM itself (orderly exit, status 128 + signal).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A game in a window that loses focus in fullscreen should not vanish to an icon.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // With neither X nor Wayland to talk to, SDL would fall back to its off-screen driver
  // (a window nobody sees, a game nobody can stop) after libwayland has complained on
  // stderr; a player asked for a window, so say plainly there is no display. An explicit
  // SDL_VIDEODRIVER is the user's own choice and is left to SDL.
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  const bool chosen = forced && *forced;
  if (!chosen && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
    startup_error_ = "no display";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    startup_error_ = SDL_GetError();
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    startup_error_ = "no display";
    return false;
  }
  wake_event_ = SDL_RegisterEvents(1);
  // Hidden until the renderer is made: an OpenGL renderer replaces a window made without
  // OpenGL by a new one, and the first would flash up and vanish under the window manager
  // (and anything else that found it).
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  fullscreen_ = window_settings_.fullscreen;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Vexalune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             window_settings_.initial_width(),
                             window_settings_.initial_height(), flags);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (renderer_) picture_ = std::make_unique<Picture>(renderer_, window_settings_.aspect,
                                                      window_settings_.filter);
  if (!window_ || !renderer_ || !picture_->ok()) {
    startup_error_ = SDL_GetError();
    Close();
    return false;
  }
  std::array<std::uint32_t, kIconSize * kIconSize> icon = ShipIcon();
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kIconSize, kIconSize,
                                                          32, kIconSize * 4,
                                                          SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
  // The window thread reads keys as keys, never as text.
  SDL_StopTextInput();
  SDL_ShowWindow(window_);
  // Black until the first frame: the machine starts in text mode.
  picture_->SetFrame(frames_->shown());
  picture_->Present();
  return true;
}

void WindowFrontEnd::Close() {
  picture_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void WindowFrontEnd::Handle(const SDL_Event& e) {
  if (e.type == wake_event_) {
    wake_pending_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      // The close button: the orderly way out, the same as Esc from the game's side.
      machine_->RequestExit(0);
      break;
    case SDL_KEYDOWN:
      OnKeyDown(e.key);
      break;
    case SDL_KEYUP:
      OnKeyUp(e.key);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys let go while another window has the keyboard never send their break codes
        // here; release them now so the ship does not fly on by itself.
        kept_.reset();
        keys_->ReleaseAll();
        machine_->Wake();
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        picture_->Present();
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      picture_->Invalidate();
      picture_->Present();
      break;
    default:
      break;
  }
}

void WindowFrontEnd::OnKeyDown(const SDL_KeyboardEvent& k) {
  // The host's own auto-repeat: the virtual keyboard repeats by itself, in machine time.
  if (k.repeat) return;
  const SDL_Scancode key = k.keysym.scancode;
  if (key < 0 || key >= SDL_NUM_SCANCODES) return;
  if (key == SDL_SCANCODE_F12) {
    kept_[key] = true;
    Snapshot();
    return;
  }
  if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) {
    kept_[key] = true;
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  keys_->Press(key);
  machine_->Wake();
}

void WindowFrontEnd::OnKeyUp(const SDL_KeyboardEvent& k) {
  const SDL_Scancode key = k.keysym.scancode;
  if (key < 0 || key >= SDL_NUM_SCANCODES) return;
  if (kept_[key]) {
    kept_[key] = false;
    return;
  }
  keys_->Release(key);
  machine_->Wake();
}

void WindowFrontEnd::Snapshot() {
  // The newest frame scanned out, shown first if the window had not got to it yet, so the
  // file holds what the player saw when pressing the key (or a frame later).
  if (const machine::ScanOut* frame = frames_->Take()) {
    if (picture_->SetFrame(*frame)) picture_->Present();
  }
  // Never over an existing picture: another game sharing the folder may take a name between
  // the look and the write, and this one then tries the next.
  for (bool taken = true; taken;) {
    const auto path = NextSnapshotPath(settings_.snap_dir, &next_snapshot_);
    if (!path) {
      output::ReportFailure("a snapshot in", settings_.snap_dir, "no free name is left");
      return;
    }
    taken = false;
    WriteSnapshotPng(*path, frames_->shown(), &taken);  // a failure is reported there
  }
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindow(const Settings& settings) {
  return std::make_unique<WindowFrontEnd>(settings);
}

}  // namespace host::window

namespace host {

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const Settings& settings) {
  return window::MakeWindow(settings);
}

}  // namespace host
