/*
 * Turns the defaults, the configuration file, the environment and the command line into one
 * checked Settings, or into text to print and a status. A single table drives it: each row names a
 * setting and holds the functions that parse and print it, so reading, --help and the written file
 * go by the same rows. ReadSettings layers the sources from weakest to strongest, then derives the
 * folders that depend on the result. SaveSetting rewrites one kept key, and both it and
 * --write-config parse their new text again before it goes to the disk.
 */
#include "host/settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "host/config_file.h"
#include "machine/machine.h"
#include "output/report.h"

#ifndef VEXALUNE_VERSION
// Joined to "vexalune " by literal concatenation further down, so a build that defines it has to
// give a quoted string.
#define VEXALUNE_VERSION "unknown"
#endif

namespace host {
namespace {

// One row of kSettings. A new setting needs a row and a field in Settings; the option parser, the
// help, the file writer and the read-back check find it by walking the table.
struct SettingDef {
  const char* option;      // the long option, without its "--"; the file's key too
  const char* env;         // its variable, or nullptr
  // Having a section is what makes a setting kept: ConfigText and ReadsBack pass over rows without
  // one, and ReadSettings and SaveSetting refuse such a key for the file.
  const char* section;     // its section in the file; nullptr: the file does not keep it
  // ReadSettings branches on this: rows with a value name go through CLI11, switches through its
  // own loop.
  const char* value_name;  // in --help; nullptr: a switch (--NAME, --no-NAME; 1/0 elsewhere)
  const char* help;
  const char* accepts;     // told with a bad value: "expected ..."
  // The path rows assign before they test for empty, so s may have changed even when this returns
  // false. ReadSettings then returns without handing s out.
  bool (*set)(Settings&, std::string_view);  // false: the value is bad
  // For a kept setting this text is what the file holds and what the read-back check compares, so
  // it has to be a spelling that set takes.
  std::string (*get)(const Settings&);       // as the file and --help write it
  const char* default_text = nullptr;        // in --help when get(Settings{}) says too little
  // Why set refused a value, where there is more to say than what it accepts; nullptr: none.
  std::string (*why)(std::string_view) = nullptr;
};

// Takes decimal digits and nothing else: from_chars on an unsigned type reads no sign and skips no
// space, so "+5", "-5" and " 5" all fail.
bool ParseUint(std::string_view s, std::uint64_t max, std::uint64_t* out) {
  std::uint64_t v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // p != end refuses trailing text such as the x of "12x", and a number beyond 64 bits arrives as
  // an error in ec, not wrapped round. *out is written only after these tests, so the caller's
  // value survives a failure.
  if (s.empty() || ec != std::errc() || p != end || v > max) return false;
  *out = v;
  return true;
}

// The result tells whether s was understood, not what it says: "off" returns true with *out false.
// The match is exact, so "ON" is refused and *out is left as it was.
bool ParseBool(std::string_view s, bool* out) {
  for (std::string_view t : {"1", "true", "yes", "on"})
    if (s == t) return *out = true;
  // The assignment yields false, and the negation makes that the true which means understood.
  for (std::string_view f : {"0", "false", "no", "off"})
    if (s == f) return !(*out = false);
  return false;
}

std::string Path(const std::string& p) { return p; }

// A moment of a run: seconds ("90", "12.5") or minutes and seconds ("1:30", "1:30.25"),
// to the microsecond.
bool ParseRunTime(std::string_view s, std::uint64_t* us) {
  // Traced for "1:30.25": minutes is 1, whole 30 and frac_us 250000, so *us becomes (1 * 60 + 30)
  // * 1000000 + 250000 = 90250000. The limits on minutes and seconds keep the product far inside
  // 64 bits.
  std::uint64_t minutes = 0;
  const std::size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    if (!ParseUint(s.substr(0, colon), 100000, &minutes)) return false;
    // With minutes given, "1:5" and "1:75" are refused; without a colon "75" is a plain 75
    // seconds.
    s = s.substr(colon + 1);
    // m:ss: the seconds in two digits, under 60.
    if (s.size() < 2 || s[0] > '5' || s.substr(0, 2).find_first_not_of("0123456789") != std::string_view::npos ||
        (s.size() > 2 && s[2] != '.'))
      return false;
  }
  const std::size_t dot = s.find('.');
  std::uint64_t whole = 0, frac_us = 0;
  // With no dot, dot is npos and substr takes all that is left. ".5" fails here because its whole
  // part is empty.
  if (!ParseUint(s.substr(0, dot), 6000000, &whole)) return false;
  if (dot != std::string_view::npos) {
    const std::string_view frac = s.substr(dot + 1);
    // "12." is refused, and so is a seventh digit, which would be finer than a microsecond.
    if (frac.empty() || frac.size() > 6 || !ParseUint(frac, 999999, &frac_us)) return false;
    // Each digit short of six is worth a factor of ten: "5" is scaled five times to 500000, and
    // "05", read as 5 but two digits long, four times to 50000.
    for (std::size_t i = frac.size(); i < 6; ++i) frac_us *= 10;
  }
  *us = (minutes * 60 + whole) * 1000000 + frac_us;
  return true;
}

// The way back from ParseRunTime, in plain seconds without minutes: 90250000 gives "90.25", which
// parses to the same number. An unset time gives empty text.
std::string RunTimeText(const std::optional<std::uint64_t>& us) {
  if (!us) return "";
  std::string text = std::to_string(*us / 1000000);
  if (const std::uint64_t frac = *us % 1000000; frac != 0) {
    std::string f = std::to_string(frac);
    // Padded to six digits before the zeros at the end go: 50000 becomes ".050000" and then ".05".
    // The fraction is not zero here, so the trimming stops at a digit and never reaches the dot.
    text += "." + std::string(6 - f.size(), '0') + f;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

// The order of the rows is the order of the options in --help and, by the first row of each, of
// the sections in the written file. The lambdas capture nothing, which is what lets them stand as
// plain function pointers.
const SettingDef kSettings[] = {
    // What is played, and where things go: the command line and the environment only.
    {"host", "VEXALUNE_HOST", nullptr, "KIND", "window, or headless (no window; paced, the sound still goes to a sound card if there is one)",
     "window or headless",
     [](Settings& s, std::string_view v) {
       // Refusing other words first lets the next line choose between the two kinds with a single
       // test.
       if (v != "window" && v != "headless") return false;
       s.host = v == "window" ? HostKind::kWindow : HostKind::kHeadless;
       return true;
     },
     [](const Settings& s) { return std::string(s.host == HostKind::kWindow ? "window" : "headless"); }},
    {"clock", "VEXALUNE_CLOCK", nullptr, "MODE",
     "paced (real speed), or fast (machine time jumps to the next event)", "paced or fast",
     [](Settings& s, std::string_view v) {
       if (v != "paced" && v != "fast") return false;
       s.clock = v == "paced" ? machine::ClockMode::kPaced : machine::ClockMode::kFast;
       return true;
     },
     [](const Settings& s) { return std::string(s.clock == machine::ClockMode::kPaced ? "paced" : "fast"); }},
    {"script", "VEXALUNE_SCRIPT", nullptr, "FILE", "play this script of keys and snapshots", "a file",
     [](Settings& s, std::string_view v) { return !(s.script_path = v).empty(); },
     [](const Settings& s) { return Path(s.script_path); }, "none"},
    {"snapshots", "VEXALUNE_SNAPDIR", nullptr, "DIR", "the folder snapshots go to", "a folder",
     [](Settings& s, std::string_view v) { return !(s.snap_dir = v).empty(); },
     [](const Settings& s) { return Path(s.snap_dir); },
     "the directory the game was started in for a script's, ~/Pictures/Vexalune for F12's"},
    {"record", "VEXALUNE_RECORD", nullptr, "FILE",
     "write every key the machine receives to FILE, a script that replays the run exactly", "a file",
     [](Settings& s, std::string_view v) { return !(s.record_path = v).empty(); },
     [](const Settings& s) { return Path(s.record_path); }, "none"},
    {"save-run", "VEXALUNE_SAVE_RUN", nullptr, "FILE",
     "write the game to FILE as a run file (the keys, checked by --verify), in either front end", "a file",
     [](Settings& s, std::string_view v) { return !(s.save_run_path = v).empty(); },
     [](const Settings& s) { return Path(s.save_run_path); }, "none"},
    {"timings", "VEXALUNE_TIMINGS", nullptr, "FILE",
     "write when each key, keyboard byte, window frame and present happened to FILE (the latency bench's)",
     "a file", [](Settings& s, std::string_view v) { return !(s.timings_path = v).empty(); },
     [](const Settings& s) { return Path(s.timings_path); }, "none"},
    {"time", "VEXALUNE_TIME", nullptr, "SECONDS",
     "the machine's clock at power-on, seconds since 1970 (seeds the meteors)",
     "seconds since 1970, at most 9223372036854689407 (a day of play short of the clock's end)",
     [](Settings& s, std::string_view v) {
       std::uint64_t t = 0;
       // The limit lies below the largest signed 64-bit number, so a value that passes cannot turn
       // negative in the cast.
       if (!ParseUint(v, machine::kLatestBootTimeS, &t)) return false;
       s.boot_time_s = static_cast<std::int64_t>(t);
       // A time of 0 is a real setting, the start of 1970, so only an unset one gives empty text.
       return true;
     },
     [](const Settings& s) { return s.boot_time_s ? std::to_string(*s.boot_time_s) : std::string(); },
     "the script's time, else the host's clock when paced, 0 when fast"},
    {"audio", "VEXALUNE_AUDIO", nullptr, "FILE",
     "write the sound to this WAV file (48000 Hz, 16-bit stereo) in place of a sound card; in the window, "
     "every game of the session, one after the last",
     "a file",
     [](Settings& s, std::string_view v) { return !(s.audio_path = v).empty(); },
     [](const Settings& s) { return Path(s.audio_path); }, "none"},
    {"export", "VEXALUNE_EXPORT", nullptr, "FILE",
     "make the run (--script) into FILE, headless and fast: .mp4 (H.264, AAC), .webm (VP9, Opus), .mkv "
     "(H.264, AAC) or .gif (lossless)",
     "a file",
     [](Settings& s, std::string_view v) { return !(s.export_path = v).empty(); },
     [](const Settings& s) { return Path(s.export_path); }, "none"},
    {"from", "VEXALUNE_FROM", nullptr, "TIME", "the export starts at the first frame at or after TIME (seconds or m:ss)",
     "seconds (12.5) or m:ss (1:05)",
     [](Settings& s, std::string_view v) {
       std::uint64_t us = 0;
       if (!ParseRunTime(v, &us)) return false;
       s.export_from_us = us;
       return true;
     },
     [](const Settings& s) { return RunTimeText(s.export_from_us); }, "the run's start"},
    {"to", "VEXALUNE_TO", nullptr, "TIME", "the export ends before the first frame at or after TIME (seconds or m:ss)",
     "seconds (12.5) or m:ss (1:05)",
     [](Settings& s, std::string_view v) {
       std::uint64_t us = 0;
       if (!ParseRunTime(v, &us)) return false;
       s.export_to_us = us;
       return true;
     },
     [](const Settings& s) { return RunTimeText(s.export_to_us); }, "the run's end"},
    {"size", "VEXALUNE_SIZE", nullptr, "WxH",
     "the export's picture size, through the window's sharp filter (a GIF: whole multiples of 320x200)",
     "WIDTHxHEIGHT, e.g. 1280x960",
     [](Settings& s, std::string_view v) {
       // Split at the first x: "1280x960" gives 1280 and 960, while a second x lands in the
       // height, where ParseUint refuses it. Both numbers must pass before either field changes,
       // so a bad height never leaves a new width behind.
       const std::size_t x = v.find('x');
       std::uint64_t w = 0, h = 0;
       if (x == std::string_view::npos || !ParseUint(v.substr(0, x), 8192, &w) || !ParseUint(v.substr(x + 1), 8192, &h) ||
           w == 0 || h == 0)
         return false;
       s.export_width = static_cast<int>(w);
       s.export_height = static_cast<int>(h);
       return true;
     },
     [](const Settings& s) {
       // Since set refuses 0, a zero width here means that no size was set.
       return s.export_width ? std::to_string(s.export_width) + "x" + std::to_string(s.export_height) : std::string();
     },
     "960x720 for a video, 320x200 for a GIF"},
    {"data", "VEXALUNE_DATA", nullptr, "DIR", "the folder of the game's data files", "a folder",
     [](Settings& s, std::string_view v) { return !(s.data_dir = v).empty(); },
     [](const Settings& s) { return Path(s.data_dir); }, "the build's, else ../share/vexalune beside the program"},
    {"watch", "VEXALUNE_WATCH", nullptr, "RUN",
     "watch a run file in the window: pause, speed, skip and take over with the watching keys", "a run file",
     [](Settings& s, std::string_view v) { return !(s.watch_path = v).empty(); },
     [](const Settings& s) { return Path(s.watch_path); }, "none"},
    {"demo-run", "VEXALUNE_DEMO_RUN", nullptr, "FILE",
     "the run or script the demo plays while nobody plays", "a file",
     [](Settings& s, std::string_view v) { return !(s.demo_path = v).empty(); },
     [](const Settings& s) { return Path(s.demo_path); }, "the best score's run, else demo.txt in the data folder"},
    {"config", "VEXALUNE_CONFIG", nullptr, "FILE", "the configuration file", "a file",
     [](Settings& s, std::string_view v) { return !(s.config_path = v).empty(); },
     [](const Settings& s) { return Path(s.config_path); }, "$XDG_CONFIG_HOME/vexalune/vexalune.ini"},

    // What a player keeps: the file too.
    {"scale", "VEXALUNE_SCALE", "window", "N",
     "the window's first size: N times 320x240, or 320x200 when square; 0: the largest that fits",
     "a whole number from 0 to 16",
     [](Settings& s, std::string_view v) {
       std::uint64_t n = 0;
       if (!ParseUint(v, 16, &n)) return false;
       s.window.scale = static_cast<int>(n);
       return true;
     },
     [](const Settings& s) { return std::to_string(s.window.scale); }},
    {"fullscreen", "VEXALUNE_FULLSCREEN", "window", nullptr, "start in full screen (Alt+Enter toggles it)",
     "0 or 1", [](Settings& s, std::string_view v) { return ParseBool(v, &s.window.fullscreen); },
     [](const Settings& s) { return std::string(s.window.fullscreen ? "1" : "0"); }},
    {"aspect", "VEXALUNE_ASPECT", "window", "SHAPE",
     "4:3 (each pixel 1.2 times as tall as wide, as on the PC's monitor) or square", "4:3 or square",
     [](Settings& s, std::string_view v) {
       if (v != "4:3" && v != "square") return false;
       s.window.aspect = v == "4:3" ? window::Aspect::kFourThree : window::Aspect::kSquare;
       return true;
     },
     [](const Settings& s) { return std::string(s.window.aspect == window::Aspect::kFourThree ? "4:3" : "square"); }},
    {"filter", "VEXALUNE_FILTER", "window", "FILTER",
     "sharp (crisp pixels smoothed where they meet), integer (whole-number scale, black borders) or "
     "nearest",
     "sharp, integer or nearest",
     [](Settings& s, std::string_view v) {
       if (v == "sharp") s.window.filter = window::Filter::kSharp;
       else if (v == "integer") s.window.filter = window::Filter::kInteger;
       else if (v == "nearest") s.window.filter = window::Filter::kNearest;
       else return false;
       return true;
     },
     [](const Settings& s) {
       // Without a default case, a compiler that warns about unhandled enumerators can point here
       // when a filter is added. kNearest leaves the switch so that the function ends in a return.
       switch (s.window.filter) {
         case window::Filter::kSharp: return std::string("sharp");
         case window::Filter::kInteger: return std::string("integer");
         case window::Filter::kNearest: break;
       }
       return std::string("nearest");
     }},
    {"typematic", "VEXALUNE_TYPEMATIC", "keyboard", "DELAY_MS,RATE_HZ",
     "the keyboard's own repeat of a held key: its delay and its rate (0: no repeat)",
     "DELAY_MS,RATE_HZ (delay 0 to 10000, rate 0 to 1000, 0: no repeat)",
     [](Settings& s, std::string_view v) {
       // "250,30" is a delay of 250 ms and 30 repeats a second. Both halves are required, and
       // neither field is touched until both have parsed.
       const auto comma = v.find(',');
       std::uint64_t delay = 0, rate = 0;
       if (comma == std::string_view::npos || !ParseUint(v.substr(0, comma), 10000, &delay) ||
           !ParseUint(v.substr(comma + 1), 1000, &rate))
         return false;
       s.window.typematic_delay_ms = static_cast<std::uint32_t>(delay);
       s.window.typematic_rate_hz = static_cast<std::uint32_t>(rate);
       return true;
     },
     [](const Settings& s) {
       return std::to_string(s.window.typematic_delay_ms) + "," + std::to_string(s.window.typematic_rate_hz);
     }},
    {"keys", "VEXALUNE_KEYS", "keyboard", "HOST=PC,...",
     "key bindings: the host key sends that PC key instead of its own, by SDL's key names, '_' for a "
     "space (Keypad_4=Left,Keypad_6=Right)",
     "HOST=PC,... with SDL's key names (a key the window keeps, or one bound twice, is refused)",
     [](Settings& s, std::string_view v) {
       std::string why;
       // Two forms are stored together: the parsed bindings, and the text as it was given, which
       // get writes back to the file word for word.
       std::optional<window::KeyBindings> b = window::ParseKeyBindings(v, &why);
       if (!b) return false;
       s.window.bindings = *b;
       s.window.key_bindings = v;
       return true;
     },
     [](const Settings& s) { return s.window.key_bindings; }, "none",
     [](std::string_view v) {
       // set can answer only yes or no, so a refused value is parsed a second time for its reason
       // alone; the result is dropped.
       std::string why;
       window::ParseKeyBindings(v, &why);
       return why;
     }},
    {"pad", "VEXALUNE_PAD", "gamepad", "BUTTON=TARGET,...",
     "what a game controller's buttons do: a PC key by SDL's key name, or pause, new-game, mute, "
     "volume-down, volume-up; buttons by SDL's names (a, b, x, y, back, start, leftshoulder, "
     "rightshoulder, dpleft, dpright, dpup, dpdown, ...); the left stick is always the grey arrows",
     "BUTTON=TARGET,... with SDL's button names and a PC key's name or a window action",
     [](Settings& s, std::string_view v) {
       std::string why;
       // As with the keys, pad and pad_mapping must change together, or the file would be written
       // with a mapping other than the one in force.
       std::optional<window::PadMapping> m = window::ParsePadMapping(v, &why);
       if (!m) return false;
       s.window.pad = *m;
       s.window.pad_mapping = v;
       return true;
     },
     [](const Settings& s) { return s.window.pad_mapping; }, nullptr,
     [](std::string_view v) {
       std::string why;
       window::ParsePadMapping(v, &why);
       return why;
     }},
    {"pause-on-focus-loss", "VEXALUNE_PAUSE_ON_FOCUS_LOSS", "window", nullptr,
     "pause the machine while the window does not have the keyboard", "0 or 1",
     [](Settings& s, std::string_view v) { return ParseBool(v, &s.window.pause_on_focus_loss); },
     [](const Settings& s) { return std::string(s.window.pause_on_focus_loss ? "1" : "0"); }},
    {"demo", "VEXALUNE_DEMO", "window", nullptr,
     "play the demo while nobody plays (off: the game waits at its first frame); a key starts a game",
     "0 or 1", [](Settings& s, std::string_view v) { return ParseBool(v, &s.window.demo); },
     [](const Settings& s) { return std::string(s.window.demo ? "1" : "0"); }},
    {"snapshot-size", "VEXALUNE_SNAPSHOT_SIZE", "window", "SIZE",
     "what F12 writes: the picture as the window shows it (window), the same at 1280x960 "
     "(1280x960), or the machine's own 320x200 frame (320x200)",
     "window, 1280x960 or 320x200",
     [](Settings& s, std::string_view v) {
       if (v == "window") s.window.shot_size = window::ShotSize::kWindow;
       else if (v == "1280x960") s.window.shot_size = window::ShotSize::kFixed;
       else if (v == "320x200") s.window.shot_size = window::ShotSize::kExact;
       else return false;
       return true;
     },
     [](const Settings& s) {
       switch (s.window.shot_size) {
         case window::ShotSize::kWindow: return std::string("window");
         case window::ShotSize::kFixed: return std::string("1280x960");
         case window::ShotSize::kExact: break;
       }
       return std::string("320x200");
     }},
    {"volume", "VEXALUNE_VOLUME", "sound", "PERCENT",
     "the sound card's volume, a fader's curve (50 is about -18 dB); F7 and F8 change it, F6 mutes", "a percentage from 0 to 100",
     [](Settings& s, std::string_view v) {
       std::uint64_t n = 0;
       if (!ParseUint(v, 100, &n)) return false;
       s.window.volume = static_cast<int>(n);
       return true;
     },
     [](const Settings& s) { return std::to_string(s.window.volume); }},
    {"keep-runs", "VEXALUNE_KEEP_RUNS", "runs", "N",
     "how many of the newest games the window keeps as runs (every best score's run is kept too); 0: "
     "none, and no best scores",
     "a whole number from 0 to 100000",
     [](Settings& s, std::string_view v) {
       std::uint64_t n = 0;
       if (!ParseUint(v, 100000, &n)) return false;
       s.keep_runs = static_cast<int>(n);
       return true;
     },
     [](const Settings& s) { return std::to_string(s.keep_runs); }},
    {"mute", "VEXALUNE_MUTE", "sound", nullptr, "start with the sound card muted", "0 or 1",
     [](Settings& s, std::string_view v) { return ParseBool(v, &s.window.muted); },
     [](const Settings& s) { return std::string(s.window.muted ? "1" : "0"); }},
};

// An exact match on the full name; an abbreviation finds nothing. The pointer leads into the
// static table, so callers may hold it for as long as they like.
const SettingDef* Find(std::string_view option) {
  for (const SettingDef& d : kSettings)
    if (option == d.option) return &d;
  return nullptr;
}

// A value as a message shows it: a long one (a file of one endless line) cut to its start, never
// in the middle of a character.
std::string Clipped(std::string_view v) {
  constexpr std::size_t kShown = 60;
  if (v.size() <= kShown) return std::string(v);
  // v[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // lies inside a character and moves back: for a two-byte character in bytes 59 and 60 it goes
  // from 60 to 59, and the whole character is dropped.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
  return std::string(v.substr(0, cut)) + "... (" + std::to_string(v.size()) + " bytes)";
}

// The caller puts the source and the value, clipped where it may be long, into where; value itself
// arrives whole because why has to parse it. For --scale 99 the result is "--scale 99: expected a
// whole number from 0 to 16".
std::string Bad(std::string_view where, std::string_view value, const SettingDef& d) {
  std::string why = d.why ? d.why(value) : std::string();
  return std::string(where) + ": " + (why.empty() ? "expected " + std::string(d.accepts) : why);
}

// Taking the text from a fresh Settings keeps --help and the file's comments in step with the
// defaults in the struct; a row's own default_text goes first.
std::string DefaultText(const SettingDef& d) {
  return d.default_text ? d.default_text : d.get(Settings{});
}

// "# " lines of at most 80 characters, to read in any editor.
std::string Comment(const std::string& text) {
  // Splitting on white space first means that line breaks and runs of spaces in the text do not
  // carry over.
  std::string out, line;
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    // 78 characters and the "# " in front make 80. A word longer than that gets a line to itself,
    // and the test for an empty line keeps a bare "# " from appearing before it.
    if (!line.empty() && line.size() + 1 + w.size() > 78) {
      out += "# " + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  return out + "# " + line + "\n";
}

// The file --write-config writes: every kept setting with what it means.
std::string ConfigText(const Settings& s) {
  // Writes the values of s, not the defaults, so it should be called once every source has been
  // applied. The text has to pass ReadsBack before it may replace a file.
  std::string text =
      "# Vexalune's settings. \"key = value\" lines under their [section]; \"#\" starts a comment.\n"
      "# The command line and the VEXALUNE_* variables win over what is written here.\n";
  std::vector<std::string_view> sections;  // in the order the table first names them
  // A section is listed once, at its first row, because its rows need not be neighbours: the rows
  // of [window] stand on both sides of the keyboard and gamepad ones, and still share one heading.
  for (const SettingDef& d : kSettings)
    if (d.section && std::find(sections.begin(), sections.end(), d.section) == sections.end())
      sections.push_back(d.section);
  for (std::string_view section : sections) {
    text += "\n[" + std::string(section) + "]\n";
    for (const SettingDef& d : kSettings) {
      if (!d.section || section != d.section) continue;
    text += Comment(std::string(d.help) + "; " + d.accepts + "; default " + DefaultText(d));
      // This is the value in force; the comment written above it names the default.
      text += std::string(d.option) + " = " + d.get(s) + "\n";
    }
  }
  return text;
}

// Empty when `text` reads back to every kept setting of s as it is; else what would not.
std::string ReadsBack(const std::string& text, const Settings& s) {
  // Parses the text with the same ParseConfigText that SaveSetting checks with, so a value which
  // the file's syntax would alter is caught here, before anything is written, and not at the next
  // start.
  std::vector<ConfigEntry> entries;
  std::string error;
  if (!ParseConfigText(text, "the configuration file", &entries, &error)) return error;
  for (const SettingDef& d : kSettings) {
    if (!d.section) continue;
    // The last match is kept, since ReadSettings applies entries in file order and a later one
    // overrides an earlier one.
    const ConfigEntry* in_force = nullptr;
    for (const ConfigEntry& e : entries)
      if (e.section == d.section && e.key == d.option) in_force = &e;
    // A key that did not come back at all fails just like one that came back changed.
    if (!in_force || in_force->value != d.get(s))
      return "the configuration file cannot keep " + std::string(d.option) + " = \"" + d.get(s) +
             "\" (it would read back otherwise)";
  }
  return {};
}

// Lines here need their own breaks, as HelpFormatter wraps only the options' descriptions. The
// statuses are a promise to scripts that start the game, so a change to one belongs here too.
constexpr const char* kFooter =
    "Keys:\n"
    "  Left, Right     steer the ship (grey arrows)\n"
    "  Space           fire\n"
    "  Esc             leave the game\n"
    "  Ctrl+C, Ctrl+Num Lock, Alt+Del   break out of the game (status 255)\n"
    "  F2              window: new game (the PC's reset button)\n"
    "  F3, Pause       window: pause and resume\n"
    "  F6, F7, F8      window: mute, volume down, volume up\n"
    "  Alt+Enter       window: full screen on and off\n"
    "  F12             window: a snapshot PNG\n"
    "  F9              window: the last 10 s as a GIF\n"
    "  F5              window: the best scores\n"
    "\n"
    "Every option has its variable, named beside it; the option wins. The kept\n"
    "settings are also read from the configuration file (--write-config writes it).\n"
    "\n"
    "Exit status:\n"
    "  0    Esc, or the window's close button\n"
    "  1    no window can be opened; --verify: a run did not verify\n"
    "  2    a bad option, variable, configuration line or script, or two outputs\n"
    "       that are one file\n"
    "  74   a file asked for (--audio, --record, --export, --timings, a snapshot,\n"
    "       the configuration file) could not be written\n"
    "  154  a missing or damaged data file, or a sound failure\n"
    "  255  the break keys\n"
    "  128+N  signal N (SIGHUP, SIGINT, SIGTERM, ...)\n";

// --help in an 80-column terminal: the options' names in the first 28 columns, their
// descriptions wrapped into the rest. CLI11's own formatter indents a description's line
// breaks but never makes any.
constexpr std::size_t kHelpColumns = 80;
// The two widths are used together: descriptions get 80 - 28 = 52 columns.
constexpr std::size_t kHelpNameColumns = 28;

// Breaks text into lines of at most width characters, at spaces; a word longer than a line
// (a long list of defaults) is broken after a comma, else anywhere.
std::string Wrap(std::string_view text, std::size_t width) {
  // Works in two passes: the text is first cut into words that each fit the width, then the words
  // are laid out in lines, so the second pass never meets one that is too long.
  std::vector<std::string_view> words;
  for (std::size_t space; !text.empty(); text = space == text.npos ? "" : text.substr(space + 1)) {
    space = text.find(' ');
    std::string_view word = text.substr(0, space);
    // At width 10, "a=1,b=2,c=3,d" has its last comma within reach at index 7, so "a=1,b=2," is
    // cut off and "c=3,d" stays. The comma goes with the left piece, and a word with no comma in
    // reach is cut at the width itself.
    while (word.size() > width) {
      const std::size_t comma = word.substr(0, width).rfind(',');
      const std::size_t cut = comma == word.npos ? width : comma + 1;
      words.push_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    // Two spaces in a row give an empty word, which is dropped so that the gap does not widen a
    // line.
    if (!word.empty()) words.push_back(word);
  }
  std::string out;
  std::size_t line = 0;
  for (std::string_view word : words) {
    // The 1 is the space that would join the word to the line. Two pieces of one broken word are
    // together longer than the width, so this test keeps a space from being put between them.
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    }
    if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out;
}

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(kHelpNameColumns); }
  // CLI11 builds the description first, with whatever it adds of its own, and the wrapping is done
  // on the finished text.
  std::string make_option_desc(const CLI::Option* opt) const override {
    return Wrap(CLI::Formatter::make_option_desc(opt), kHelpColumns - kHelpNameColumns);
  }
};

// Shared by --write-config and SaveSetting, the two places that cannot go on without a path to
// write to.
constexpr const char* kNoConfigPlace =
    "no configuration file: neither HOME nor XDG_CONFIG_HOME is set (--config FILE names one)";

// The help of --time spells the limit out as digits in a literal, so a change of the constant has
// to stop the build until that text is changed with it.
static_assert(machine::kLatestBootTimeS == 9223372036854689407, "the --time text above says so");

}  // namespace

// A path already in settings wins and comes back as it is, so calling this again on a resolved one
// changes nothing. An empty result means there is no place for the file, and callers that write
// must test for it.
std::string ConfigPath(const Settings& settings, const Getenv& getenv) {
  if (!settings.config_path.empty()) return settings.config_path;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as it would mean a different file for each working
  // directory. With "/x" the result is "/x/vexalune/vexalune.ini".
  if (xdg && *xdg == '/') return std::string(xdg) + "/vexalune/vexalune.ini";
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/vexalune/vexalune.ini";
  return {};
}

std::string DataHome(const Getenv& getenv) {
  const char* xdg = getenv("XDG_DATA_HOME");
  // The same rule as in ConfigPath: only an absolute path counts, and anything else falls through
  // to HOME.
  if (xdg && *xdg == '/') return std::string(xdg) + "/vexalune";
  // Without a home there is nowhere to keep games: never the working directory.
  const char* home = getenv("HOME");
  // HOME has to be absolute as well; otherwise the result is empty, which a caller must take as no
  // folder at all.
  return home && *home == '/' ? std::string(home) + "/.local/share/vexalune" : std::string();
}

// Tries, in order, the folder the settings name, XDG_PICTURES_DIR from the environment, the same
// name in user-dirs.dirs, and Pictures under the home folder. A folder named in the settings is
// used as it stands; the others get "/Vexalune" added.
std::string ShotsDir(const Settings& settings, const Getenv& getenv) {
  if (!settings.snap_dir.empty()) return settings.snap_dir;
  const char* home_env = getenv("HOME");
  // With no HOME the working directory stands in, so the last resort is "./Pictures/Vexalune".
  const std::string home = home_env && *home_env ? home_env : ".";
  std::string pictures;
  if (const char* v = getenv("XDG_PICTURES_DIR"); v && *v) pictures = v;
  if (pictures.empty()) {
    // xdg-user-dirs keeps the user's folders here, as XDG_PICTURES_DIR="$HOME/Pictures".
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // If the file cannot be opened, the loop reads no line and pictures stays empty, which leads
    // to the default below.
    std::ifstream dirs((xdg && *xdg ? std::string(xdg) : home + "/.config") + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
      // A commented line does not begin with the key, and one without its closing quote is no
      // complete value; both are skipped. If several lines match, the last one counts.
      if (line.rfind(kKey, 0) != 0 || line.back() != '"') continue;
      pictures = line.substr(kKey.size(), line.size() - kKey.size() - 1);
      // Nothing expands the variable for us: the five characters of "$HOME" are cut off and home
      // is put in their place, so "$HOME/Pictures" becomes home + "/Pictures".
      if (pictures.rfind("$HOME", 0) == 0) pictures = home + pictures.substr(5);
    }
  }
  // A folder that is still relative, whether it came from the environment or from the file, is
  // replaced by the default.
  if (pictures.empty() || pictures.front() != '/') pictures = home + "/Pictures";
  return pictures + "/Vexalune";
}

// Runs in a fixed order: declare the options, read the arguments, then apply the file, the
// variables and the options to one Settings. Every early return leaves r.settings unset, so the
// caller can tell a run that should go on from one that has only text and a status to show.
SettingsRequest ReadSettings(const std::vector<std::string>& args, const Getenv& getenv) {
  SettingsRequest r;
  CLI::App app("Vexalune: an arcade game of the MS-DOS era, on a virtual PC of its own.", "vexalune");
  app.footer(kFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", "vexalune " VEXALUNE_VERSION);
  bool write_config = false;
  app.add_flag("--write-config", write_config,
               "write the kept settings now in force to the configuration file, and leave");
  bool show_scores = false;
  app.add_flag("--scores", show_scores, "print the best scores (each one's run checked by a replay), and leave");
  // CLI11 knows --verify for the help and for the --verify=FILE form; a bare --verify is cut out
  // of the arguments further down, and its files are put in here by hand.
  std::vector<std::string> verify_paths;
  app.add_option("--verify", verify_paths,
                 "replay each run headless in fast machine time and check it against what it claims; "
                 "a line each, status 0 only when every one verifies (takes every argument after it)")
      ->type_name("RUN...");

  // Values are only collected while parsing and set much later, because the file and the
  // variables, which they override, have to be applied first.
  std::map<std::string, std::string> given;  // option -> its value on the command line
  std::vector<CLI::Option*> options;
  for (const SettingDef& d : kSettings) {
    std::string help = std::string(d.help) + " [default: " + DefaultText(d) + "; " + d.env +
                       (d.section ? "; kept" : "") + "]";
    const std::string name = std::string("--") + d.option;
    // The callback keeps a reference to the row and to given: the table is static, and given lives
    // until this function returns, well after the parse.
    if (d.value_name) {
      options.push_back(app.add_option_function<std::string>(
                               name, [&given, &d](const std::string& v) { given[d.option] = v; }, help)
                            ->type_name(d.value_name)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
    } else {
      // Listed for --help; read below, so that the last of --NAME and --no-NAME wins.
      options.push_back(app.add_flag(name)->description(help + " (--no-" + std::string(d.option) + ": off)"));
    }
  }
  // Switches are read here, the last one given winning as GNU programs do; CLI11 takes the
  // rest, from the back.
  std::vector<std::string> reversed;
  // --verify takes every argument after it, whatever they look like: they are file names.
  std::vector<std::string> rest = args;
  bool verify = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // The first bare --verify ends the options: in "--clock fast --verify a b" the files are a and
    // b, and rest keeps "--clock fast". A later --verify is then just one more file name.
    if (rest[i] != "--verify") continue;
    verify = true;
    // The names are copied out before the resize below drops them from rest.
    verify_paths.assign(rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
    rest.resize(i);
    break;
  }
  if (verify && verify_paths.empty()) {
    r.status = 2;
    r.err = "vexalune: --verify needs at least one run file\n";
    return r;
  }
  // Walking backwards serves two ends: CLI11 takes its arguments from a vector with the last one
  // first, and the first switch met is the last one given.
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    const std::string& a = *it;
    const auto eq = a.find('=');
    // For "--mute=0" eq is 6, so the name is the four characters from index 2, "mute". Without an
    // equals sign the count is npos and the rest of the argument is taken; an argument without
    // "--" gets an empty name, which Find does not know.
    const std::string name = a.rfind("--", 0) == 0 ? a.substr(2, eq == std::string::npos ? eq : eq - 2) : "";
    // "--no-mute=1" does not count as a negation, so no row matches it and it goes on to CLI11 as
    // it stands.
    const bool negated = name.rfind("no-", 0) == 0 && eq == std::string::npos;
    const SettingDef* d = Find(negated ? name.substr(3) : name);
    if (!d || d->value_name) {
      reversed.push_back(a);
      continue;
    }
    bool on = !negated;
    // "--mute=off" sets on to false through ParseBool; a bare "--mute" never gets past the first
    // test and keeps the true it began with.
    if (eq != std::string::npos && !ParseBool(std::string_view(a).substr(eq + 1), &on)) {
      r.status = 2;
      r.err = "vexalune: " + Bad(a.substr(0, eq) + " " + a.substr(eq + 1), a.substr(eq + 1), *d) + "\n";
      return r;
    }
    // emplace leaves an existing entry alone. For "--mute --no-mute" the walk meets "--no-mute"
    // first and stores "0", and the earlier "--mute" then changes nothing.
    given.emplace(d->option, on ? "1" : "0");  // seen from the back: the first is the last given
  }
  // An option that wants a value and is followed by another option (or by nothing) is the
  // one to name, not whatever CLI11 then finds stray.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An argument with an equals sign carries its own value, even an empty one, which set will
    // judge later.
    if (a.rfind("--", 0) != 0 || a.find('=') != std::string::npos) continue;
    const SettingDef* d = Find(std::string_view(a).substr(2));
    if (!d || !d->value_name) continue;
    // Anything that starts with "--" counts as the next option, not as a value: "--script --mute"
    // is told as --script lacking its file. A name that really begins so can be given as
    // --script=NAME.
    if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) {
      r.status = 2;
      r.err = "vexalune: " + a + " needs a value: " + d->value_name + " (vexalune --help lists the options)\n";
      return r;
    }
    ++i;
  }
  // Without this CLI11 would throw on the first argument it does not know; with it they are
  // gathered, and the message below can list them together.
  app.allow_extras();
  // In CLI11 the calls for help and for the version derive from ParseError, so their handlers have
  // to come before the general one, or --help would end as an error with status 2.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    r.out = app.help();
    return r;
  } catch (const CLI::CallForVersion&) {
    r.out = "vexalune " VEXALUNE_VERSION "\n";
    return r;
  } catch (const CLI::ParseError& e) {
    r.status = 2;
    r.err = std::string("vexalune: ") + e.what() + " (vexalune --help lists the options)\n";
    return r;
  }
  // Told in the order they were given.
  if (std::vector<std::string> stray = app.remaining(); !stray.empty()) {
    std::string list;
    for (const std::string& a : stray) list += " " + a;
    r.status = 2;
    r.err = std::string("vexalune: ") + (stray.size() > 1 ? "arguments" : "an argument") + " it does not take:" + list +
            " (vexalune --help lists the options)\n";
    return r;
  }

