#include "host/run.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "export/export_front_end.h"
#include "host/boot_time.h"
#include "host/data_dir.h"
#include "host/front_end.h"
#include "host/kept_runs.h"
#include "host/outputs.h"
#include "host/runs/run_file.h"
#include "host/script_file.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/verify.h"
#include "host/watch.h"
#include "output/report.h"

namespace host {
namespace {

// The names of the threads besides this one, as the kernel knows them.
std::vector<std::string> OtherThreads() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  const std::string self = std::to_string(gettid());
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || self == e->d_name) continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name.empty() ? e->d_name : name);
  }
  closedir(dir);
  return names;
}

// The paths a user gives mean what they mean from the directory the program was started in,
// which stops being the working directory once the data folder is.
// A script's snapshots go there too unless the player names a folder: the picture lands
// beside the player, never in the data folder (which an installed game may not even let
// them write).
void MakeUserPathsAbsolute(Settings* s) {
  std::vector<std::string*> paths = {&s->script_path, &s->snap_dir,  &s->shots_dir,   &s->record_path, &s->timings_path,
                                     &s->audio_path,  &s->data_dir,  &s->config_path, &s->watch_path, &s->save_run_path,
                                     &s->demo_path, &s->export_path};
  for (std::string& v : s->verify_paths) paths.push_back(&v);
  for (std::string* p : paths) {
    std::error_code ec;
    if (!p->empty()) {
      const std::filesystem::path abs = std::filesystem::absolute(*p, ec);
      if (!ec) *p = abs.string();
    }
  }
  std::error_code ec;
  if (s->snap_dir.empty()) s->snap_dir = std::filesystem::current_path(ec).string();
}

// The game opens its data files by their bare names, as from its own folder on DOS.
bool EnterDataDir(const Settings& s) {
  const std::string dir = FindDataDir(s.data_dir, ExecutableDir());
  if (dir.empty() || chdir(dir.c_str()) == 0) return true;
  std::fprintf(stderr, "vexalune: cannot enter the data folder %s: %s\n", dir.c_str(), std::strerror(errno));
  return false;
}

// The demo, for a player at a window who has not pressed a key: only then, never with a
// script, a recording, a capture, a run to watch or to save, whose runs must stay exactly
// what they were; and paced, as a player watches.
bool AttractMode(const Settings& s) {
  return s.host == HostKind::kWindow && s.clock == machine::ClockMode::kPaced && s.script_path.empty() &&
         s.record_path.empty() && s.audio_path.empty() && s.watch_path.empty() && s.save_run_path.empty();
}

// The run the demo plays: its keys only (a snapshot or a close in it is not the demo's to
// take). Called in the data folder, where the build's demo.txt is. A file that cannot be read
// costs the player one line and the demo, never the game.
std::optional<Script> LoadDemo(const Settings& s) {
  // The player's best run once there is one, else the build's.
  std::string path = s.demo_path;
  if (path.empty() && s.keep_runs > 0) path = BestRunPath(s);
  if (path.empty()) path = "demo.txt";
  std::string error;
  std::optional<std::string> text = ReadScriptFile(path, &error);
  std::optional<Script> demo;
  if (text && LooksLikeRun(*text)) {
    // A run file (a best game, say): its keys, from its own power-on.
    if (std::optional<RunFile> run = ParseRun(*text, path, &error)) demo = RunScript(*run, false);
  } else if (text) {
    demo = ParseScript(*text, path, &error);
  }
  if (!demo) {
    std::fprintf(stderr, "vexalune: no demo: %s\n", error.c_str());
    return std::nullopt;
  }
  KeysOnlyForTheDemo(&*demo);
  return demo;
}

// The machine time a script's run ends by, as far as the script tells (its last line's time;
// a tick is 2 ms); 0 for none.
std::uint64_t ScriptEndUs(const Script& script) {
  if (script.commands.empty()) return 0;
  const ScriptTime& t = script.commands.back().time;
  return t.in_us ? t.value : t.value * 2000;
}

