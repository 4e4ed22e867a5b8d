/*
 * Reads the script file once and lets the text choose the path: a run file becomes the script of
 * its keys, and other text is parsed as a script and then checked for a folder its snapshots can
 * go to.
 */
#include "host/script_file.h"

#include <sys/stat.h>

#include "host/runs/run_file.h"

namespace host {

std::optional<Script> LoadScript(const Settings& settings, std::string* error) {
  if (settings.script_path.empty()) return Script{};
  std::optional<std::string> text = ReadScriptFile(settings.script_path, error);
  if (!text) return std::nullopt;
  // A run file is a script too: its keys, and the end where its program stopped.
  if (LooksLikeRun(*text)) {
    std::optional<RunFile> run = ParseRun(*text, settings.script_path, error);
    if (!run) return std::nullopt;
    return RunScript(*run, true);
  }
  std::optional<Script> script = ParseScript(*text, settings.script_path, error);
  if (!script) return std::nullopt;
  const std::string snap_dir = settings.snap_dir.empty() ? "." : settings.snap_dir;
  for (const ScriptCommand& c : script->commands) {
    struct stat st{};
    // The folder is looked at only for a snap command, so a script without one plays whatever
    // snap_dir says.
    if (c.kind == ScriptCommand::Kind::kSnap && (stat(snap_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      *error = "vexalune: the snapshot folder " + snap_dir + " is not a folder";
      return std::nullopt;
    }
  }
  return script;
}

}  // namespace host
