// What every graphics fuzz target shares: a fast machine bound for the whole run (Error
// switches the BIOS mode and exits through it) and the input written to a file of its own,
// since the loaders read files by name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "machine/pc.h"

namespace fuzz_gfx {

inline const char* InputPath() {
  // A memory-backed folder where there is one: a file is written for every input.
  static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string path = dir + "/vexalune-fuzz-gfx-" + std::to_string(getpid());
  return path.c_str();
}

inline void Prepare() {
  static machine::Machine m({machine::ClockMode::kFast, 0});
  static machine::Machine::Bind bind(m);
  // The loaders' messages go to standard output; libFuzzer reports on standard error.
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
}

inline const char* WriteInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  std::FILE* f = std::fopen(InputPath(), "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, size, 1, f) != 1) __builtin_trap();
  std::fclose(f);
  return InputPath();
}

// Runs a load; a refused file ends in pc::exit, which must carry the loaders' status.
template <typename Load>
void RunLoad(Load load) {
  try {
    load();
  } catch (const pc::ProcessExit& e) {
    if (e.status != 666) __builtin_trap();
  }
}

}  // namespace fuzz_gfx
