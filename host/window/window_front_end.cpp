#include "host/window/window_front_end.h"

#include <SDL2/SDL.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "host/game_view.h"
#include "host/runs/snapshot.h"
#include "host/timings.h"
#include "host/watch_controls.h"
#include "host/window/frame_slot.h"
#include "host/window/gamepads.h"
#include "host/window/icon.h"
#include "host/window/key_router.h"
#include "host/window/layout.h"
#include "host/window/gif_clip_saver.h"
#include "host/window/live_keys.h"
#include "host/window/overlay.h"
#include "host/window/picture.h"
#include "host/window/picture_shot.h"
#include "host/window/snapshot_name.h"
#include "machine/vga.h"
#include "output/report.h"
#include "sound/card.h"
#include "sound/sdl_output.h"

namespace host::window {
namespace {

// True where the display gives the renderer no vsync: the software renderer (none on X11), an
// OpenGL one whose swap interval could not be set (Xvfb, many virtual and remote desktops).
// SDL would then stand in for the refresh by sleeping inside each present, after the picture
// has gone out, on a timer of its own that keeps no step with the screen: the window could take
// no key and no new frame until it woke, and its frames would beat against a compositor's real
// refresh. There the window turns that off and shows each frame as it comes, as on a
// variable-rate display; a compositor then shows the newest at each of its refreshes.
bool NoDisplayRefresh(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0) return false;
  const std::string name = info.name != nullptr ? info.name : "";
  const bool gl = name.rfind("opengl", 0) == 0;
  if (name != "software" && !(gl && SDL_GL_GetSwapInterval() == 0)) return false;
  // The renderer's own account afterwards says whether its presents still wait.
  return SDL_RenderSetVSync(renderer, 0) == 0 && SDL_GetRendererInfo(renderer, &info) == 0 &&
         (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0;
}

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The game's state as the window needs it (in a game or over, the score), read on the
// machine's thread at each scan-out and handed to the window thread.
class GameWatch : public machine::FrameSink {
 public:
  explicit GameWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {}
  // Asks for no frame of its own: the window's frame slot takes every one, and the view is
  // read as each is handed over, at the start of its display as the slot takes it.
  bool AtDisplayStart() const override { return true; }
  bool WantsFrame(std::uint64_t, std::uint64_t) override { return false; }
  void OnScanOut(const machine::ScanOut&) override {
    if (const std::optional<GameView> v = ReadGameView()) {
      const bool over = !v->in_game;
      score_ = v->score;
      if (over_.exchange(over) != over) on_change_();
    }
  }
  void Reset() { over_ = false, score_ = 0; }
  bool over() const { return over_; }
  int score() const { return score_; }

 private:
  const std::function<void()> on_change_;
  std::atomic<bool> over_{false};
  std::atomic<int> score_{0};
};

class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(const Settings& settings) : settings_(settings) {}
  ~WindowFrontEnd() override { Finish(); }

  bool Begin() override;
  bool Start(machine::Machine& m) override;
  void Stop() override;
  bool TakeReset() override { return reset_requested_.exchange(false); }
  void SetLife(Life life, bool demo_available) override {
    life_ = life;
    demo_available_ = demo_available;
  }
  bool TakeDemo() override { return demo_requested_.exchange(false); }
  void Finish() override;
  void SetWatch(WatchControls* controls) override { run_watch_ = controls; }
  void SetBestScores(std::vector<std::string> lines, int best) override {
    std::lock_guard lock(best_mutex_);
    best_lines_ = std::move(lines);
    best_ = best;
  }

 private:
  enum class Startup { kPending, kOk, kFailed };

