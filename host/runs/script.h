// The automation script: one command a line, "#" comments, blank lines allowed.
//
//   time SECONDS        first line only: the machine's clock at power-on
//   TIME key HEX...     bytes into the keyboard controller
//   TIME press NAME     the set-1 make code of a named key
//   TIME release NAME   its break code
//   TIME snap NAME      NAME.png from the first retrace at or after TIME
//   TIME close          as the window's close button
//
// TIME is a tick (decimal: PIT ticks since the timer was started, the game's frameCount) or
// "@" and machine microseconds. Lines come in order of time: the parser checks each kind
// against itself; the player checks the two kinds against each other as the ticks fall
// (a tick's machine time is known only once the timer runs).
//
// Who calls: host/run.cpp parses the file before anything starts; the script player runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptTime {
  bool in_us = false;      // "@US" rather than a tick
  std::uint64_t value = 0;
};

struct ScriptCommand {
  enum class Kind { kKey, kSnap, kClose };
  ScriptTime time;
  Kind kind = Kind::kKey;
  std::vector<std::uint8_t> bytes;  // kKey (press and release become their bytes)
  std::string name;                 // kSnap
  int line = 0;
};

struct Script {
  std::string path;  // for messages
  std::optional<std::int64_t> boot_time_s;
  std::vector<ScriptCommand> commands;
};

// Parses a whole script. On failure returns nullopt and sets *error to "<path>:<line>: <what>".
std::optional<Script> ParseScript(std::string_view text, const std::string& path, std::string* error);

// A script file's whole text, in large reads; nullopt with one line in *error for a file that
// cannot be read or is larger than 16 MB.
std::optional<std::string> ReadScriptFile(const std::string& path, std::string* error);

// The set-1 bytes of a named key's make code (grey keys with their 0xE0 prefix); empty for
// an unknown name. A break is the same bytes with 0x80 on the last.
std::vector<std::uint8_t> MakeCode(std::string_view name);

// A run or script made into a demo, which only plays: its key lines alone (a snapshot or a
// close is not the demo's to take), and without Esc's make code (0x01), so that a recorded
// game's way out never ends the program the demo plays in. Its game then runs on untouched.
void KeysOnlyForTheDemo(Script* script);

// Snapshot names come from outside and become file names: not empty, no '/', no "..", no
// control characters, at most 100 bytes.
bool ValidSnapName(std::string_view name);

}  // namespace host