  // Starts from the defaults, and each source overwrites the one before: file, variables, command
  // line. With volume = 30 in the file, VEXALUNE_VOLUME=40 and --volume 50, the result is 50.
  Settings s;
  // The file's place comes before the file.
  if (auto it = given.find("config"); it != given.end()) s.config_path = it->second;
  else if (const char* v = getenv("VEXALUNE_CONFIG"); v && *v) s.config_path = v;
  // Settled before any other setting, by the same rule that an option beats its variable, since
  // the file has to be found before it can be read.
  s.config_path = ConfigPath(s, getenv);

  std::vector<ConfigEntry> entries;
  std::string error;
  if (!ReadConfigFile(s.config_path, &entries, &error)) {
    r.status = 2;
    r.err = "vexalune: " + error + "\n";
    return r;
  }
  // Entries are applied in file order, so a key written twice ends with its later value, though
  // the earlier one must be valid as well.
  for (const ConfigEntry& e : entries) {
    const SettingDef* d = Find(e.key);
    const std::string where = s.config_path + ":" + std::to_string(e.line) + ": ";
    // Refuses an unknown key, one that belongs on the command line only, such as script, and a
    // kept one in the wrong place, such as volume under [window].
    if (!d || !d->section || e.section != d->section) {
      r.status = 2;
      r.err = "vexalune: " + where + "no setting " + Clipped(e.key) + " in [" + Clipped(e.section) + "]\n";
      return r;
    }
    if (!d->set(s, e.value)) {
      r.status = 2;
      r.err = "vexalune: " + Bad(where + e.key + " = " + Clipped(e.value), e.value, *d) + "\n";
      return r;
    }
  }
  for (const SettingDef& d : kSettings) {
    const char* v = getenv(d.env);
    // An empty variable counts as unset. One that the command line overrides is not parsed at all,
    // so a bad value in it does no harm.
    if (!v || !*v || given.count(d.option)) continue;
    if (!d.set(s, v)) {
      r.status = 2;
      r.err = "vexalune: " + Bad(std::string(d.env) + "=" + Clipped(v), v, d) + "\n";
      return r;
    }
  }
  for (const auto& [option, value] : given) {
    // The names in given come from the table's own rows, so Find cannot return null here. The map
    // goes through them by name, which decides which of two bad values is told.
    const SettingDef& d = *Find(option);
    if (!d.set(s, value)) {
      r.status = 2;
      r.err = "vexalune: " + Bad("--" + option + " " + Clipped(value), value, d) + "\n";
      return r;
    }
  }
  s.config_path = ConfigPath(s, getenv);
  // Has to wait until the variables and options are in, because snap_dir may come from either.
  s.shots_dir = ShotsDir(s, getenv);
  s.data_home = DataHome(getenv);
  s.verify_paths = std::move(verify_paths);
  s.show_scores = show_scores;

