// The writers on their own (and the signals that end them): a capture closed as RIFF or as
// RF64 reads back whole through libsndfile, both in-place writers end on a whole record past a
// size limit, a signal cuts a blocking open short, a failed sync is told, and the safe replace
// never follows a link, never replaces when told not to, leaves nothing behind when the
// writing fails, and gives a new file the umask's mode and a replaced one its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runs/recorder.h"
#include "host/signals.h"
#include "output/output_file.h"
#include "output/replace_file.h"
#include "output/report.h"
#include "sound/wav_writer.h"
#include "tests/support/run_program.h"

// The disk's answer to a sync, for the case that needs it to fail (every call of the program's
// writers comes here first).
std::atomic<bool> g_fail_fsync{false};

extern "C" int fsync(int fd) {
  if (g_fail_fsync.load()) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;

using test_support::Slurp;

struct Writers : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_writers_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Plain RIFF while the RIFF size fits the limit, RF64 from the first frame past it: a limit of
// 4072 is 72 bytes of header after "RIFF" and its size, and 1000 frames.
TEST_F(Writers, ACaptureClosesAsRiffOrAsRf64AndReadsBackWhole) {
  struct Case {
    const char* name;
    std::uint64_t riff_limit;
    int frames;
    const char* magic;
  };
  const Case cases[] = {
      {"riff", sound::WavWriter::kRiffLimit, 3000, "RIFF"}, {"rf64", 4000, 3000, "RF64"},
      {"a frame short of the limit", 4072, 999, "RIFF"},     {"at the limit", 4072, 1000, "RIFF"},
      {"a frame past the limit", 4072, 1001, "RF64"},
  };
  for (const Case& c : cases) {
    const int kFrames = c.frames;
    const fs::path path = dir / (std::string(c.name) + ".wav");
    std::vector<float> ramp(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
      ramp[2 * i] = static_cast<float>(i % 200) / 200.0f;
      ramp[2 * i + 1] = -ramp[2 * i];
    }
    {
      sound::WavWriter w(c.riff_limit);
      ASSERT_TRUE(w.Open(path.string()));
      ASSERT_TRUE(w.Write(ramp.data(), 500));
      ASSERT_TRUE(w.Write(ramp.data() + 1000, kFrames - 500));
      ASSERT_TRUE(w.Close());
    }
    const std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), sound::WavWriter::kHeaderBytes + 4u * kFrames) << c.name;
    EXPECT_EQ(bytes.substr(0, 4), c.magic);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << c.name << ": " << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, kFrames) << c.name;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    std::vector<short> back(2 * kFrames);
    EXPECT_EQ(sf_readf_short(f, back.data(), kFrames), kFrames);
    sf_close(f);
    for (int i = 0; i < kFrames; i += 997) {
      EXPECT_EQ(back[2 * i], static_cast<short>(std::lrint(ramp[2 * i] * 32767.0f))) << c.name << " frame " << i;
      EXPECT_EQ(back[2 * i + 1], -back[2 * i]);
    }
  }
}

// Past a file size limit both in-place writers cut the file back to its last whole record
// (a line of the key record, a frame of the capture) and fix the WAV's sizes, and say so.
TEST_F(Writers, PastASizeLimitTheFileEndsOnAWholeRecord) {
  const fs::path rec = dir / "keys.txt", wav = dir / "mix.wav";
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // as the program does: the write fails with EFBIG instead
    const rlimit limit{1001, 1001};
    setrlimit(RLIMIT_FSIZE, &limit);
    host::Recorder r;
    bool ok = r.Open(rec.string(), 1234);
    for (int i = 0; i < 200; ++i) r.OnByte(1000u * i, static_cast<std::uint8_t>(i));
    ok = !r.Close() && ok;
    sound::WavWriter w;
    ok = w.Open(wav.string()) && ok;
    std::vector<float> frames(2 * 1000, 0.25f);
    w.Write(frames.data(), 1000);
    ok = !w.Close() && ok;
    _exit(ok ? 0 : 1);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0) << "a writer did not fail, or failed to open";
  const std::string keys = Slurp(rec);
  EXPECT_GT(keys.size(), 900u);
  EXPECT_LE(keys.size(), 1001u);
  EXPECT_EQ(keys.back(), '\n');
  EXPECT_EQ(keys.rfind("time 1234\n@0 key 00\n", 0), 0u);
  const std::string w = Slurp(wav);
  EXPECT_EQ((w.size() - sound::WavWriter::kHeaderBytes) % 4, 0u);
  EXPECT_GT(w.size(), 900u);
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(info.frames), (w.size() - sound::WavWriter::kHeaderBytes) / 4);
  sf_close(f);
}

