/*
 * Returns the first power-on time it finds, the settings before the script before the clock; an
 * explicit 0 counts as set.
 */
#include "host/boot_time.h"

#include <chrono>

namespace host {

std::int64_t BootTime(const Settings& settings, const Script& script) {
  if (settings.boot_time_s) return *settings.boot_time_s;
  if (script.boot_time_s) return *script.boot_time_s;
  if (settings.clock == machine::ClockMode::kFast) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace host
