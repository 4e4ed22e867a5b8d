// The page's program: the game on its virtual PC, as host/run.cpp runs it on the desktop, with
// its settings from the page instead of the environment.
//
// The page (page/vexalune.js) calls main once, with arguments NAME=VALUE that it took from the
// page's address or from vexalune.start():
//   clock=paced|fast   time=SECONDS   script=PATH   snapdir=PATH   typematic=DELAY_MS,RATE_HZ
//   run=PATH
// PATH names a file the page wrote into the module's file system; script= may be a run file
// (host/runs/run_file.h: its keys, to where it stopped). run= writes the game there as a run
// file, as the desktop keeps its games, for the page to keep and offer. main returns (and tells the
// page through vxFinished) the same status as the desktop program: 2 for a bad setting or
// script, else the game's own.
#include <emscripten.h>

#include <charconv>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/vexalune.h"
#include "host/program.h"
#include "host/runs/digest.h"
#include "host/runs/run_file.h"
#include "host/runs/run_writer.h"
#include "host/runs/script.h"
#include "host/runs/script_player.h"
#include "host/web/browser_pacer.h"
#include "host/web/web_front_end.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

EM_JS(void, vx_page_finished, (int status), { Module.vxFinished(status); });

struct PageSettings {
  machine::ClockMode clock = machine::ClockMode::kPaced;
  std::optional<std::int64_t> boot_time_s;
  std::string script_path;
  std::string snap_dir = "/snapshots";
  std::string run_path;
  std::uint32_t typematic_delay_ms = 500;  // the PC keyboard's power-on typematic
  std::uint32_t typematic_rate_hz = 30;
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

int RunPage(int argc, char** argv) {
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
    // Read here, in a file compiled to catch the game's exit, every call made per character
    // would go out through the page and back: the script is read in large pieces elsewhere.
    std::optional<std::string> text = host::ReadScriptFile(settings.script_path, &error);
    std::optional<host::Script> parsed;
    if (text && host::LooksLikeRun(*text)) {
      if (std::optional<host::RunFile> run = host::ParseRun(*text, settings.script_path, &error))
        parsed = host::RunScript(*run, true);
    } else if (text) {
      parsed = host::ParseScript(*text, settings.script_path, &error);
    }
    if (!parsed) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    script = std::move(*parsed);
  }
  if (!settings.boot_time_s) settings.boot_time_s = script.boot_time_s;
  // Paced, the page's time of day seeds the meteors, as the desktop's does; fast runs are
  // tests, and start at 0 unless told.
  if (!settings.boot_time_s)
    settings.boot_time_s = settings.clock == machine::ClockMode::kPaced ? static_cast<std::int64_t>(std::time(nullptr)) : 0;

  int status = 0;
  // The page's pacer in fast mode too: it hands the page's thread back now and then.
  machine::Machine m(machine::Config{settings.clock, *settings.boot_time_s, std::make_shared<host::web::BrowserPacer>()});
  machine::Machine::Bind bind(m);
  host::ScriptPlayer player(std::move(script), settings.snap_dir);
  player.Attach(m);
  host::RunWriter run;
  if (!settings.run_path.empty()) {
    if (!run.Open(settings.run_path, host::FormatRunHeader(VEXALUNE_VERSION, host::DataDigest(), *settings.boot_time_s)))
      return 74;  // reported
    run.Attach(m);
  }
  host::web::WebFrontEnd front_end(settings.typematic_delay_ms, settings.typematic_rate_hz,
                                   settings.clock == machine::ClockMode::kFast);
  front_end.Start(m);
  try {
    status = VexaluneMain();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  }
  const host::GameView view = host::ReadVexalune();
  run.End(m.NowUs(), view.score, view.speed_level);
  // Every way out runs the clean-ups; one that itself exits sets the status no further.
  try {
    m.RunCleanups();
  } catch (const pc::ProcessExit&) {
  }
  front_end.Stop();
  player.Detach();
  run.Close();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = RunPage(argc, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  vx_page_finished(status & 0xFF);  // only the low 8 bits reach the parent, as on DOS
  return status;
}
