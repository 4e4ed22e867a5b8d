#include "host/settings.h"

#include <charconv>

namespace host {
namespace {

std::string Value(const std::function<const char*(const char*)>& getenv, const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::optional<Settings> ReadSettings(const std::function<const char*(const char*)>& getenv,
                                     std::string* error) {
  Settings s;
  if (std::string v = Value(getenv, "VEXALUNE_HOST"); !v.empty()) {
    if (v == "window") {
      s.host = HostKind::kWindow;
    } else if (v == "headless") {
      s.host = HostKind::kHeadless;
    } else {
      *error = "VEXALUNE_HOST must be window or headless, not \"" + v + "\"";
      return std::nullopt;
    }
  }
  if (std::string v = Value(getenv, "VEXALUNE_CLOCK"); !v.empty()) {
    if (v == "paced") {
      s.clock = machine::ClockMode::kPaced;
    } else if (v == "fast") {
      s.clock = machine::ClockMode::kFast;
    } else {
      *error = "VEXALUNE_CLOCK must be paced or fast, not \"" + v + "\"";
      return std::nullopt;
    }
  }
  if (std::string v = Value(getenv, "VEXALUNE_TIME"); !v.empty()) {
    std::int64_t t = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), t);
    if (ec != std::errc() || end != v.data() + v.size() || t < 0) {
      *error = "VEXALUNE_TIME must be seconds since 1970, not \"" + v + "\"";
      return std::nullopt;
    }
    s.boot_time_s = t;
  }
  s.script_path = Value(getenv, "VEXALUNE_SCRIPT");
  if (std::string v = Value(getenv, "VEXALUNE_SNAPDIR"); !v.empty()) s.snap_dir = v;
  s.record_path = Value(getenv, "VEXALUNE_RECORD");
  return s;
}

}  // namespace host
