// The automation script comes from outside: any bytes must give a script or one clear
// message with a line number, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/runs/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto script = host::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), "f", &error);
  if (!script) {
    if (error.rfind("f:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  for (const host::ScriptCommand& c : script->commands) {
    if (c.kind == host::ScriptCommand::Kind::kSnap && !host::ValidSnapName(c.name)) std::abort();
    if (c.kind == host::ScriptCommand::Kind::kKey && c.bytes.empty()) std::abort();
  }
  return 0;
}
