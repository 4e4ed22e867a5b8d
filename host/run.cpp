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
#include "machine/machine.h"
#include "machine/pc.h"

namespace host {
namespace {

std::atomic<machine::Machine*> g_signalled_machine{nullptr};

void OnSignal(int signo) {
  if (machine::Machine* m = g_signalled_machine.load()) m->RequestExit(128 + signo);
  // A second one ends the process at once, for a program that never reaches a wait again.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigaction(signo, &dfl, nullptr);
}

void InstallSignals(bool install) {
  struct sigaction sa{};
  sa.sa_handler = install ? OnSignal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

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
    return 1;
  }

  Recorder recorder;
  if (!settings->record_path.empty() && !recorder.Open(settings->record_path, *settings->boot_time_s)) {
    std::fprintf(stderr, "vexalune: cannot write VEXALUNE_RECORD %s: %s\n", settings->record_path.c_str(),
                 std::strerror(errno));
    return 2;
  }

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
      return 1;
    }
    g_signalled_machine.store(&m);
    InstallSignals(true);

    if (std::optional<int> exited = Guarded([&] { status = program(); })) status = *exited;
    // Every way out runs the clean-ups; one that itself exits sets the status no further.
    Guarded([&] { m.RunCleanups(); });

    front_end->Stop();
    InstallSignals(false);
    g_signalled_machine.store(nullptr);
    player.Detach();
    if (!recorder.Close())
      std::fprintf(stderr, "vexalune: cannot write VEXALUNE_RECORD %s\n", settings->record_path.c_str());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (int others = CountOtherThreads(); others > 0) {
    std::fprintf(stderr, "vexalune: %d threads still running at exit\n", others);
  }
  return status;
}

}  // namespace host
