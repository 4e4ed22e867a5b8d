// The faults, one table, each row a whole run of the real binary: outputs onto a full device,
// past a file size limit (RLIMIT_FSIZE), through a planted link, onto a FIFO, into a folder
// that cannot take them, a data file that blocks on open, and each ending signal at start-up
// and in the middle of a paced game. Every row checks the status, that standard error names
// the file that failed, and every output left behind: a WAV's header agrees with its length
// and libsndfile reads it, a record replays to the same frames, a snapshot is a whole PNG,
// a link's target is untouched, and no temporary file is left.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// Empty when the capture is a whole WAV: its sizes agree with its length and libsndfile reads
// every frame. stream: a copy of what went down a pipe (sizes "unknown", nothing to patch).
std::string WavProblem(const fs::path& path, bool stream) {
  const std::string b = Slurp(path);
  if (b.size() < 80 || b.compare(0, 4, "RIFF") != 0 || b.compare(72, 4, "data") != 0) return "no WAV header";
  if ((b.size() - 80) % 4 != 0) return "a part of a frame at the end";
  if (stream) {
    if (U32(b, 4) != 0xFFFFFFFFu || U32(b, 76) != 0xFFFFFFFFu) return "a stream with sizes";
    return "";
  }
  if (U32(b, 4) != b.size() - 8) return "RIFF size " + std::to_string(U32(b, 4)) + " for " + std::to_string(b.size());
  if (U32(b, 76) != b.size() - 80) return "data size " + std::to_string(U32(b, 76));
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return std::string("libsndfile: ") + sf_strerror(nullptr);
  sf_close(f);
  if (static_cast<std::uint64_t>(info.frames) != (b.size() - 80) / 4) return "libsndfile reads another length";
  return "";
}

bool WholePng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok && image.width == 320 && image.height == 200;
}

// Where an output goes.
enum class To {
  kNone,       // not asked for
  kFile,       // a plain file in the run's folder
  kDevFull,    // /dev/full
  kLink,       // a link planted at the name, to a file of the user's
  kFifoQuits,  // a FIFO whose reader takes 4 KiB and goes
  kFifoReads,  // a FIFO whose reader takes everything
  kFifoNobody, // a FIFO nobody ever opens
  kFifoStalls, // a FIFO whose reader opens it and never reads
  kNoFolder,   // a file in a folder that does not exist
  kScript,     // the script the run plays
  kAudio,      // the record only: the same file as the audio capture
};
enum class Snaps { kFolder, kProc, kDirAtName, kLinkAtName };
// When the signal is sent: once the handlers are in (read from /proc), once the program waits
// in an open with its handlers in (/proc again: before them it opens its libraries, and a busy
// host may catch it in one), once the game has played 0.3 s (its first snapshot is there), or
// 1.6 s (its last); or once it waits in a write (/proc again).
enum class When { kNever, kStartUp, kInOpen, kInWrite, kPlaying, kLate };

struct Fault {
  const char* name;
  To audio = To::kFile;
  To record = To::kFile;
  Snaps snaps = Snaps::kFolder;
  rlim_t size_limit = 0;            // RLIMIT_FSIZE, 0: none
  const char* blocking_data = nullptr;  // a data file replaced by a FIFO nobody writes
  bool closed_stdout = false;           // standard output a pipe nobody reads
  bool script_fifo = false;             // the script a FIFO nobody writes
  int signal = 0;
  When when = When::kNever;
  int second_signal = 0;                // sent 1 ms after the first, while the game leaves
  int status = 0;
  std::vector<const char*> named = {};  // the files standard error must name
  bool nothing_written = false;         // refused before anything starts
};

std::ostream& operator<<(std::ostream& os, const Fault& f) { return os << f.name; }

// The game, headless: steers and fires, snaps at 0.3 s (and 0.35 s), then leaves at 0.5 s, or
// at 60 s when a signal is to end it.
std::string Script(bool until_signal) {
  std::string s = "time 1234\n10 press Right\n12 release Right\n40 press Space\n42 release Space\n"
                  "@300000 snap a\n@350000 snap b\n";
  s += until_signal ? "@1600000 snap late\n@60000000 press Esc\n" : "@500000 press Esc\n";
  return s;
}

