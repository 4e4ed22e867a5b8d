#include "host/script_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {
namespace {

constexpr std::size_t kMaxScriptBytes = 16u << 20;  // an hour of recorded typing is a few MB

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the script: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
      *error = path + ": the script is larger than 16 MB";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    *error = path + ": cannot read the script";
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<Script> LoadScript(const Settings& settings, std::string* error) {
  if (settings.script_path.empty()) return Script{};
  std::optional<std::string> text = ReadFile(settings.script_path, error);
  if (!text) return std::nullopt;
  std::optional<Script> script = ParseScript(*text, settings.script_path, error);
  if (!script) return std::nullopt;
  const std::string snap_dir = settings.snap_dir.empty() ? "." : settings.snap_dir;
  for (const ScriptCommand& c : script->commands) {
    struct stat st{};
    if (c.kind == ScriptCommand::Kind::kSnap && (stat(snap_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      *error = "vexalune: the snapshot folder " + snap_dir + " is not a folder";
      return std::nullopt;
    }
  }
  return script;
}

}  // namespace host