  void Run();
  bool Open();
  void Close();
  void Handle(const SDL_Event& e);
  void OnKeyDown(const SDL_KeyboardEvent& k);
  void OnKeyUp(const SDL_KeyboardEvent& k);
  // A key while a run is watched: the watching keys, the window's own, Esc to leave.
  void OnWatchKey(const SDL_KeyboardEvent& k);
  bool Watching() const { return run_watch_ && !run_watch_->taken_over(); }
  void Act(PlatformAction action);
  void SetPaused(bool paused);
  // Game over's lines: the score, against the best before it, and the keys.
  std::vector<std::string> GameOverPrompt();
  void NewGame();
  void KeepVolume();
  void Snapshot();
  void GifClip();
  void SayClipDone();
  // What the picture is now for: the first frame of a new life, the game over, the timed
  // way from game over (or the demo's end) back to the demo.
  void FollowLife(Uint64 now_ms);
  // The attract mode's and game over's keys, which end the life with a new game; true when
  // the key was taken so.
  bool StartKey(SDL_Scancode key, PlatformAction action);
  void ShowDemo();
  void WakeWindow();
  // Sizes and centres the window for its display; says once when the scale asked for had to
  // be brought down. False while the window manager's frame is not known yet.
  bool FitToDisplay(bool say);
  void ShowCursorFor(Uint64 now_ms);
  void UpdateTitle();
  void Redraw() { picture_->Present(paused_, overlay_.get()); }
  // A message over the picture for a moment, the player's feedback in full screen too.
  void Say(std::string text);
  // Runs f on the machine of the moment, if there is one (none between two games).
  template <typename F>
  void WithMachine(F f) {
    std::lock_guard lock(machine_mutex_);
    if (machine_) f(*machine_);
  }

  const Settings settings_;
  WindowSettings window_settings_;
  std::mutex machine_mutex_;
  machine::Machine* machine_ = nullptr;  // under machine_mutex_ once the window thread runs
  std::atomic<bool> reset_requested_{false};
  std::atomic<bool> demo_requested_{false};
  // Set on the main thread before Start; life_serial_ tells the window thread a new life began.
  std::atomic<Life> life_{Life::kGame};
  std::atomic<bool> demo_available_{false};
  std::atomic<int> life_serial_{0};
  std::unique_ptr<GameWatch> watch_;
  WatchControls* run_watch_ = nullptr;  // set before Begin
  std::mutex best_mutex_;               // the best scores, set between lives
  std::vector<std::string> best_lines_;
  int best_ = -1;
  bool showing_best_ = false;  // window thread: the best scores are the prompt
  std::unique_ptr<FrameSlot> frames_;
  std::unique_ptr<LiveKeys> keys_;
  std::unique_ptr<KeyRouter> router_;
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
  std::unique_ptr<Overlay> overlay_;
  std::unique_ptr<Gamepads> pads_;  // null when SDL's game controllers would not start
  bool fullscreen_ = false;
  bool paused_ = false;
  bool cursor_shown_ = true;
  bool said_reduced_ = false;
  Uint64 frame_watch_until_ms_ = 0;  // 0: not waiting for the window manager's frame
  Uint64 last_motion_ms_ = 0;
  std::string title_;
  int next_snapshot_ = 0;
  int next_clip_ = 0;
  GifClipSaver clips_;
  std::mutex clip_mutex_;
  std::string clip_said_;  // under clip_mutex_: what to say of the clip just finished
  enum class Screen { kPlay, kAttract, kOver };
  Screen screen_ = Screen::kPlay;
  int seen_serial_ = 0;
  bool held_ = false;          // the held life's machine is paused at its first frame
  Uint64 over_since_ms_ = 0;   // when the game (or the demo's game) was seen over
};

// The pointer goes after this long without moving, over a window; in fullscreen at once.
constexpr Uint64 kCursorIdleMs = 2000;
// How long after opening the window waits for a window manager to say how big its frame is.
constexpr Uint64 kFrameWatchMs = 2000;
// A game over left alone this long gives way to the demo, as an arcade cabinet's does; the
// demo's own game over (it lets go of the keys at its end) stays this long.
constexpr Uint64 kOverToDemoMs = 30000;
constexpr Uint64 kDemoOverMs = 4000;

const std::vector<std::string> kAttractPrompt = {
    "Press any key to play",
    "\u25C0 \u25B6 steer \u00B7 Space fire",
    "F3 pause \u00B7 Esc quit",
};

bool WindowFrontEnd::Begin() {
  window_settings_ = settings_.window;
  sound::card::SetVolume(window_settings_.volume);
  sound::card::SetMuted(window_settings_.muted);
  frames_ = std::make_unique<FrameSlot>(settings_.clock, [this] { WakeWindow(); });
  keys_ = std::make_unique<LiveKeys>(window_settings_.typematic_delay_ms,
                                     window_settings_.typematic_rate_hz);
  router_ = std::make_unique<KeyRouter>(*keys_, window_settings_.bindings);
  watch_ = std::make_unique<GameWatch>([this] { WakeWindow(); });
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
    router_.reset();
    frames_.reset();
    keys_.reset();
    return false;
  }
  return true;
}

