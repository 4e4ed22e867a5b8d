// The page's program: the game on its virtual PC, as host/run.cpp runs it on the desktop, with
// its settings from the page instead of the environment.
//
// The page (page/vexalune.js) calls main once, with arguments NAME=VALUE that it took from the
// page's address or from vexalune.start():
//   clock=paced|fast   time=SECONDS   script=PATH   snapdir=PATH   typematic=DELAY_MS,RATE_HZ
//   run=PATH   demo=PATH   start=demo   gif=PATH   from=US   to=US   watch=PATH   at=US
//   name=TEXT
// PATH names a file the page wrote into the module's file system; script= and demo= may be run
// files (host/runs/run_file.h: their keys). run= writes each game there as a run file, as the
// desktop keeps its games, for the page to keep and offer (vxGameEnded after each; the demo
// writes none). With a script, main plays it once and returns (and tells the page through
// vxFinished) the same status as the desktop program: 2 for a bad setting or script, else the
// game's own. Without one it is the player's page and never returns: it plays the demo first
// when asked to (start=demo), and powers on a new machine each time the page asks
// (vx_new_game: a key in the demo, F2, play again at game over), or, once a game has ended by
// itself (Esc, a damaged file), tells the page its status through vxNextLife and waits for the
// player's word. gif= with a script makes its frames from from= (machine microseconds, the
// first frame at or after) up to to= (the first at or after) into a GIF there, as the
// desktop's --export does (export/gif_clip.h, the same bytes): the page's GIF clips, made by
// a second instance of the module (page/clip.html) from the game so far (vx_so_far).
// watch= plays a run file with the window's controls for watching it (host/web/web_watch.h),
// from at= (machine microseconds, paused there) or from power-on; a game taken over is written
// to run= and told to the page (vxGameEnded) when it ends, and main returns its status. name=
// is what the viewer's messages call the watched run (the page's name for it; else its PATH).
#include <emscripten.h>

#include <charconv>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "export/gif_clip.h"
#include "game/vexalune.h"
#include "host/program.h"
#include "host/runs/digest.h"
#include "host/runs/run_file.h"
#include "host/runs/run_writer.h"
#include "host/runs/script.h"
#include "host/runs/script_player.h"
#include "host/web/browser_pacer.h"
#include "host/web/web_front_end.h"
#include "host/web/web_watch.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "output/replace_file.h"
#include "sound/card.h"

namespace {

EM_JS(void, vx_page_finished, (int status), { Module.vxFinished(status); });
// A player's game ended by itself: the page shows its status and resolves, once the player
// asks, with the next life (0 a game, 1 the demo).
EM_ASYNC_JS(int, vx_page_next_life, (int status), { return await Module.vxNextLife(status); });
// A game's run file is complete (run=), however the game ended.
EM_JS(void, vx_page_game_ended, (), { Module.vxGameEnded(); });

// The page's reset button, asked for during a life (vx_new_game).
struct Reset {
  bool asked = false;
  bool demo = false;
};
Reset g_reset;
machine::Machine* g_machine = nullptr;  // the machine of the moment

struct PageSettings {
  machine::ClockMode clock = machine::ClockMode::kPaced;
  std::optional<std::int64_t> boot_time_s;
  std::string script_path;
  std::string snap_dir = "/snapshots";
  std::string run_path;
  std::string demo_path;
  bool demo_first = false;
  std::uint32_t typematic_delay_ms = 500;  // the PC keyboard's power-on typematic
  std::uint32_t typematic_rate_hz = 30;
  std::string gif_path;
  std::uint64_t from_us = 0;
  std::uint64_t to_us = machine::kNever;
  std::string watch_path;
  std::string watch_name;
  std::optional<std::uint64_t> watch_at_us;
};

// watch=: the run being watched, while the page watches one; what its viewer warned of last,
// once it is over.
host::web::WebViewer* g_viewer = nullptr;
std::string g_watch_warning;

// gif=: every frame from from_us up to to_us into a GIF clip, as the desktop's export takes
// them; the machine is asked to leave at the first frame past the clip.
class GifSink final : public machine::FrameSink {
 public:
  GifSink(const PageSettings& s, std::FILE* f)
      : from_us_(s.from_us), to_us_(s.to_us),
        clip_([f](const std::uint8_t* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; }, 1, 1) {}
  bool WantsFrame(std::uint64_t, std::uint64_t time_us) override { return time_us >= from_us_ && time_us < to_us_; }
  void OnScanOut(const machine::ScanOut& frame) override {
    if (frame.time_us < from_us_ || failed_) return;
    if (frame.time_us >= to_us_) {
      machine::Machine::Current().RequestExit(0);
      return;
    }
    exporting::Shown(frame, &shown_);
    failed_ = !clip_.Add(shown_);
  }
  bool Finish() { return !failed_ && clip_.Finish(); }

