/*
 * Builds a WindowSettings from the VEXALUNE_ environment variables, looked up through the function
 * the caller passes in. It starts from the struct's defaults, and a variable that is set and not
 * empty replaces its own part of them. The first bad value ends the reading: a message naming the
 * variable goes to *error and no settings come back, so the caller never gets a half-read set.
 */
#include "host/window/window_settings.h"

#include <charconv>
#include <string_view>

namespace host::window {
namespace {

// from_chars takes no sign or leading space for an unsigned number and stops at the first
// non-digit, so p != end turns down "12x"; a number too big for 32 bits shows in ec. *out is
// written only on success.
bool ParseUint(std::string_view s, std::uint32_t max, std::uint32_t* out) {
  std::uint32_t v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end || v > max) return false;
  *out = v;
  return true;
}

std::string Bad(const char* name, std::string_view value, const char* accepts) {
  return std::string(name) + "=" + std::string(value) + ": expected " + accepts;
}

}  // namespace

std::optional<WindowSettings> ReadWindowSettings(const char* (*get_env)(const char*),
                                                 std::string* error) {
  WindowSettings s;
  if (const char* v = get_env("VEXALUNE_SCALE"); v && *v) {
    std::uint32_t n = 0;
    // 0 is refused although it is the default (the largest scale that fits): leaving the variable
    // unset or empty keeps that.
    if (!ParseUint(v, 16, &n) || n == 0) {
      *error = Bad("VEXALUNE_SCALE", v, "a whole number from 1 to 16");
      return std::nullopt;
    }
    s.scale = static_cast<int>(n);
  }
  if (const char* v = get_env("VEXALUNE_FULLSCREEN"); v && *v) {
    const std::string_view f = v;
    if (f != "0" && f != "1") {
      *error = Bad("VEXALUNE_FULLSCREEN", f, "0 or 1");
      return std::nullopt;
    }
    s.fullscreen = f == "1";
  }
  if (const char* v = get_env("VEXALUNE_ASPECT"); v && *v) {
    const std::string_view a = v;
    if (a == "4:3") {
      s.aspect = Aspect::kFourThree;
    } else if (a == "square") {
      s.aspect = Aspect::kSquare;
    } else {
      *error = Bad("VEXALUNE_ASPECT", a, "4:3 or square");
      return std::nullopt;
    }
  }
  if (const char* v = get_env("VEXALUNE_FILTER"); v && *v) {
    const std::string_view f = v;
    if (f == "sharp") {
      s.filter = Filter::kSharp;
    } else if (f == "integer") {
      s.filter = Filter::kInteger;
    } else if (f == "nearest") {
      s.filter = Filter::kNearest;
    } else {
      *error = Bad("VEXALUNE_FILTER", f, "sharp, integer or nearest");
      return std::nullopt;
    }
  }
  if (const char* v = get_env("VEXALUNE_TYPEMATIC"); v && *v) {
    const std::string_view t = v;
    const auto comma = t.find(',');
    std::uint32_t delay = 0, rate = 0;
    // "250,20" splits at index 3 into delay 250 and rate 20. A second comma, as in "250,20,5",
    // stays in the rate's text and fails there; an empty half fails too.
    if (comma == std::string_view::npos || !ParseUint(t.substr(0, comma), 10000, &delay) ||
        !ParseUint(t.substr(comma + 1), 1000, &rate)) {
      *error = Bad("VEXALUNE_TYPEMATIC", t,
                   "DELAY_MS,RATE_HZ (delay 0 to 10000, rate 0 to 1000, 0: no repeat)");
      return std::nullopt;
    }
    s.typematic_delay_ms = delay;
    s.typematic_rate_hz = rate;
  }
  if (const char* v = get_env("VEXALUNE_KEYS"); v && *v) {
    std::string why;
    // The key parser words its own reason, so only the variable's name goes in front of it.
    auto b = ParseKeyBindings(v, &why);
    if (!b) {
      *error = std::string("VEXALUNE_KEYS: ").append(why);
      return std::nullopt;
    }
    s.bindings = *b;
  }
  if (const char* v = get_env("VEXALUNE_PAUSE_ON_FOCUS_LOSS"); v && *v) {
    const std::string_view f = v;
    if (f != "0" && f != "1") {
      *error = Bad("VEXALUNE_PAUSE_ON_FOCUS_LOSS", f, "0 or 1");
      return std::nullopt;
    }
    s.pause_on_focus_loss = f == "1";
  }
  if (const char* v = get_env("VEXALUNE_VOLUME"); v && *v) {
    std::uint32_t n = 0;
    // Unlike the scale, 0 is accepted here.
    if (!ParseUint(v, 100, &n)) {
      *error = Bad("VEXALUNE_VOLUME", v, "a percentage from 0 to 100");
      return std::nullopt;
    }
    s.volume = static_cast<int>(n);
  }
  if (const char* v = get_env("VEXALUNE_MUTE"); v && *v) {
    const std::string_view f = v;
    if (f != "0" && f != "1") {
      *error = Bad("VEXALUNE_MUTE", f, "0 or 1");
      return std::nullopt;
    }
    s.muted = f == "1";
  }
  return s;
}

}  // namespace host::window
