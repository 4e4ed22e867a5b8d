#include "host/window/gif_clip_saver.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace host::window {

namespace {

// A moment as --from and --to take it: seconds to the microsecond.
std::string Seconds(std::uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                static_cast<unsigned long long>(us % 1000000));
  return text;
}

// This program again, headless: the player's settings of the moment (VEXALUNE_*) are not the
// clip's, so none of them go with it (a capture or a record of its own would overwrite the
// game's).
bool Export(const std::string& script_path, std::uint64_t from_us, std::uint64_t end_us, const std::string& data_dir,
            const std::string& out_path) {
  std::vector<std::string> args = {"vexalune", "--script", script_path,     "--export", out_path,
                                   "--from",   Seconds(from_us), "--to", Seconds(end_us)};
  if (!data_dir.empty()) {
    args.push_back("--data");
    args.push_back(data_dir);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VEXALUNE_", 9) != 0) env.push_back(*e);
  env.push_back(nullptr);
  // Its own output (the game's loading line) is not the player's; its failure line is.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "vexalune: cannot start the GIF clip's export: %s\n", std::strerror(error));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void GifClipSaver::Save(std::int64_t boot_time_s, std::vector<KeyByte> keys, std::uint64_t end_us,
                        std::string data_dir, std::string out_path, std::function<void(bool)> done) {
  Wait();
  busy_ = true;
  thread_ = std::thread([this, boot_time_s, keys = std::move(keys), end_us, data_dir = std::move(data_dir),
                         out_path = std::move(out_path), done = std::move(done)] {
    bool ok = false;
    const char* tmp = std::getenv("TMPDIR");
    std::string script_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexalune-clip-XXXXXX";
    const int fd = mkstemp(script_path.data());
    if (fd < 0) {
      std::fprintf(stderr, "vexalune: cannot write the GIF clip's script %s: %s\n", script_path.c_str(),
                   std::strerror(errno));
    } else {
      const std::string text = ClipScript(boot_time_s, keys, end_us);
      const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      close(fd);
      const std::uint64_t from_us = end_us > kGifClipUs ? end_us - kGifClipUs : 0;
      ok = written && Export(script_path, from_us, end_us, data_dir, out_path);
      unlink(script_path.c_str());
    }
    busy_ = false;
    done(ok);
  });
}

void GifClipSaver::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace host::window