 private:
  std::uint64_t from_us_, to_us_;
  exporting::GifClip clip_;
  exporting::ShownFrame shown_;
  bool failed_ = false;
};

template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseArgument(std::string_view arg, PageSettings* s, std::string* error) {
  const std::size_t eq = arg.find('=');
  const std::string_view name = arg.substr(0, eq), value = eq == arg.npos ? "" : arg.substr(eq + 1);
  if (name == "clock" && (value == "paced" || value == "fast")) {
    s->clock = value == "fast" ? machine::ClockMode::kFast : machine::ClockMode::kPaced;
  } else if (name == "time") {
    std::int64_t t = 0;
    if (!ParseNumber(value, &t) || t < 0) return *error = "time must be seconds since 1970", false;
    s->boot_time_s = t;
  } else if (name == "script" && !value.empty()) {
    s->script_path = value;
  } else if (name == "run" && !value.empty()) {
    s->run_path = value;
  } else if (name == "watch" && !value.empty()) {
    s->watch_path = value;
  } else if (name == "name" && !value.empty()) {
    s->watch_name = value;
  } else if (name == "demo" && !value.empty()) {
    s->demo_path = value;
  } else if (name == "start" && value == "demo") {
    s->demo_first = true;
  } else if (name == "gif" && !value.empty()) {
    s->gif_path = value;
  } else if (name == "at") {
    std::uint64_t us = 0;
    if (!ParseNumber(value, &us)) return *error = "at must be machine microseconds", false;
    s->watch_at_us = us;
  } else if (name == "from" || name == "to") {
    std::uint64_t us = 0;
    if (!ParseNumber(value, &us)) return *error = std::string(name) + " must be machine microseconds", false;
    (name == "from" ? s->from_us : s->to_us) = us;
  } else if (name == "snapdir" && !value.empty()) {
    s->snap_dir = value;
  } else if (name == "typematic") {
    const std::size_t comma = value.find(',');
    std::uint32_t delay = 0, rate = 0;
    if (comma == value.npos || !ParseNumber(value.substr(0, comma), &delay) ||
        !ParseNumber(value.substr(comma + 1), &rate) || delay < 250 || delay > 1000 || rate > 30)
      return *error = "typematic must be DELAY_MS,RATE_HZ (250..1000, 0..30)", false;
    s->typematic_delay_ms = delay;
    s->typematic_rate_hz = rate;
  } else {
    return *error = "unknown setting \"" + std::string(arg) + "\"", false;
  }
  return true;
}

// One life of the machine: power-on, the program, every way out. With run_path, the game is
// written there as a run file.
// While watching, the viewer's keys drive the machine on its pacer.
int RunLife(const PageSettings& settings, host::Script script, std::int64_t boot_time_s, const std::string& run_path,
            host::web::WebViewer* viewer = nullptr) {
  int status = 0;
  // The page's pacer in fast mode too: it hands the page's thread back now and then.
  std::shared_ptr<machine::Pacer> pacer;
  if (viewer != nullptr) pacer = viewer->NewLife();
  else pacer = std::make_shared<host::web::BrowserPacer>();
  machine::Machine m(machine::Config{viewer != nullptr ? machine::ClockMode::kPaced : settings.clock, boot_time_s, pacer});
  machine::Machine::Bind bind(m);
  if (viewer != nullptr) viewer->Attach(m);
  host::ScriptPlayer player(std::move(script), settings.snap_dir);
  player.Attach(m);
  host::RunWriter run;
  if (!run_path.empty()) {
    if (!run.Open(run_path, host::FormatRunHeader(VEXALUNE_VERSION, host::DataDigest(), boot_time_s)))
      return 74;  // reported
    run.Attach(m);
  }
  host::web::WebFrontEnd front_end(settings.typematic_delay_ms, settings.typematic_rate_hz,
                                   settings.clock == machine::ClockMode::kFast);
  front_end.Start(m);
  output::PendingFile gif_file;
  std::unique_ptr<GifSink> gif;
  if (!settings.gif_path.empty()) {
    if (gif_file.Create(settings.gif_path, output::Replace::kAlways) != 0) return 74;
    gif = std::make_unique<GifSink>(settings, gif_file.file());
    m.AddFrameSink(gif.get());
  }
  g_machine = &m;
  try {
    status = VexaluneMain();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  }
  const host::GameView view = host::ReadVexalune();
  run.End(m.NowUs(), view.score, view.speed_level);
  if (viewer != nullptr) viewer->Stopped(m);
  // Every way out runs the clean-ups; one that itself exits sets the status no further.
  try {
    m.RunCleanups();
  } catch (const pc::ProcessExit&) {
  }
  g_machine = nullptr;
  if (viewer != nullptr) viewer->Detach();
  front_end.Stop();
  player.Detach();
  run.Close();
  if (gif) {
    m.RemoveFrameSink(gif.get());
    if (!gif->Finish() || gif_file.Publish() != 0) {
      std::fprintf(stderr, "vexalune: cannot write the GIF clip %s\n", settings.gif_path.c_str());
      if (status == 0) status = 74;
    }
  }
  return status;
}

// A script or a run file: a run's keys (with its end, for a script, so that it stops where the
// run did). The demo plays keys only.
std::optional<host::Script> ReadScript(const std::string& path, bool as_demo, std::string* error) {
  // Read here, in a file compiled to catch the game's exit, every call made per character
  // would go out through the page and back: the script is read in large pieces elsewhere.
  std::optional<std::string> text = host::ReadScriptFile(path, error);
  if (!text) return std::nullopt;
  std::optional<host::Script> script;
  if (host::LooksLikeRun(*text)) {
    std::optional<host::RunFile> run = host::ParseRun(*text, path, error);
    if (!run) return std::nullopt;
    script = host::RunScript(*run, !as_demo);
  } else {
    script = host::ParseScript(*text, path, error);
  }
  if (script && as_demo) host::KeysOnlyForTheDemo(&*script);
  return script;
}

int RunPage(int argc, char** argv) {
  host::SetGameViewReader(host::ReadVexalune);
  PageSettings settings;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    if (!ParseArgument(argv[i], &settings, &error)) {
      std::fprintf(stderr, "vexalune: %s\n", error.c_str());
      return 2;
    }
  }
  host::Script script;
  if (!settings.script_path.empty()) {
    std::optional<host::Script> parsed = ReadScript(settings.script_path, false, &error);
    if (!parsed) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    script = std::move(*parsed);
  }
  const bool time_fixed = settings.boot_time_s || script.boot_time_s;
  if (!settings.boot_time_s) settings.boot_time_s = script.boot_time_s;
  // Paced, the page's time of day seeds the meteors, as the desktop's does; fast runs are
  // tests, and start at 0 unless told.
  const auto boot_time = [&]() -> std::int64_t {
    if (time_fixed) return *settings.boot_time_s;
    return settings.clock == machine::ClockMode::kPaced ? static_cast<std::int64_t>(std::time(nullptr)) : 0;
  };
  // A run watched: a life for each skip, until the run's end is left or a game taken over
  // ends (its run is then the page's to keep).
  if (!settings.watch_path.empty()) {
    std::optional<std::string> text = host::ReadScriptFile(settings.watch_path, &error);
    std::optional<host::RunFile> run;
    if (text) run = host::ParseRun(*text, settings.watch_name.empty() ? settings.watch_path : settings.watch_name, &error);
    if (!run) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    host::web::WebViewer viewer(std::move(*run), VEXALUNE_VERSION);
    // A link to a moment opens there, paused.
    if (settings.watch_at_us) {
      viewer.SetPaused(true);
      viewer.SeekTo(*settings.watch_at_us);
    }
    g_viewer = &viewer;
    int status = 0;
    for (bool first = true;; first = false) {
      // Each skip powers on a fresh machine with the program loaded afresh.
      if (!first) host::LoadVexalune();
      status = RunLife(settings, host::Script{}, viewer.run().boot_time_s, settings.run_path, &viewer);
      if (!viewer.skip_asked()) break;
    }
    viewer.Finish();
    g_watch_warning = viewer.taken_over() ? std::string() : viewer.warning();
    g_viewer = nullptr;
    if (viewer.taken_over() && !settings.run_path.empty()) vx_page_game_ended();
    return status;
  }
  // A script's run is automation: one life, its status, as on the desktop.
  if (!settings.script_path.empty()) return RunLife(settings, std::move(script), boot_time(), settings.run_path);