bool WindowFrontEnd::Start(machine::Machine& m) {
  // Whatever was typed for the last machine stays with it; the new one's keyboard starts
  // with no key down, as a PC's does from power-on.
  keys_->Reset();
  watch_->Reset();
  if (run_watch_) frames_->ShowFrom(run_watch_->ShowFromUs());
  m.AddFrameSink(frames_.get());
  m.AddFrameSink(watch_.get());
  m.AddEventSource(keys_.get());
  std::lock_guard lock(machine_mutex_);
  machine_ = &m;
  ++life_serial_;
  WakeWindow();
  return true;
}

void WindowFrontEnd::Stop() {
  std::lock_guard lock(machine_mutex_);
  if (!machine_) return;
  machine_->RemoveEventSource(keys_.get());
  machine_->RemoveFrameSink(watch_.get());
  machine_->RemoveFrameSink(frames_.get());
  machine_ = nullptr;
}

void WindowFrontEnd::Finish() {
  if (!thread_.joinable()) return;
  clips_.Wait();  // a clip being made is finished first
  Stop();
  stopping_ = true;
  WakeWindow();
  thread_.join();
  // The sound card was kept open over a reset the last game never reached.
  sound::CloseKeptSdlDevice();
  router_.reset();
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
    int wait_ms = 250;
    if (const Uint64 change = overlay_->NextChangeMs(); change != 0) {
      const Uint64 now = SDL_GetTicks64();
      wait_ms = change <= now ? 0 : static_cast<int>(std::min<Uint64>(change - now, 250));
    }
    // A frame held back for this refresh, after the one before it (frame_slot.h).
    if (frames_->waiting()) wait_ms = 0;
    if (SDL_WaitEventTimeout(&e, wait_ms)) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (stopping_) break;
    if (frame_watch_until_ms_ != 0) {
      int top = 0, left = 0, bottom = 0, right = 0;
      const bool framed = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                          top + left + bottom + right > 0;
      if (framed && !fullscreen_) FitToDisplay(true);
      if (framed || fullscreen_ || SDL_GetTicks64() >= frame_watch_until_ms_) frame_watch_until_ms_ = 0;
    }
    if (cursor_shown_ && !fullscreen_ && SDL_GetTicks64() - last_motion_ms_ >= kCursorIdleMs) {
      SDL_ShowCursor(SDL_DISABLE);
      cursor_shown_ = false;
    }
    const Uint64 now = SDL_GetTicks64();
    FollowLife(now);
    bool redraw = overlay_->Expire(now);
    if (run_watch_) {
      double progress = -1;
      std::string bar = run_watch_->Bar(&progress);
      overlay_->SetBar(std::move(bar), progress);
    }
    std::uint64_t taken = machine::kNever;
    if (const machine::ScanOut* frame = frames_->Take()) {
      taken = frame->frame;
      timings::Note("take", taken);
      if (picture_->SetFrame(*frame)) {
        redraw = true;
      } else {
        taken = machine::kNever;
      }
      // Held: the machine stops at the game's first picture, under the prompt (not at the
      // black screen mode 13h starts with).
      if (screen_ == Screen::kAttract && life_ == Life::kHeld && !held_ && frame->mode == 0x13 &&
          std::any_of(frame->pixels.begin(), frame->pixels.end(), [](std::uint8_t p) { return p != 0; })) {
        held_ = true;
        WithMachine([](machine::Machine& m) { m.Pause(); });
      }
    }
    if (redraw) Redraw();
    if (taken != machine::kNever) timings::Note("present", taken);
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
  // Sized and placed for the display at once, while the window manager's frame is not known
  // yet; FitToDisplay corrects that once the window is up.
  window_ = SDL_CreateWindow("Vexalune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320,
                             240, flags);
  if (window_) FitToDisplay(false);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ && NoDisplayRefresh(renderer_)) timings::Note("refresh", 0);
  }
  if (renderer_) picture_ = std::make_unique<Picture>(renderer_, window_settings_.aspect,
                                                      window_settings_.filter);
  // The game's own letters, from its data folder (the working directory by now).
  overlay_ = std::make_unique<Overlay>(LoadOverlayFont("standard.fnt"));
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
  // Game controllers, those plugged in now and later. Without them the keyboard still plays.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    pads_ = std::make_unique<Gamepads>(*router_, window_settings_.pad);
  SDL_ShowWindow(window_);
  // A window manager tells the frame's size a moment after the window is up: until then the
  // loop looks again, for a while (there may be none).
  if (!fullscreen_ && !FitToDisplay(true)) frame_watch_until_ms_ = SDL_GetTicks64() + kFrameWatchMs;
  UpdateTitle();
  last_motion_ms_ = SDL_GetTicks64();
  if (fullscreen_) {
    SDL_ShowCursor(SDL_DISABLE);
    cursor_shown_ = false;
  }
  // Black until the first frame: the machine starts in text mode.
  picture_->SetFrame(frames_->shown());
  Redraw();
  return true;
}

