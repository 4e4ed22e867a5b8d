// The automation interface: what the platform reads from the environment before the game
// starts (the game itself reads nothing). Parsed once in host/main.cpp.
#pragma once

#include <cstdint>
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
  std::string audio_path;                                      // VEXALUNE_AUDIO, empty: a sound card
};

}  // namespace host