// A signal that came before the main thread began a blocking open (a FIFO nobody writes)
// still gets it out: the open fails with EINTR within a few nudges, and the signal is kept.
TEST_F(Writers, ASignalBeforeABlockingOpenStillCutsItShort) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    host::signals::Install();
    raise(SIGTERM);
    const int fd = open(fifo.c_str(), O_RDONLY);
    const bool interrupted = fd < 0 && errno == EINTR;
    host::signals::Leaving();
    _exit(interrupted && host::signals::Caught() == SIGTERM ? 0 : 1);
  }
  int ws = 0;
  for (int i = 0; i < 500 && waitpid(pid, &ws, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, &ws, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
    FAIL() << "the open held the program";
  }
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

TEST_F(Writers, TheSafeReplaceNeverFollowsALinkNorLeavesATemporary) {
  struct Case {
    const char* name;
    bool link_at_name;  // a planted link to a file of the user's
    output::Replace replace;
    bool write_ok;
    int error;
    const char* final_text;  // what the final name holds afterwards (nullptr: nothing)
  };
  // A new file gets what the umask gives, not the temporary's 0600.
  umask(022);
  const Case cases[] = {
      {"new file", false, output::Replace::kAlways, true, 0, "picture"},
      {"link at the name is replaced", true, output::Replace::kAlways, true, 0, "picture"},
      {"never replace an existing name", true, output::Replace::kNever, true, EEXIST, nullptr},
      {"a failed write publishes nothing", false, output::Replace::kAlways, false, ENOSPC, nullptr},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path user = dir / "users-own.txt", path = dir / "shot.png";
    std::ofstream(user) << "keep me";
    if (c.link_at_name) fs::create_symlink(user, path);
    const int error = output::ReplaceFile(path.string(), c.replace, [&](std::FILE* f) {
      std::fputs("picture", f);
      if (!c.write_ok) errno = ENOSPC;
      return c.write_ok;
    });
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(Slurp(user), "keep me") << c.name;
    if (c.final_text != nullptr) {
      EXPECT_FALSE(fs::is_symlink(path)) << c.name;
      EXPECT_EQ(Slurp(path), c.final_text) << c.name;
      struct stat st{};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << c.name;
    }
    // Nothing but the user's file and what was at or put at the final name.
    std::vector<std::string> expected = {"users-own.txt"};
    if (c.final_text != nullptr || c.link_at_name) expected.insert(expected.begin(), "shot.png");
    EXPECT_EQ(Names(), expected) << c.name;
  }
}

// A file of the user's replaced keeps its mode.
TEST_F(Writers, TheSafeReplaceKeepsTheModeOfTheFileItReplaces) {
  const fs::path path = dir / "mine.ini";
  std::ofstream(path) << "old";
  chmod(path.c_str(), 0600);
  ASSERT_EQ(output::ReplaceFile(path.string(), output::Replace::kAlways, [](std::FILE* f) { return std::fputs("new", f) >= 0; }), 0);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Slurp(path), "new");
}

// A disk that fails only when asked to sync: both writers say so, and nothing is published.
TEST_F(Writers, ASyncThatFailsIsReported) {
  const fs::path path = dir / "keys.txt";
  output::OutputFile file("the test file");
  ASSERT_TRUE(file.Open(path.string()));
  ASSERT_TRUE(file.Write("x\n", 2));
  g_fail_fsync = true;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(file.Close());
  const int error = output::ReplaceFile((dir / "shot.png").string(), output::Replace::kAlways,
                                        [](std::FILE* f) { return std::fputs("picture", f) >= 0; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  g_fail_fsync = false;
  EXPECT_EQ(err, "vexalune: cannot write the test file " + path.string() + ": " + std::strerror(EIO) + "\n");
  EXPECT_TRUE(output::Failed());
  EXPECT_EQ(error, EIO);
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

}  // namespace