  std::optional<host::Script> demo;
  if (!settings.demo_path.empty()) {
    demo = ReadScript(settings.demo_path, true, &error);
    if (!demo) std::fprintf(stderr, "vexalune: no demo: %s\n", error.c_str());
  }
  bool play_demo = demo.has_value() && settings.demo_first;
  for (;;) {
    g_reset = {};
    int status = 0;
    if (play_demo) {
      status = RunLife(settings, *demo, demo->boot_time_s.value_or(0), "");
    } else {
      status = RunLife(settings, host::Script{}, boot_time(), settings.run_path);
      if (!settings.run_path.empty()) vx_page_game_ended();
    }
    int next = 0;
    if (g_reset.asked) {
      next = g_reset.demo ? 1 : 0;
    } else {
      std::fflush(stdout);
      std::fflush(stderr);
      next = vx_page_next_life(status & 0xFF);  // only the low 8 bits reach the parent, as on DOS
    }
    if (next < 0) return status;
    play_demo = next == 1 && demo.has_value();
    host::LoadVexalune();
  }
}

}  // namespace

// The page's reset button: the machine of the moment ends at its next wait (its clean-ups
// run), and a new one powers on with a game (demo 0) or the demo (1).
extern "C" EMSCRIPTEN_KEEPALIVE void vx_new_game(int demo) {
  if (g_machine == nullptr) return;
  g_reset = {true, demo != 0};
  g_machine->Resume();  // the clean-ups run in machine time
  g_machine->RequestExit(0);
  g_machine->Wake();
}

