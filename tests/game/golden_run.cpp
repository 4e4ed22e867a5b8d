/*
 * Starts the game as a child process with a controlled environment, polls it until it exits or
 * times out, and collects its exit status and redirected output. The two readers then decode the
 * files a run leaves behind. They return nothing for a file of the wrong shape, so a caller can
 * tell a bad file from wrong contents.
 */
#include "tests/game/golden_run.h"

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

namespace {

// SigCgt is a hex mask of the signals the process catches, with signal n at bit n - 1: SIGTERM is
// 15, so its bit is 0x4000. Until that bit is set, SIGTERM would kill the game by default instead
// of reaching its handler.
bool ReadyForSigterm(pid_t pid, const std::string& file) {
  bool caught = false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  if (!caught) return false;
  std::error_code ec;
  return file.empty() || std::filesystem::file_size(file, ec) > 1000;
}

}  // namespace

RunResult RunGame(const std::string& dir, const RunOptions& options) {
  const std::string script_path = dir + "/run.script";
  if (!options.script.empty()) {
    std::ofstream(script_path) << options.script;
  }
  const std::string out_path = dir + "/stdout.txt";
  const std::string err_path = dir + "/stderr.txt";
  const auto start = std::chrono::steady_clock::now();
  // The child inherits unwritten stdio buffers, so without this flush the same text could come out
  // twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(121);
    setenv("VEXALUNE_HOST", "headless", 1);
    setenv("VEXALUNE_CLOCK", "fast", 1);
    setenv("VEXALUNE_TIME", "1000", 1);
    setenv("VEXALUNE_SNAPDIR", dir.c_str(), 1);
    setenv("VEXALUNE_DATA", dir.c_str(), 1);
    unsetenv("VEXALUNE_AUDIO");
    unsetenv("VEXALUNE_RECORD");
    if (!options.script.empty()) setenv("VEXALUNE_SCRIPT", script_path.c_str(), 1);
    else unsetenv("VEXALUNE_SCRIPT");
    // Applied last so that a test can override the defaults above, such as the fast clock.
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    execl(VEXALUNE_BINARY, "vexalune", static_cast<char*>(nullptr));
    _exit(122);
  }
  RunResult r;
  bool termed = false;
  int wstatus = 0;
  for (;;) {
    // Does not block, so the loop can also watch the SIGTERM delay and the timeout.
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done == pid) {
      r.wall_s = elapsed;
      break;
    }
    if (!termed && options.send_sigterm_after_s > 0 && elapsed > options.send_sigterm_after_s &&
        ReadyForSigterm(pid, options.sigterm_once_file_grows)) {
      kill(pid, SIGTERM);
      termed = true;
    }
    if (elapsed > options.timeout_s) {
      kill(pid, SIGKILL);
      // Reaps the killed child; the status stays -1 and its output is not read.
      waitpid(pid, &wstatus, 0);
      r.err = "(hung: killed)";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  return r;
}

std::optional<Snapshot> ReadSnapshot(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  if (image.width != 320 || image.height != 200 || !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Snapshot s;
  s.pixels.resize(64000);
  s.palette.assign(768, 0);
  // Asks for one index byte per pixel and three bytes per colour map entry. A map of 16 entries
  // fills 48 palette bytes and leaves the rest zero.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, s.pixels.data(), 320, colormap.data())) return std::nullopt;
  for (std::size_t i = 0; i < colormap.size() && i < 768; ++i) s.palette[i] = colormap[i];
  return s;
}

std::optional<std::vector<std::int16_t>> ReadCompleteWav(const std::string& path) {
  const std::string bytes = Slurp(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
  auto u32 = [&bytes](std::size_t at) {
    std::uint32_t v = 0;
    // Little-endian, so it reads from the last byte down: 44 AC 00 00 gives 0xAC44.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  if (u32(4) + 8 != bytes.size()) return std::nullopt;
  // Find the data chunk.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      // The data chunk must end exactly at the end of the file.
      if (at + 8 + size != bytes.size()) return std::nullopt;
      std::vector<std::int16_t> samples(size / 2);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + 8 + 2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[at + 9 + 2 * i]) << 8));
      return samples;
    }
    // Skips the 8-byte header, the body and the pad byte after an odd size: a 16-byte format chunk
    // at 12 leads to 36.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}
