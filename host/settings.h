// Every setting of the program, in one place: the platform's (never the game's, which reads
// nothing). Each setting comes from, in this order: the command line, the environment, the
// configuration file ($XDG_CONFIG_HOME/vexalune/vexalune.ini, ~/.config/... without it),
// its default. The table of settings in host/settings.cpp is the only list there is: the
// command line's options, the variables, the file's keys and --help all come from it.
//
// Who calls: host::Run (host/run.cpp) reads them once, first thing, on the main thread, and
// hands them to the front ends, the outputs and the sound kit. A front end that lets the
// player change a kept setting (the window) calls SaveSetting, from one thread at a time.
//
// Adding a setting: a field below (or in the struct of the room it belongs to), and one row
// in kSettings (host/settings.cpp): its option, its variable, its section in the file (none
// for a setting the file does not keep), what it accepts, and how to read and write it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/window_settings.h"
#include "machine/clock.h"

namespace host {

enum class HostKind { kWindow, kHeadless };

struct Settings {
  HostKind host = HostKind::kWindow;                      // --host, VEXALUNE_HOST
  machine::ClockMode clock = machine::ClockMode::kPaced;  // --clock, VEXALUNE_CLOCK
  std::string script_path;                                // --script, empty: none
  std::string snap_dir;              // --snapshots; empty: not set (script snapshots go to the
                                     // directory the game was started in, F12 shots to the
                                     // pictures folder)
  std::string record_path;           // --record, empty: none
  std::optional<std::int64_t> boot_time_s;  // --time (else the script's "time")
  std::string timings_path;          // --timings: the window's hand-over moments; empty: none
  std::string audio_path;            // --audio: the mix to this WAV file; empty: a sound card
  std::string data_dir;              // --data; empty: found (host/data_dir.h)
  std::string config_path;           // --config; after ReadSettings the file in use (ConfigPath)
  std::string shots_dir;             // where F12 shots go (ShotsDir), set by ReadSettings
  std::string save_run_path;         // --save-run: the first game as a run file; empty: none
  std::string watch_path;            // --watch: the run the window plays for watching; empty: none
  std::vector<std::string> verify_paths;  // --verify RUN...: check these runs and leave
  bool show_scores = false;          // --scores: print the best scores and leave
  int keep_runs = 100;               // --keep-runs: the newest games the window keeps; 0: none
  std::string data_home;             // where runs and best scores are kept (DataHome), set by ReadSettings
  std::string demo_path;             // --demo-run: the run the demo plays; empty: demo.txt in
                                     // the data folder, the one the build records
  std::string export_path;           // --export: the run made into this video or GIF; empty: none
  std::optional<std::uint64_t> export_from_us, export_to_us;  // --from, --to (machine time)
  int export_width = 0, export_height = 0;  // --size; 0: the format's own (export/)
  window::WindowSettings window;     // --scale, --fullscreen, --aspect, --filter, --typematic
};

using Getenv = std::function<const char*(const char*)>;

// What the command line asks for: a run with these settings, or an exit now.
struct SettingsRequest {
  std::optional<Settings> settings;  // set: run with these
  int status = 0;                    // otherwise: leave with this status,
  std::string out;                   // after printing this on standard output (help, version)
  std::string err;                   // and this on standard error (one line, a bad setting)
};

// args: the command line without the program's name. Bad values, unknown options and bad
// lines in the file give status 2 and one line naming the option, the variable or the
// file's line. --help and --version print and give 0; --write-config writes the file with
// the settings in force and gives 0 (74, output/report.h, when it cannot be written).
SettingsRequest ReadSettings(const std::vector<std::string>& args, const Getenv& getenv);

// The configuration file to use: settings.config_path if set, else
// $XDG_CONFIG_HOME/vexalune/vexalune.ini, else $HOME/.config/vexalune/vexalune.ini.
std::string ConfigPath(const Settings& settings, const Getenv& getenv);

// Where F12 shots go: the snapshot folder if set, else $XDG_PICTURES_DIR/Vexalune (the
// variable, or the user's ~/.config/user-dirs.dirs), else ~/Pictures/Vexalune.
std::string ShotsDir(const Settings& settings, const Getenv& getenv);

// Where the player's games are kept: $XDG_DATA_HOME/vexalune, else ~/.local/share/vexalune
// (runs/ holds the runs, best-scores the table); "" with neither (nothing is kept).
std::string DataHome(const Getenv& getenv);

// Writes one kept setting (its option name, e.g. "scale") with its value in `settings` into
// the configuration file, keeping every other line as it was; makes the file and its folder
// when they are missing. False, with one line in *error, when the file cannot be written.
bool SaveSetting(const Settings& settings, std::string_view option, std::string* error);

}  // namespace host