  // Reached after every source has been applied, so "--volume 50 --write-config" writes 50 into
  // the file along with everything else in force.
  if (write_config) {
    if (s.config_path.empty()) {
      r.status = 2;
      r.err = "vexalune: " + std::string(kNoConfigPlace) + "\n";
      return r;
    }
    const std::string text = ConfigText(s);
    // Checked before the write, so text that would read back otherwise never takes the place of a
    // file that works.
    if (const std::string why = ReadsBack(text, s); !why.empty()) {
      r.status = 2;
      r.err = "vexalune: " + why + "\n";
      return r;
    }
    if (!WriteConfigFile(s.config_path, text, &error)) {
      r.status = output::kOutputFailedStatus;
      r.err = "vexalune: " + error + "\n";
      return r;
    }
    r.out = "vexalune: wrote " + s.config_path + "\n";
    return r;
  }
  // The only place that fills r.settings: help, version, --write-config and each error have
  // returned before this.
  r.settings = std::move(s);
  return r;
}

// The new value has to be in settings already; option only names which one to write. The file's
// text is read again on each call, so changes made to it since the start are carried over into the
// new text.
bool SaveSetting(const Settings& settings, std::string_view option, std::string* error) {
  const SettingDef* d = Find(option);
  // Settings such as script or export belong to one run and have no section, so they can never end
  // up in the file.
  if (!d || !d->section) {
    *error = "the configuration file keeps no setting " + std::string(option);
    return false;
  }
  if (settings.config_path.empty()) {
    *error = kNoConfigPlace;
    return false;
  }
  std::string text;
  std::ifstream in(settings.config_path, std::ios::binary);
  if (in) {
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  // A file that does not exist yet, like an empty one, starts with this line of comment.
  if (text.empty()) text = "# Vexalune's settings (vexalune --help lists them; --write-config writes them all).\n";
  const std::string value = d->get(settings);
  // Only the new text is made here. Nothing has touched the disk yet, so the checks below can
  // still turn it down.
  const std::string written = SetConfigValue(text, d->section, d->option, value);
  // What the next start will read of it: the file is never left saying something else.
  std::vector<ConfigEntry> entries;
  std::string why;
  const ConfigEntry* in_force = nullptr;
  if (ParseConfigText(written, settings.config_path, &entries, &why))
    for (const ConfigEntry& e : entries)
      if (e.section == d->section && e.key == d->option) in_force = &e;
  // A null in_force covers two cases: the text did not parse, and why holds the reason, or it
  // parsed but the key is not in it. The message uses why where there is one, and otherwise names
  // the value that would not come back.
  if (!in_force || in_force->value != value) {
    *error = "cannot write " + settings.config_path + ": " +
             (why.empty() ? "it would not read back as " + std::string(d->option) + " = " + value : why);
    return false;
  }
  // From here on, success and the text in *error are whatever WriteConfigFile makes of them.
  return WriteConfigFile(settings.config_path, written, error);
}

}  // namespace host
