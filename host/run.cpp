#include "host/run.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/recorder.h"
#include "host/script.h"
#include "host/script_player.h"
#include "host/settings.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "output/report.h"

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

int CountOtherThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  int n = 0;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n - 1;
}

// Runs f, turning the runtime's exit into its status.
template <typename F>
std::optional<int> Guarded(F f) {
  try {
    f();
    return std::nullopt;
  } catch (const pc::ProcessExit& e) {
    return e.status;
  }
}

}  // namespace

int Run(Program program, WindowFactory window) {
  // First of all, so that nothing can be written before a signal would end the run cleanly.
  signals::Install();
  // A signal during start-up (a script that is a FIFO, say) is the way out it cut short.
  auto early = [](int status) { return signals::Caught() != 0 ? 128 + signals::Caught() : status; };
  std::string error;
  std::optional<Settings> settings = ReadSettings([](const char* n) { return std::getenv(n); }, &error);
  if (!settings) {
    std::fprintf(stderr, "vexalune: %s\n", error.c_str());
    return 2;
  }
  Script script;
  if (!settings->script_path.empty()) {
    std::optional<std::string> text = ReadFile(settings->script_path, &error);
    std::optional<Script> parsed;
    if (text) parsed = ParseScript(*text, settings->script_path, &error);
    if (!parsed) {
      if (signals::Caught() != 0) return early(2);
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    script = std::move(*parsed);
  }
  for (const ScriptCommand& c : script.commands) {
    struct stat st{};
    if (c.kind == ScriptCommand::Kind::kSnap &&
        (stat(settings->snap_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      std::fprintf(stderr, "vexalune: VEXALUNE_SNAPDIR %s is not a directory\n", settings->snap_dir.c_str());
      return 2;
    }
  }
  if (!settings->boot_time_s) settings->boot_time_s = script.boot_time_s;
  if (!settings->boot_time_s) {
    settings->boot_time_s =
        settings->clock == machine::ClockMode::kPaced
            ? std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()
            : 0;
  }

  std::unique_ptr<FrontEnd> front_end;
  if (settings->host == HostKind::kHeadless) {
    front_end = MakeHeadlessFrontEnd(*settings);
  } else if (window) {
    front_end = window(*settings);
  } else {
    std::fputs("vexalune: the window front end is not built; set VEXALUNE_HOST=headless\n", stderr);
    return early(1);
  }

  Recorder recorder;
  if (!settings->record_path.empty() && !recorder.Open(settings->record_path, *settings->boot_time_s))
    return early(2);  // reported

  int status = 0;
  {
    machine::Machine m(machine::Config{settings->clock, *settings->boot_time_s});
    machine::Machine::Bind bind(m);
    if (!settings->record_path.empty()) recorder.Attach(m);
    ScriptPlayer player(std::move(script), settings->snap_dir);
    player.Attach(m);
    if (!front_end->Start(m)) {
      player.Detach();
      recorder.Close();
      return early(1);
    }
    signals::Attach(&m);

    if (std::optional<int> exited = Guarded([&] { status = program(); })) status = *exited;
    signals::Leaving();
    // Every way out runs the clean-ups; one that itself exits sets the status no further.
    Guarded([&] { m.RunCleanups(); });

    front_end->Stop();
    signals::Attach(nullptr);
    player.Detach();
    recorder.Close();  // a failure is reported there
  }
  // A clean exit is not clean when an output failed or a signal came after the program ended;
  // any other status is the program's own, which stays.
  if (status == 0) status = early(output::Failed() ? output::kOutputFailedStatus : 0);
  std::fflush(stdout);
  std::fflush(stderr);
  if (int others = CountOtherThreads(); others > 0) {
    std::fprintf(stderr, "vexalune: %d threads still running at exit\n", others);
  }
  return status;
}

}  // namespace host
