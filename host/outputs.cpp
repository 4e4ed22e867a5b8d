#include "host/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/signals.h"
#include "host/timings.h"
#include "output/report.h"
#include "sound/kit_settings.h"

namespace host {
namespace {

// A file the run reads or writes, as the check of clashes sees it.
struct Named {
  std::string what;  // "--record", "the snapshot shot", ...
  std::string path;
  bool output = false;
  std::string resolved;                  // absolute, links resolved as far as the path exists
  std::optional<std::pair<dev_t, ino_t>> id;  // where it exists
  bool device = false;                   // a character device (/dev/null) takes any number of writers
};

Named Look(std::string what, const std::string& path, bool output) {
  Named n{std::move(what), path, output, path, std::nullopt, false};
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (!ec) n.resolved = resolved.string();
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) {
    n.id = std::make_pair(st.st_dev, st.st_ino);
    n.device = S_ISCHR(st.st_mode);
  }
  return n;
}

bool Same(const Named& a, const Named& b) {
  if (a.device || b.device) return false;
  if (a.id && b.id) return *a.id == *b.id;
  return a.resolved == b.resolved;
}

// "--record A and --script B are the same file", or empty when no output is another file of
// the run.
std::string Clash(const Settings& settings, const Script& script) {
  std::vector<Named> files;
  if (!settings.script_path.empty()) files.push_back(Look("--script", settings.script_path, false));
  if (!settings.watch_path.empty()) files.push_back(Look("--watch", settings.watch_path, false));
  if (!settings.config_path.empty()) files.push_back(Look("the configuration file", settings.config_path, false));
  if (!settings.save_run_path.empty()) files.push_back(Look("--save-run", settings.save_run_path, true));
  if (!settings.record_path.empty()) files.push_back(Look("--record", settings.record_path, true));
  if (!settings.audio_path.empty()) files.push_back(Look("--audio", settings.audio_path, true));
  if (!settings.timings_path.empty()) files.push_back(Look("--timings", settings.timings_path, true));
  // A script may take one name many times: each time replaces the picture, which is no clash.
  std::vector<std::string> snaps;
  for (const ScriptCommand& c : script.commands) {
    if (c.kind != ScriptCommand::Kind::kSnap) continue;
    const std::string path = settings.snap_dir + "/" + c.name + ".png";
    if (std::find(snaps.begin(), snaps.end(), path) != snaps.end()) continue;
    snaps.push_back(path);
    files.push_back(Look("the snapshot " + c.name, path, true));
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const Named& a = files[i];
      const Named& b = files[j];
      if ((a.output || b.output) && Same(a, b))
        return b.what + " " + b.path + " and " + a.what + " " + a.path + " are the same file";
    }
  return {};
}

}  // namespace

int Outputs::Open(const Settings& settings, const Script& script, std::int64_t boot_time_s) {
  if (const std::string clash = Clash(settings, script); !clash.empty()) {
    std::fprintf(stderr, "vexalune: %s: nothing was written\n", clash.c_str());
    return 2;
  }
  record_path_ = settings.record_path;
  sound::ConfigureKit({settings.audio_path});
  const bool opened = (record_path_.empty() || recorder_.Open(record_path_, boot_time_s)) &&
                      (settings.timings_path.empty() || timings::Open(settings.timings_path)) && sound::OpenCapture();
  if (opened) return 0;
  return signals::Caught() != 0 ? 128 + signals::Caught() : output::kOutputFailedStatus;
}

void Outputs::Attach(machine::Machine& m) {
  if (!record_path_.empty()) recorder_.Attach(m);
}

void Outputs::Detach() {
  if (!record_path_.empty()) recorder_.Detach();
}

bool Outputs::Close() {
  const bool capture = sound::CloseCapture();
  const bool timed = timings::Close();
  return recorder_.Close() && capture && timed;
}

std::function<void(std::uint64_t, std::uint8_t)> Outputs::KeyTap() {
  if (record_path_.empty()) return nullptr;
  return [this](std::uint64_t t, std::uint8_t b) { recorder_.OnByte(t, b); };
}

}  // namespace host