// How the game stands, for the page's game over: -1 with no machine (or one that is ending),
// else 1 when the game is over, plus twice the score.
extern "C" EMSCRIPTEN_KEEPALIVE int vx_game_state() {
  // A machine asked to end is the last game's, however it stood.
  if (g_machine == nullptr || g_reset.asked) return -1;
  const host::GameView v = host::ReadVexalune();
  return (v.in_game ? 0 : 1) + 2 * v.score;
}

// The watching keys (host/watch_controls.h, WatchControls::Key by number), the page's pause
// and a skip to any moment, while a run is watched.
extern "C" EMSCRIPTEN_KEEPALIVE void vx_watch_key(int key) {
  if (g_viewer != nullptr && key >= 0 && key <= static_cast<int>(host::WatchControls::Key::kLeave))
    g_viewer->Press(static_cast<host::WatchControls::Key>(key));
}

extern "C" EMSCRIPTEN_KEEPALIVE void vx_watch_pause(int paused) {
  if (g_viewer != nullptr) g_viewer->SetPaused(paused != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void vx_watch_seek(double us) {
  if (g_viewer != nullptr && us >= 0 && !g_viewer->skipping()) g_viewer->SeekTo(static_cast<std::uint64_t>(us));
}

// -1 when no run is watched, else 1 while a skip is under way, 2 once taken over, 4 at the
// run's end.
extern "C" EMSCRIPTEN_KEEPALIVE int vx_watch_state() {
  if (g_viewer == nullptr) return -1;
  return (g_viewer->skipping() ? 1 : 0) | (g_viewer->taken_over() ? 2 : 0) | (g_viewer->at_end() ? 4 : 0);
}

// The bar's text (valid until the next call) and where the picture is in the run, 0 to 1000.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vx_watch_bar() {
  static std::string text;
  static double progress = 0;
  text = g_viewer != nullptr ? g_viewer->Bar(&progress) : std::string();
  return text.c_str();
}

// What the viewer warns of (valid until the next call), while a run is watched and once the
// watching is over: a run from another version or other data files, then one that did not
// replay as it was played; "" for nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vx_watch_warning() {
  static std::string text;
  text = g_viewer != nullptr ? g_viewer->warning() : g_watch_warning;
  return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE int vx_watch_progress() {
  double progress = 0;
  if (g_viewer == nullptr) return -1;
  g_viewer->Bar(&progress);
  return progress < 0 ? -1 : static_cast<int>(progress * 1000);
}

// The gain the page's volume slider sets, in percent: the window's fader (sound/card.h), so that
// a volume sounds the same on the page as in the window.
extern "C" EMSCRIPTEN_KEEPALIVE double vx_gain_for(int percent) { return sound::card::GainFor(percent); }

int main(int argc, char** argv) {
  const int status = RunPage(argc, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  vx_page_finished(status & 0xFF);  // only the low 8 bits reach the parent, as on DOS
  return status;
}
