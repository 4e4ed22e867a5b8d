// The machine's clock at power-on, in seconds since 1970: the game seeds its meteors from
// it, so a run is repeatable exactly when this is.
//
// Who calls: host::Run, once per power-on, on the main thread.
#pragma once

#include <cstdint>

#include "host/runs/script.h"
#include "host/settings.h"

namespace host {

// --time if set, else the script's "time" line, else the host's clock when paced (a new
// game every time) and 0 when fast (a test run that repeats).
std::int64_t BootTime(const Settings& settings, const Script& script);

}  // namespace host