// A signal during start-up (a script that is a FIFO, say) is the way out it cut short.
int Early(int status) { return signals::Caught() != 0 ? 128 + signals::Caught() : status; }

}  // namespace

int Run(Program program, int argc, char** argv, ProgramLoader load_program, GameViewReader read_view) {
  // First of all, so that nothing can be written before a signal would end the run cleanly.
  signals::Install();
  SetGameViewReader(read_view);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  SettingsRequest request = ReadSettings(args, [](const char* n) { return std::getenv(n); });
  std::fputs(request.out.c_str(), stdout);
  std::fputs(request.err.c_str(), stderr);
  if (!request.settings) return request.status;
  Settings settings = std::move(*request.settings);
  MakeUserPathsAbsolute(&settings);
  const ProgramToRun to_run{program, load_program};
  if (!settings.verify_paths.empty() || settings.show_scores) {
    if (!EnterDataDir(settings)) return Early(2);
    const int result = settings.show_scores ? PrintBestScores(settings, to_run) : VerifyRuns(to_run, settings);
    return Early(result);
  }

  std::string error;
  if (!exporting::CheckExport(&settings, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::optional<Script> script = LoadScript(settings, &error);
  if (!script) {
    if (signals::Caught() != 0) return Early(2);
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::optional<RunFile> watched;
  if (!settings.watch_path.empty()) {
    std::optional<std::string> text = ReadScriptFile(settings.watch_path, &error);
    if (text) watched = ParseRun(*text, settings.watch_path, &error);
    if (!watched) {
      std::fprintf(stderr, "vexalune: %s\n", error.c_str());
      return Early(2);
    }
    // The viewer plays its keys (host/watch.h); the script only says when the clock starts.
    // An export plays the run straight through instead, to the run's own end.
    if (settings.export_path.empty()) {
      script->boot_time_s = watched->boot_time_s;
    } else {
      *script = RunScript(*watched, true);
    }
  }
  const std::int64_t boot_time_s = BootTime(settings, *script);
  Outputs outputs;
  if (const int failed = outputs.Open(settings, *script, boot_time_s); failed != 0) {
    outputs.Close();
    return Early(failed);  // reported
  }
  if (!EnterDataDir(settings)) {
    outputs.Close();
    return Early(2);
  }
  if (watched) {
    // A run from another version or other data files still plays, and may go its own way.
    if (const std::string warning = OriginWarning(*watched, VEXALUNE_VERSION); !warning.empty())
      std::fprintf(stderr, "vexalune: %s\n", warning.c_str());
  }

  const bool attract = AttractMode(settings);
  std::optional<Script> demo;  // read once the window is up
  // The demo's meteors are its own run's: its "time" line, whatever seeds a game.
  Settings demo_settings = settings;
  demo_settings.boot_time_s.reset();

  std::unique_ptr<FrontEnd> front_end =
      settings.export_path.empty() ? MakeFrontEnd(settings) : exporting::MakeExportFrontEnd(settings, ScriptEndUs(*script));
  std::optional<int> status;
  const bool time_fixed = settings.boot_time_s.has_value() || script->boot_time_s.has_value();
  // Every game the player plays in the window is kept; a scripted one is not.
  const bool keep = settings.host == HostKind::kWindow && settings.keep_runs > 0 && !settings.data_home.empty();
  KeptRuns kept(settings, to_run);
  kept.Also(outputs.KeyTap());
  auto keep_life = [&](bool player, std::int64_t boot) -> LifeObserver* {
    if (!keep || !player) return nullptr;
    return kept.Begin(boot, std::time(nullptr)) ? &kept : nullptr;
  };
  // --save-run: the first game, in whichever front end.
  RunLife saved;
  if (!settings.save_run_path.empty()) {
    if (!saved.Open(settings.save_run_path, boot_time_s)) return Early(output::kOutputFailedStatus);
    saved.Also(outputs.KeyTap());
  }
  // What the window shows of the best scores (F5, game over), again before each new game.
  auto show_best = [&] {
    if (!keep) return;
    std::vector<std::string> lines;
    int best = -1;
    for (const BestScore& b : ReadBestScores(settings)) {
      if (best < 0) best = b.score;
      lines.push_back(std::to_string(lines.size() + 1) + ". " + std::to_string(b.score) + " \u00B7 level " +
                      std::to_string(b.level) + " \u00B7 " + b.date.substr(0, 10));
    }
    front_end->SetBestScores(std::move(lines), best);
  };
  show_best();
  std::unique_ptr<RunViewer> viewer;
  if (watched && settings.export_path.empty()) {
    viewer = std::make_unique<RunViewer>(*watched, keep ? &kept : nullptr);
    front_end->SetWatch(viewer.get());
  }
  const bool begun = front_end->Begin();
  bool reset_pending = false;  // the reset button, pressed while watching
  if (begun && viewer) {
    front_end->SetLife(Life::kGame, false);
    status = WatchRun(to_run, settings, *viewer, boot_time_s, *front_end, &outputs, &reset_pending);
    if (viewer->took_over()) kept.After();
  } else if (begun) {
    if (attract && settings.window.demo) demo = LoadDemo(settings);
    if (attract && demo) {
      // The demo is nobody's game: neither saved nor kept.
      front_end->SetLife(Life::kDemo, true);
      status = RunMachine(program, demo_settings, *demo, BootTime(demo_settings, *demo), *front_end, &outputs,
                          nullptr);
    } else {
      front_end->SetLife(attract ? Life::kHeld : Life::kGame, false);
      // A held game is ended by the key that starts the player's own, unplayed.
      LifeObserver* first =
          saved.is_open() ? &saved : keep_life(settings.script_path.empty() && !attract, boot_time_s);
      status = RunMachine(program, settings, std::move(*script), boot_time_s, *front_end, &outputs, first);
      if (first == &kept) kept.After();
    }
    saved.Close();  // a failure is reported there
  }
  kept.Also(nullptr);  // the recording belongs to the first game
  if (begun) {
    // A new game: a fresh machine from power-on. The script and the recording belong to the
    // first; the clock is the host's again, as at any power-on, unless the user fixed it
    // (--time, the script's "time"), when every game has the same seed.
    while (status && (std::exchange(reset_pending, false) || front_end->TakeReset())) {
      if (load_program) load_program();
      if (front_end->TakeDemo() && demo) {
        front_end->SetLife(Life::kDemo, true);
        status = RunMachine(program, demo_settings, *demo, BootTime(demo_settings, *demo), *front_end, nullptr,
                            nullptr);
        continue;
      }
      Settings next = settings;
      if (time_fixed) {
        next.boot_time_s = boot_time_s;
      } else {
        next.boot_time_s.reset();
      }
      const std::int64_t boot = BootTime(next, Script{});
      show_best();
      LifeObserver* life = keep_life(true, boot);
      front_end->SetLife(Life::kGame, demo.has_value());
      status = RunMachine(program, next, Script{}, boot, *front_end, nullptr, life);
      if (life) kept.After();
    }
  }
  front_end->Finish();
  outputs.Close();  // a failure is reported there
  // The front end has said why; one whose file could not be made is an output that failed.
  if (!status) return Early(output::Failed() ? output::kOutputFailedStatus : 1);
  // A clean exit is not clean when an output failed or a signal came after the program ended;
  // any other status is the program's own, which stays.
  if (*status == 0) status = Early(output::Failed() ? output::kOutputFailedStatus : 0);
  std::fflush(stdout);
  std::fflush(stderr);
  // A thread just joined can still be listed while the kernel finishes its exit, so only one
  // that stays for a moment counts as left running.
  std::vector<std::string> others = OtherThreads();
  for (int i = 0; i < 40 && !others.empty(); ++i) {
    usleep(5000);
    others = OtherThreads();
  }
  if (!others.empty()) {
    std::string list;
    for (const std::string& n : others) list.append(list.empty() ? "" : ", ").append(n);
    std::fprintf(stderr, "vexalune: %zu threads still running at exit: %s\n", others.size(), list.c_str());
  }
  return *status;
}

}  // namespace host
