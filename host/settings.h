// The automation interface: what the platform reads from the environment before the game
// starts (the game itself reads nothing). Parsed once in host/run.cpp. VEXALUNE_AUDIO is the
// sound kit's own setting and is read by the kit itself (sound/soundkit.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "machine/clock.h"

namespace host {

enum class HostKind { kWindow, kHeadless };

struct Settings {
  HostKind host = HostKind::kWindow;                           // VEXALUNE_HOST
  machine::ClockMode clock = machine::ClockMode::kPaced;       // VEXALUNE_CLOCK
  std::string script_path;                                     // VEXALUNE_SCRIPT, empty: none
  std::string snap_dir = ".";                                  // VEXALUNE_SNAPDIR
  std::string record_path;                                     // VEXALUNE_RECORD, empty: none
  std::optional<std::int64_t> boot_time_s;                     // VEXALUNE_TIME (or the script's "time")
};

// Reads the settings through getenv (or a stand-in for it, in tests). A variable that is
// unset or empty takes its default. A bad value gives nullopt and one line in *error.
std::optional<Settings> ReadSettings(const std::function<const char*(const char*)>& getenv,
                                     std::string* error);

}  // namespace host