bool WindowFrontEnd::FitToDisplay(bool say) {
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return true;
  // The frame is known once the window manager has framed the window (and only with one).
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const bool framed = top + left + bottom + right > 0;
  const WindowSize size = ChooseWindowSize(usable.w, usable.h, left + right, top + bottom,
                                           window_settings_.aspect, window_settings_.scale);
  if (say && size.reduced && !said_reduced_) {
    said_reduced_ = true;
    const int unit_h = window_settings_.aspect == Aspect::kFourThree ? 240 : 200;
    std::fprintf(stderr,
                 "vexalune: a %dx%d window (scale %d) does not fit the display's %dx%d; "
                 "opening %dx%d (scale %d)\n",
                 320 * window_settings_.scale, unit_h * window_settings_.scale,
                 window_settings_.scale, usable.w, usable.h, size.w, size.h, size.scale);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != size.w || h != size.h) SDL_SetWindowSize(window_, size.w, size.h);
  // Centred in the usable area, frame and all; SDL places the inside of the window.
  SDL_SetWindowPosition(window_, usable.x + (usable.w - size.w - left - right) / 2 + left,
                        usable.y + (usable.h - size.h - top - bottom) / 2 + top);
  return framed;
}

void WindowFrontEnd::UpdateTitle() {
  std::string title = "Vexalune";
  if (screen_ == Screen::kAttract) title += " - demo";
  if (screen_ == Screen::kOver) title += " - game over";
  if (paused_) title += " - paused";
  if (sound::card::Muted()) {
    title += " - muted";
  } else if (sound::card::Volume() != sound::card::kMaxVolume) {
    title.append(" - volume ").append(std::to_string(sound::card::Volume())).append("%");
  }
  title += "    ";
  title += kTitleHint;
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowFrontEnd::ShowCursorFor(Uint64 now_ms) {
  last_motion_ms_ = now_ms;
  if (!cursor_shown_ && !fullscreen_) {
    SDL_ShowCursor(SDL_ENABLE);
    cursor_shown_ = true;
  }
}

void WindowFrontEnd::Close() {
  if (pads_) {
    pads_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  overlay_.reset();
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
    SayClipDone();
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      // The close button: the orderly way out, the same as Esc from the game's side.
      if (run_watch_) run_watch_->Press(WatchControls::Key::kLeave);
      WithMachine([](machine::Machine& m) { m.RequestExit(0); });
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
        router_->ReleaseAll();
        if (pads_) pads_->Forget();
        WithMachine([](machine::Machine& m) { m.Wake(); });
        if (window_settings_.pause_on_focus_loss && !paused_) SetPaused(true);
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Redraw();
      }
      break;
    case SDL_MOUSEMOTION:
      ShowCursorFor(SDL_GetTicks64());
      break;
    case SDL_MOUSEBUTTONDOWN:
      // A click is the page's tap: from the demo or game over, a new game.
      if (screen_ != Screen::kPlay) NewGame();
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      // Any button ends the demo; A plays again at game over. Neither reaches the game.
      if (pads_ && e.type == SDL_CONTROLLERBUTTONDOWN &&
          (screen_ == Screen::kAttract || (screen_ == Screen::kOver && e.cbutton.button == SDL_CONTROLLER_BUTTON_A))) {
        const PlatformAction action = screen_ == Screen::kAttract ? pads_->Handle(e) : PlatformAction::kNone;
        if (!StartKey(SDL_SCANCODE_UNKNOWN, action)) Act(action);
        break;
      }
      if (pads_) {
        const PlatformAction action = pads_->Handle(e);
        if (action != PlatformAction::kNone) {
          Act(action);
        } else {
          WithMachine([](machine::Machine& m) { m.Wake(); });
        }
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      picture_->Invalidate();
      overlay_->Invalidate();
      Redraw();
      break;
    default:
      break;
  }
}

void WindowFrontEnd::OnWatchKey(const SDL_KeyboardEvent& k) {
  using Key = WatchControls::Key;
  // A skip is over in a moment; the keys wait for it (a pause now would stop it midway).
  if (run_watch_->skipping() && k.keysym.scancode != SDL_SCANCODE_ESCAPE) return;
  const PlatformAction action = PlatformKeyAction(k.keysym.scancode, (k.keysym.mod & KMOD_ALT) != 0);
  if (action != PlatformAction::kNone) {
    Act(action);
    return;
  }
  auto press = [&](Key key, const char* said) {
    // A skip plays on from the moment it lands.
    if (paused_ && key != Key::kSlower && key != Key::kFaster) SetPaused(false);
    run_watch_->Press(key);
    if (said) Say(said);
  };
  switch (k.keysym.scancode) {
    case SDL_SCANCODE_SPACE: SetPaused(!paused_); break;
    case SDL_SCANCODE_LEFT: press(Key::kBack, "\u25C0 5 s"); break;
    case SDL_SCANCODE_RIGHT: press(Key::kForward, "\u25B6 5 s"); break;
    case SDL_SCANCODE_HOME: press(Key::kStart, "From the start"); break;
    case SDL_SCANCODE_END: press(Key::kEnd, "To the end"); break;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_MINUS: case SDL_SCANCODE_KP_MINUS: press(Key::kSlower, nullptr); break;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_EQUALS: case SDL_SCANCODE_KP_PLUS: press(Key::kFaster, nullptr); break;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: press(Key::kTakeOver, "Your game: take the ship"); break;
    case SDL_SCANCODE_ESCAPE:
      run_watch_->Press(Key::kLeave);
      WithMachine([](machine::Machine& m) { m.RequestExit(0); });
      break;
    default: break;
  }
}

void WindowFrontEnd::OnKeyDown(const SDL_KeyboardEvent& k) {
  // The host's own auto-repeat: the virtual keyboard repeats by itself, in machine time.
  if (k.repeat) return;
  if (Watching()) {
    OnWatchKey(k);
    return;
  }
  timings::Note("key", k.keysym.scancode, 1);
  const PlatformAction action = router_->KeyDown(k.keysym.scancode, (k.keysym.mod & KMOD_ALT) != 0);
  if (StartKey(k.keysym.scancode, action)) return;
  if (action == PlatformAction::kNone) {
    WithMachine([](machine::Machine& m) { m.Wake(); });
    return;
  }
  Act(action);
}

void WindowFrontEnd::OnKeyUp(const SDL_KeyboardEvent& k) {
  if (Watching()) return;
  timings::Note("key", k.keysym.scancode, 0);
  router_->KeyUp(k.keysym.scancode);
  WithMachine([](machine::Machine& m) { m.Wake(); });
}

void WindowFrontEnd::Act(PlatformAction action) {
  switch (action) {
    case PlatformAction::kNone:
      break;
    case PlatformAction::kPause:
      SetPaused(!paused_);
      break;
    case PlatformAction::kNewGame:
      NewGame();
      break;
    case PlatformAction::kVolumeDown:
    case PlatformAction::kVolumeUp: {
      const int step = action == PlatformAction::kVolumeUp ? sound::card::kVolumeStep : -sound::card::kVolumeStep;
      sound::card::SetVolume(sound::card::Volume() + step);
      sound::card::SetMuted(false);
      UpdateTitle();
      Say("Volume " + std::to_string(sound::card::Volume()) + "%");
      KeepVolume();
      break;
    }
    case PlatformAction::kMute:
      sound::card::SetMuted(!sound::card::Muted());
      UpdateTitle();
      Say(sound::card::Muted() ? "Sound muted" : "Sound on, volume " + std::to_string(sound::card::Volume()) + "%");
      KeepVolume();
      break;
    case PlatformAction::kFullscreen:
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      if (fullscreen_) {
        SDL_ShowCursor(SDL_DISABLE);
        cursor_shown_ = false;
      } else {
        ShowCursorFor(SDL_GetTicks64());
      }
      Say(fullscreen_ ? "Full screen \u00B7 Alt+Enter: window" : "Window \u00B7 Alt+Enter: full screen");
      break;
    case PlatformAction::kSnapshot:
      Snapshot();
      break;
    case PlatformAction::kGifClip:
      GifClip();
      break;
    case PlatformAction::kBestScores: {
      showing_best_ = !showing_best_;
      std::vector<std::string> lines;
      if (showing_best_) {
        std::lock_guard lock(best_mutex_);
        lines = {"Best scores"};
        lines.insert(lines.end(), best_lines_.begin(), best_lines_.end());
        if (best_lines_.empty()) lines.push_back("none yet: play a game");
        lines.push_back("F5: away");
      } else if (screen_ == Screen::kAttract) {
        lines = kAttractPrompt;
      } else if (screen_ == Screen::kOver) {
        lines = GameOverPrompt();
      }
      overlay_->SetPrompt(std::move(lines));
      Redraw();
      break;
    }
  }
}

std::vector<std::string> WindowFrontEnd::GameOverPrompt() {
  const int score = watch_->score();
  int best = 0;
  {
    std::lock_guard lock(best_mutex_);
    best = best_;
  }
  std::string line = "Game over \u00B7 Score " + std::to_string(score);
  if (best >= 0 && score <= best) line += " \u00B7 Best " + std::to_string(best);
  else if (score > 0) line += " \u00B7 a best!";
  return {line, "Space / Enter / A / tap: play again \u00B7 Esc: quit"};
}

bool WindowFrontEnd::StartKey(SDL_Scancode key, PlatformAction action) {
  if (screen_ == Screen::kOver) {
    const bool again = key == SDL_SCANCODE_SPACE || key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER ||
                       key == SDL_SCANCODE_UNKNOWN;
    if (!again || action != PlatformAction::kNone) return false;
    NewGame();
    return true;
  }
  if (screen_ != Screen::kAttract) return false;
  switch (action) {
    // The sound, the screen and the snapshot are the window's whatever is on it.
    case PlatformAction::kVolumeDown:
    case PlatformAction::kVolumeUp:
    case PlatformAction::kMute:
    case PlatformAction::kFullscreen:
    case PlatformAction::kSnapshot:
    case PlatformAction::kGifClip:
    case PlatformAction::kBestScores:
      return false;
    default:
      break;
  }
  if (key == SDL_SCANCODE_ESCAPE) {
    // Esc leaves, from the demo as from the game.
    WithMachine([](machine::Machine& m) { m.RequestExit(0); });
    return true;
  }
  NewGame();
  return true;
}

void WindowFrontEnd::FollowLife(Uint64 now_ms) {
  if (const int serial = life_serial_; serial != seen_serial_) {
    seen_serial_ = serial;
    held_ = false;
    over_since_ms_ = 0;
    screen_ = life_ == Life::kGame ? Screen::kPlay : Screen::kAttract;
    // In the attract mode the game hears no key: the demo's keys are the run's own.
    router_->set_held(screen_ == Screen::kAttract || paused_);
    showing_best_ = false;
    overlay_->SetPrompt(screen_ == Screen::kAttract ? kAttractPrompt : std::vector<std::string>{});
    UpdateTitle();
    Redraw();
  }
  // A watched game's end is the run's: the viewer's keys stay, and no demo follows.
  if (Watching()) return;
  if (!watch_->over() || reset_requested_) return;
  if (over_since_ms_ == 0) {
    over_since_ms_ = now_ms;
    if (screen_ == Screen::kPlay) {
      screen_ = Screen::kOver;
      showing_best_ = false;
      overlay_->SetPrompt(GameOverPrompt());
      UpdateTitle();
      Redraw();
    }
  }
  const Uint64 wait_ms = screen_ == Screen::kAttract ? kDemoOverMs : kOverToDemoMs;
  if (demo_available_ && !paused_ && now_ms - over_since_ms_ >= wait_ms) ShowDemo();
}

void WindowFrontEnd::ShowDemo() {
  demo_requested_ = true;
  NewGame();
}

void WindowFrontEnd::KeepVolume() {
  // The player's level is kept in the configuration file for the next game.
  Settings kept = settings_;
  kept.window.volume = sound::card::Volume();
  kept.window.muted = sound::card::Muted();
  for (const char* option : {"volume", "mute"}) {
    std::string error;
    if (!SaveSetting(kept, option, &error)) {
      output::ReportFailure(error);  // the run then ends with the failed output's status
      return;
    }
  }
}

void WindowFrontEnd::SetPaused(bool paused) {
  paused_ = paused;
  // Keys held now would stay down for the game through the pause, and their releases,
  // which come while it is paused, would never reach it.
  router_->ReleaseAll();
  if (pads_) pads_->Forget();
  router_->set_held(paused || screen_ == Screen::kAttract);
  WithMachine([paused](machine::Machine& m) {
    if (paused) {
      m.Pause();
    } else {
      m.Resume();
    }
    m.Wake();
  });
  UpdateTitle();
  overlay_->Message(paused ? "Paused \u00B7 F3: resume" : "Resumed", SDL_GetTicks64());
  Redraw();
}

void WindowFrontEnd::Say(std::string text) {
  overlay_->Message(std::move(text), SDL_GetTicks64());
  Redraw();
}

void WindowFrontEnd::NewGame() {
  // The PC's reset button: this machine ends at its next wait (no clean exit of the game's
  // own: the program's clean-ups still put the keyboard vector back and close the kit), and
  // host::Run powers a new one on in this window. The sound card stays open, playing
  // silence, for the next game's kit to take again.
  if (reset_requested_.load()) return;
  if (paused_) SetPaused(false);
  // The clean-ups that end the machine run in its time, which a held machine has stopped.
  if (held_) WithMachine([](machine::Machine& m) { m.Resume(); });
  router_->ReleaseAll();
  if (pads_) pads_->Forget();
  sound::KeepSdlDeviceAtNextClose();
  reset_requested_ = true;
  WithMachine([](machine::Machine& m) { m.RequestExit(0); });
}

void WindowFrontEnd::Snapshot() {
  // The newest frame scanned out, shown first if the window had not got to it yet, so the
  // file holds what the player saw when pressing the key (or a frame later).
  if (const machine::ScanOut* frame = frames_->Take()) {
    if (picture_->SetFrame(*frame)) Redraw();
  }
  // Never over an existing picture: another game sharing the folder may take a name between
  // the look and the write, and this one then tries the next.
  // What the player saw: the picture through the filter, at its size in the window (or the
  // fixed one), without the overlay; or the machine's own frame, exactly.
  const bool exact = window_settings_.shot_size == ShotSize::kExact;
  RgbImage image;
  if (!exact) {
    int w = 0, h = 0;
    ShotDimensions(window_settings_.shot_size, window_settings_.aspect, picture_->layout().w, picture_->layout().h, &w,
                   &h);
    image = RenderShot(renderer_, *picture_, w, h);
    if (image.w == 0) {
      output::ReportFailure("a snapshot of", "the window", SDL_GetError());
      Say("Snapshot failed (see the terminal)");
      return;
    }
  }
  const std::string& dir = settings_.shots_dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (bool taken = true; taken;) {
    const auto path = NextSnapshotPath(dir, &next_snapshot_);
    if (!path) {
      output::ReportFailure("a snapshot in", dir, "no free name is left");
      return;
    }
    taken = false;
    // A failure is reported there.
    if (exact ? WriteSnapshotPng(*path, frames_->shown(), &taken) : WriteRgbPng(*path, image, &taken)) {
      std::fprintf(stdout, "vexalune: snapshot %s\n", path->c_str());
      std::fflush(stdout);
      Say("Snapshot " + std::filesystem::path(*path).filename().string());
    } else if (!taken) {
      Say("Snapshot failed (see the terminal)");
    }
  }
}

void WindowFrontEnd::GifClip() {
  if (clips_.busy()) {
    Say("A GIF clip is being made");
    return;
  }
  // The game so far is the live keys' run: a demo, a script or a watched run is another's.
  if (Watching() || life_ != Life::kGame || screen_ == Screen::kAttract || !settings_.script_path.empty()) {
    Say("GIF clips are of a game played here");
    return;
  }
  std::optional<std::int64_t> boot_time_s;
  WithMachine([&](machine::Machine& m) { boot_time_s = m.boot_time_s(); });
  if (const machine::ScanOut* frame = frames_->Take()) {
    if (picture_->SetFrame(*frame)) Redraw();
  }
  // Up to the frame the player sees now. The window shows a frame as the beam begins it, 13 ms
  // before the retrace a replay's frames are scanned out at: the clip runs to that retrace.
  const std::uint64_t end_us = machine::Vga::RetraceStartUs(frames_->shown().frame) + 1;
  if (!boot_time_s || frames_->shown().time_us == 0) return;
  const std::string& dir = settings_.shots_dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::optional<std::string> path = NextSnapshotPath(dir, &next_clip_, ".gif");
  if (!path) {
    output::ReportFailure("a GIF clip in", dir, "no free name is left");
    return;
  }
  Say("Saving the last 10 s as a GIF...");
  clips_.Save(*boot_time_s, keys_->Sent(), end_us, settings_.data_dir, *path, [this, p = *path](bool ok) {
    {
      std::lock_guard lock(clip_mutex_);
      clip_said_ = ok ? "GIF " + std::filesystem::path(p).filename().string() : "GIF clip failed (see the terminal)";
    }
    if (ok) {
      std::fprintf(stdout, "vexalune: GIF clip %s\n", p.c_str());
      std::fflush(stdout);
    }
    WakeWindow();
  });
}

void WindowFrontEnd::SayClipDone() {
  std::string text;
  {
    std::lock_guard lock(clip_mutex_);
    text.swap(clip_said_);
  }
  if (!text.empty()) Say(std::move(text));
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
