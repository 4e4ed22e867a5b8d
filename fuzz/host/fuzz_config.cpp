// The configuration file comes from outside (a player's editor, another version): any bytes
// must give its entries or one clear message, never a crash; a setting written into any
// text must not crash either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<host::ConfigEntry> entries;
  std::string error;
  if (!host::ParseConfigText(text, "f", &entries, &error)) {
    if (error.rfind("f:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
  } else {
    for (const host::ConfigEntry& e : entries)
      if (e.line < 1) std::abort();
  }
  const std::string written = host::SetConfigValue(text, "window", "scale", "3");
  if (written.find("scale = 3\n") == std::string::npos) std::abort();
  return 0;
}
