// Machine time: microseconds since power-on, advanced only by the machine's waits.
#pragma once

#include <chrono>
#include <cstdint>

namespace machine {

enum class ClockMode {
  kPaced,  // machine time follows the wall clock; idle waits sleep
  kFast,   // machine time jumps to the next event at once
};

}  // namespace machine