// Whether the program waits in one of these system calls; where /proc does not tell (a
// sandbox that hides the system call), once it has had 0.3 s to get there.
bool InCall(pid_t pid, Clock::duration since_start, std::initializer_list<long> calls) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(syscall >> first)) return since_start > std::chrono::milliseconds(300);
  if (first == "running") return false;
  const long number = std::strtol(first.c_str(), nullptr, 10);
  return std::find(calls.begin(), calls.end(), number) != calls.end();
}

bool SignalCaught(pid_t pid, int signo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signo - 1)) & 1;
  }
  return false;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class Faults : public ::testing::TestWithParam<Fault> {
 protected:
  fs::path dir = fs::temp_directory_path() / ("vx_fault_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path data = dir / "data", snaps = dir / "snaps", user = dir / "users-own.txt";

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(data);
    fs::create_directories(snaps);
    for (const auto& e : fs::directory_iterator(VEXALUNE_RUN_DIR))
      if (e.is_regular_file()) fs::copy_file(e.path(), data / e.path().filename());
    std::ofstream(user) << "keep me";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::atomic<bool> game_over_{false};  // a reader that never reads lets go then

  // Makes the place for an output; returns its path ("" for none).
  std::string Place(To to, const std::string& name, std::vector<std::thread>& readers, std::string* stream) {
    const fs::path p = dir / name;
    switch (to) {
      case To::kNone: return "";
      case To::kFile: return p.string();
      case To::kDevFull: return "/dev/full";
      case To::kLink: fs::create_symlink(user, p); return p.string();
      case To::kFifoNobody: mkfifo(p.c_str(), 0600); return p.string();
      case To::kFifoStalls:
        mkfifo(p.c_str(), 0600);
        readers.emplace_back([this, p] {
          const int fd = open(p.c_str(), O_RDONLY);
          while (!game_over_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          close(fd);
        });
        return p.string();
      case To::kNoFolder: return (dir / "none" / name).string();
      case To::kScript: return (dir / "script.txt").string();
      case To::kAudio: return (dir / "mix.wav").string();
      case To::kFifoQuits:
      case To::kFifoReads:
        mkfifo(p.c_str(), 0600);
        readers.emplace_back([p, to, stream] {
          const int fd = open(p.c_str(), O_RDONLY);
          char buf[4096];
          for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
            if (to == To::kFifoQuits) break;
            stream->append(buf, static_cast<std::size_t>(n));
          }
          close(fd);
        });
        return p.string();
    }
    return "";
  }

  Outcome Start(const Fault& f, const std::vector<std::string>& env) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      if (f.closed_stdout) {
        int p[2];
        if (pipe(p) != 0) _exit(121);
        close(p[0]);
        dup2(p[1], 1);
      }
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (chdir(data.c_str()) != 0) _exit(120);
      if (f.size_limit != 0) {
        const rlimit limit{f.size_limit, f.size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<char*> envp;
      for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VEXALUNE_BINARY), nullptr};
      execve(VEXALUNE_BINARY, argv, envp.data());
      _exit(127);
    }
    Outcome r;
    int ws = 0;
    const auto start = Clock::now();
    bool sent = f.signal == 0;
    for (;;) {
      if (waitpid(pid, &ws, WNOHANG) == pid) break;
      const bool now = f.when == When::kStartUp  ? SignalCaught(pid, f.signal)
                       : f.when == When::kInOpen
                           ? SignalCaught(pid, f.signal) && InCall(pid, Clock::now() - start, {SYS_openat, SYS_open})
                       : f.when == When::kInWrite
                           ? SignalCaught(pid, f.signal) && InCall(pid, Clock::now() - start, {SYS_write})
                       : f.when == When::kLate   ? fs::exists(snaps / "late.png")
                                                 : fs::exists(snaps / "a.png");
      if (!sent && now) {
        kill(pid, f.signal);
        sent = true;
        if (f.second_signal != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          kill(pid, f.second_signal);
        }
      }
      if (Clock::now() - start > std::chrono::seconds(90)) {  // a hang is a failure of its own
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
        ADD_FAILURE() << "the game hung";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    if (!WIFEXITED(ws) && !(f.signal == SIGKILL && WTERMSIG(ws) == SIGKILL))
      ADD_FAILURE() << "killed by signal " << WTERMSIG(ws);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
};

TEST_P(Faults, StatusMessageAndEveryOutput) {
  const Fault& f = GetParam();
  std::vector<std::thread> readers;
  std::string stream;
  const std::string wav = Place(f.audio, "mix.wav", readers, &stream);
  const std::string record = Place(f.record, "keys.txt", readers, &stream);
  std::string snap_dir = snaps.string();
  if (f.snaps == Snaps::kProc) snap_dir = "/proc";
  if (f.snaps == Snaps::kDirAtName) fs::create_directory(snaps / "a.png");
  if (f.snaps == Snaps::kLinkAtName) fs::create_symlink(user, snaps / "a.png");
  if (f.blocking_data != nullptr) {
    fs::remove(data / f.blocking_data);
    mkfifo((data / f.blocking_data).c_str(), 0600);
  }
  if (f.script_fifo) {
    mkfifo((dir / "script.txt").c_str(), 0600);
  } else {
    std::ofstream(dir / "script.txt") << Script(f.signal != 0);
  }

  std::vector<std::string> env = {"VEXALUNE_HOST=headless", "VEXALUNE_DATA=" + data.string(),
                                  "VEXALUNE_SCRIPT=" + (dir / "script.txt").string(),
                                  "VEXALUNE_SNAPDIR=" + snap_dir,
                                  std::string("VEXALUNE_CLOCK=") + (f.signal != 0 ? "paced" : "fast")};
  if (!wav.empty()) env.push_back("VEXALUNE_AUDIO=" + wav);
  if (!record.empty()) env.push_back("VEXALUNE_RECORD=" + record);
  const Outcome r = Start(f, env);
  game_over_ = true;
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(r.status, f.status) << r.err << r.out;
  for (const char* name : f.named) {
    const std::string path = std::string(name)[0] == '/' ? name : (dir / name).string();
    EXPECT_NE(r.err.find(f.nothing_written ? path + " " : path + ": "), std::string::npos)
        << "stderr does not name " << path << ":\n" << r.err;
  }
  if (f.named.empty()) {
    EXPECT_EQ(r.err, "");
  }
  if (f.status != 154) {
    EXPECT_EQ(r.out.find("Can't"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Slurp(user), "keep me") << "a link was followed";

  if (f.nothing_written) {
    EXPECT_EQ(Slurp(dir / "script.txt"), Script(false)) << "the script was written over";
    for (const char* name : {"mix.wav", "keys.txt"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_empty(snaps));
    return;
  }
  // Every output left in a regular file is whole; one the game never closed (SIGKILL) has a
  // header that covers all it holds but its last second at most.
  if (f.audio == To::kFile && f.signal == SIGKILL) {
    const std::string b = Slurp(wav);
    ASSERT_GE(b.size(), 80u);
    const std::uint64_t on_file = b.size() - 80, in_header = U32(b, 76);
    constexpr std::uint64_t kSecond = 48000 * 4;
    EXPECT_GE(in_header, kSecond) << "the header was never brought up to date";
    EXPECT_LE(in_header, on_file);
    EXPECT_EQ(U32(b, 4), in_header + 72);
    EXPECT_LT(on_file - in_header, kSecond + 64 * 1024) << "more than a second past the header";
  } else if (f.audio == To::kFile) {
    EXPECT_EQ(WavProblem(wav, false), "");
  }
  if (f.audio == To::kFifoReads) {
    std::ofstream(dir / "stream.wav", std::ios::binary) << stream;
    EXPECT_EQ(WavProblem(dir / "stream.wav", true), "");
  }
  for (const auto& e : fs::directory_iterator(snaps)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << "a temporary is left: " << name;
    if (e.is_regular_file()) {
      EXPECT_TRUE(WholePng(e.path())) << name;
    }
  }
  if (f.record == To::kFile && fs::exists(record)) {
    // Whole lines, and they replay: the same keys at the same times give the same frame.
    const std::string keys = Slurp(record);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), '\n') << "the record ends mid-line";
    if (f.snaps == Snaps::kFolder && fs::exists(snaps / "a.png")) {
      // The record's lines, with a snapshot at 0.3 s put in its place in time.
      std::istringstream lines(keys);
      std::string replay_script;
      bool snapped = false;
      for (std::string line; std::getline(lines, line);) {
        if (!snapped && line[0] == '@' && std::stoull(line.substr(1)) > 300000) {
          replay_script += "@300000 snap replayed\n";
          snapped = true;
        }
        replay_script += line + "\n";
      }
      if (!snapped) replay_script += "@300000 snap replayed\n";
      std::ofstream(dir / "replay.txt") << replay_script << "@90000000 close\n";
      fs::create_directory(dir / "replay");
      const Fault plain{"replay"};
      const Outcome replay = Start(plain, {"VEXALUNE_HOST=headless", "VEXALUNE_CLOCK=fast",
                                       "VEXALUNE_SCRIPT=" + (dir / "replay.txt").string(),
                                       "VEXALUNE_SNAPDIR=" + (dir / "replay").string()});
      EXPECT_EQ(replay.status, 0) << replay.err;
      EXPECT_TRUE(Slurp(dir / "replay" / "replayed.png") == Slurp(snaps / "a.png")) << "the record replays otherwise";
    }
  }
}

// Eight games at once share one snapshot folder and write the same name over and over: every
// write succeeds, nothing is left half-written or under a temporary name, and the shared name
// ends up holding exactly one game's own last picture.
TEST(SharedSnapshotFolder, EightGamesNeverMixTheirPicturesUp) {
  const fs::path dir = fs::temp_directory_path() / ("vx_shared_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "snaps");
  constexpr int kGames = 8, kShots = 20;
  std::vector<pid_t> games;
  for (int g = 0; g < kGames; ++g) {
    std::string script = "time " + std::to_string(1000 + 97 * g) + "\n";
    for (int k = 1; k <= kShots; ++k) {
      const std::string tick = std::to_string(25 * k);
      script += tick + " snap own" + std::to_string(g) + "_" + std::to_string(k) + "\n" + tick + " snap shared\n";
    }
    script += "600 press Esc\n";
    const fs::path path = dir / ("script" + std::to_string(g) + ".txt");
    std::ofstream(path) << script;
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open((dir / ("err" + std::to_string(g))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      dup2(open("/dev/null", O_WRONLY), 1);
      if (chdir(VEXALUNE_RUN_DIR) != 0) _exit(120);
      const std::string env[] = {"VEXALUNE_HOST=headless", "VEXALUNE_CLOCK=fast", "VEXALUNE_SCRIPT=" + path.string(),
                                 "VEXALUNE_SNAPDIR=" + (dir / "snaps").string()};
      char* envp[] = {const_cast<char*>(env[0].c_str()), const_cast<char*>(env[1].c_str()),
                      const_cast<char*>(env[2].c_str()), const_cast<char*>(env[3].c_str()), nullptr};
      char* argv[] = {const_cast<char*>(VEXALUNE_BINARY), nullptr};
      execve(VEXALUNE_BINARY, argv, envp);
      _exit(127);
    }
    games.push_back(pid);
  }
  for (int g = 0; g < kGames; ++g) {
    int ws = 0;
    waitpid(games[g], &ws, 0);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "game " << g;
    EXPECT_EQ(Slurp(dir / ("err" + std::to_string(g))), "") << "game " << g;
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir / "snaps")) {
    ++files;
    EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary is left: " << e.path();
    EXPECT_TRUE(WholePng(e.path())) << e.path();
  }
  EXPECT_EQ(files, kGames * kShots + 1);
  const std::string shared = Slurp(dir / "snaps" / "shared.png");
  int same = 0;
  for (int g = 0; g < kGames; ++g)
    if (Slurp(dir / "snaps" / ("own" + std::to_string(g) + "_" + std::to_string(kShots) + ".png")) == shared) ++same;
  EXPECT_GE(same, 1) << "shared.png is no game's last picture";
  fs::remove_all(dir);
}

Fault Signal(int signo, When when) {
  Fault f{when == When::kStartUp ? "signal at start-up" : "signal in play"};
  f.signal = signo;
  f.when = when;
  f.status = 128 + signo;
  return f;
}

std::vector<Fault> Table() {
  std::vector<Fault> t = {
      {.name = "all well"},
      {.name = "audio onto a full device", .audio = To::kDevFull, .status = 74, .named = {"/dev/full"}},
      {.name = "record onto a full device", .record = To::kDevFull, .status = 74, .named = {"/dev/full"}},
      {.name = "past the file size limit", .size_limit = 100001, .status = 74, .named = {"mix.wav"}},
      {.name = "audio link refused", .audio = To::kLink, .status = 74, .named = {"mix.wav"}},
      {.name = "record link refused", .audio = To::kNone, .record = To::kLink, .status = 74, .named = {"keys.txt"}},
      {.name = "link at a snapshot's name replaced", .snaps = Snaps::kLinkAtName},
      {.name = "snapshots into /proc", .snaps = Snaps::kProc, .status = 74, .named = {"/proc/a.png", "/proc/b.png"}},
      {.name = "a folder at a snapshot's name", .snaps = Snaps::kDirAtName, .status = 74, .named = {"snaps/a.png"}},
      {.name = "audio down a FIFO read whole", .audio = To::kFifoReads},
      {.name = "audio down a FIFO whose reader goes", .audio = To::kFifoQuits, .status = 128 + SIGPIPE,
       .named = {"mix.wav"}},
      {.name = "standard output nobody reads", .closed_stdout = true},
      // Signalled while the open waits, or (the script) maybe just before it begins: the program
      // is then nudged out of it.
      {.name = "a data file that blocks, then SIGTERM", .blocking_data = "stars.gif", .signal = SIGTERM,
       .when = When::kInOpen, .status = 128 + SIGTERM},
      {.name = "the module blocks, then SIGHUP", .blocking_data = "aurora.mod", .signal = SIGHUP,
       .when = When::kInOpen, .status = 128 + SIGHUP},
      {.name = "a script that blocks, and SIGINT", .audio = To::kNone, .record = To::kNone, .script_fifo = true,
       .signal = SIGINT, .when = When::kStartUp, .status = 128 + SIGINT},
      // Every output is made before the machine powers on, and one that cannot be is named
      // with the same status whichever it is.
      {.name = "audio into a missing folder", .audio = To::kNoFolder, .status = 74, .named = {"none/mix.wav"}},
      {.name = "record into a missing folder", .audio = To::kNone, .record = To::kNoFolder, .status = 74,
       .named = {"none/keys.txt"}},
      // Nobody opens the FIFO: the first SIGTERM still ends the run, through the clean-ups.
      {.name = "audio onto a FIFO nobody opens, then SIGTERM", .audio = To::kFifoNobody, .signal = SIGTERM,
       .when = When::kInOpen, .status = 128 + SIGTERM},
      // Its reader takes nothing: the game's last writes give up a second later.
      {.name = "audio onto a FIFO nobody reads, then SIGTERM", .audio = To::kFifoStalls, .signal = SIGTERM,
       .when = When::kInWrite, .status = 128 + SIGTERM, .named = {"mix.wav"}},
      {.name = "record onto a FIFO nobody opens, then SIGTERM", .audio = To::kNone, .record = To::kFifoNobody,
       .signal = SIGTERM,
       .when = When::kInOpen, .status = 128 + SIGTERM},
      // An output that is the script, or the other output, destroys what the run reads or
      // mixes two files into one: refused before anything is written.
      {.name = "record over the script", .record = To::kScript, .status = 2, .named = {"script.txt"},
       .nothing_written = true},
      {.name = "audio over the script", .audio = To::kScript, .status = 2, .named = {"script.txt"},
       .nothing_written = true},
      {.name = "record and audio one file", .record = To::kAudio, .status = 2, .named = {"mix.wav"},
       .nothing_written = true},
      // A second signal while the game leaves changes nothing: the first one's status, every
      // output finished. (The first has the lower number: two pending at once come lowest first.)
      {.name = "a second signal while leaving", .signal = SIGINT, .when = When::kPlaying, .second_signal = SIGTERM,
       .status = 128 + SIGINT},
      // A run that cannot clean up at all: the capture's header is at most a second behind.
      {.name = "killed outright", .record = To::kNone, .signal = SIGKILL, .when = When::kLate,
       .status = 128 + SIGKILL},
  };
  for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU})
    for (When when : {When::kStartUp, When::kPlaying}) t.push_back(Signal(signo, when));
  return t;
}

std::string CaseName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name = info.param.name;
  if (info.param.signal != 0) name += std::string(" ") + sigabbrev_np(info.param.signal);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(Table()), CaseName);

}  // namespace
