// Exports of a short scripted game read back by other programs' decoders: the GIF with
// giflib, the videos with ffprobe and ffmpeg. Each is compared with what the same run shows
// as snapshots, so a wrong frame, a dropped or repeated frame, a wrong colour or a wrong
// length shows up as a difference.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/window/sharp_scaler.h"
#include "tests/export/gif_reader.h"
#include "tests/host/png_reader.h"

namespace {

namespace fs = std::filesystem;

// The machine's frame: 800 dots by 449 lines at 25.175 MHz.
constexpr double kFrameUs = 359200.0 * 1e6 / 25175000.0;

// A game of 2.5 s: shots, steering both ways, then the window's close.
constexpr const char* kPlay =
    "time 1000\n"
    "@100000 press Space\n@102000 release Space\n"
    "@240000 press Left\n@400000 release Left\n"
    "@600000 press Space\n@602000 release Space\n"
    "@800000 press Right\n@1120000 release Right\n"
    "@1400000 press Space\n@1402000 release Space\n"
    "@2500000 close\n";

struct Exports : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("vx_export_" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  }
  // The game with these arguments; its exit status.
  int Vexalune(const std::string& args, std::string* err = nullptr) {
    const std::string cmd = "cd '" + dir.string() + "' && '" VEXALUNE_PATH "' " + args + " >/dev/null 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    if (err) {
      std::ifstream in(dir / "stderr.txt");
      std::stringstream ss;
      ss << in.rdbuf();
      *err = ss.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output(const std::string& cmd) {
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  // Snapshots snap_<i> of the play script's run at the given machine times; how many the run
  // wrote before it ended.
  int Snapshots(const std::vector<std::uint64_t>& times_us) {
    std::string script = kPlay;
    script.erase(script.rfind("@2500000"));
    // Snapshot lines go with the key lines in time order.
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    std::istringstream keys(std::string(kPlay).substr(10));
    for (std::string line; std::getline(keys, line);) lines.push_back({std::stoull(line.substr(1)), line});
    for (std::size_t i = 0; i < times_us.size(); ++i)
      lines.push_back({times_us[i], "@" + std::to_string(times_us[i]) + " snap snap_" + std::to_string(i)});
    std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string text = "time 1000\n";
    for (auto& [t, line] : lines) text += line + "\n";
    Write("snaps.txt", text);
    EXPECT_EQ(Vexalune("--host headless --clock fast --snapshots . --script snaps.txt"), 0);
    int n = 0;
    while (fs::exists(dir / ("snap_" + std::to_string(n) + ".png"))) ++n;
    return n;
  }
  std::optional<IndexedPng> Snap(int i) { return ReadIndexedPng((dir / ("snap_" + std::to_string(i) + ".png")).string()); }
};

// The snapshot as the window's sharp filter shows it at w x h, as RGB bytes.
std::vector<std::uint8_t> SharpReference(const IndexedPng& png, int w, int h) {
  std::vector<std::uint32_t> src(320 * 200);
  for (int i = 0; i < 320 * 200; ++i) {
    const png_color c = png.palette[png.pixels[i]];
    src[i] = 0xFF000000u | std::uint32_t(c.blue) << 16 | std::uint32_t(c.green) << 8 | c.red;
  }
  host::window::SharpScaler sharp;
  sharp.Resize(w, h);
  std::vector<std::uint32_t> tex(static_cast<std::size_t>(sharp.width()) * sharp.height());
  sharp.Scale(src.data(), tex.data(), sharp.width() * 4);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = tex[static_cast<std::size_t>(y * sharp.height() / h) * sharp.width() + x * sharp.width() / w];
      std::uint8_t* o = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      o[0] = p & 0xFF;
      o[1] = (p >> 8) & 0xFF;
      o[2] = (p >> 16) & 0xFF;
    }
  return rgb;
}

// PSNR over the brightness (BT.709's luma, what the streams are tagged with), as video is
// measured: a player's colour is half as sharp as its brightness both ways (4:2:0), so the
// colour of a single game pixel is never the reference's exactly, in any encoder.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double se = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    const double ya = 0.2126 * a[i] + 0.7152 * a[i + 1] + 0.0722 * a[i + 2];
    const double yb = 0.2126 * b[i] + 0.7152 * b[i + 1] + 0.0722 * b[i + 2];
    se += (ya - yb) * (ya - yb);
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (se / (a.size() / 3)));
}

std::vector<std::uint8_t> SnapRgb(const IndexedPng& png) {
  std::vector<std::uint8_t> rgb(320 * 200 * 3);
  for (int i = 0; i < 320 * 200; ++i) {
    rgb[i * 3] = png.palette[png.pixels[i]].red;
    rgb[i * 3 + 1] = png.palette[png.pixels[i]].green;
    rgb[i * 3 + 2] = png.palette[png.pixels[i]].blue;
  }
  return rgb;
}

// Each GIF frame shows, exactly, the machine frame on screen at its first centisecond; the
// first one is the frame at --from; the delays add up to the clip's frames.
TEST_F(Exports, GifClipIsTheSnapshotsFrameByFrame) {
  Write("play.txt", kPlay);
  const std::uint64_t from_us = 500000;
  ASSERT_EQ(Vexalune("--script play.txt --from 0.5 --export clip.gif"), 0);
  const DecodedGif gif = DecodeGif(dir / "clip.gif");
  ASSERT_EQ(gif.width, 320);
  ASSERT_EQ(gif.height, 200);
  ASSERT_GT(gif.canvases.size(), 10u) << "a game in motion changes often";
  EXPECT_TRUE(gif.loops);

  // Clip frame i is on screen from i frames after --from's; snapshot i at from + i frames
  // takes it (the first retrace at or after that time).
  std::vector<std::uint64_t> times;
  std::vector<int> shown;  // the clip frame each GIF frame shows
  std::uint64_t at_cs = 0;
  for (int delay : gif.delays_cs) {
    shown.push_back(static_cast<int>(times.size()));
    times.push_back(from_us + static_cast<std::uint64_t>(std::floor(std::floor(at_cs * 10000.0 / kFrameUs) * kFrameUs)));
    at_cs += delay;
  }
  // And every frame of the clip, to count them.
  const int clip_frames = static_cast<int>((2500000 - from_us) / kFrameUs) + 3;
  for (int i = 0; i < clip_frames; ++i) times.push_back(from_us + static_cast<std::uint64_t>(std::floor(i * kFrameUs)));
  const int written = Snapshots(times);
  ASSERT_GT(written, static_cast<int>(gif.canvases.size()));
  int frames = 0;
  while (shown.size() + frames < static_cast<std::size_t>(written)) ++frames;
  EXPECT_NEAR(at_cs * 10000.0, frames * kFrameUs, 10000) << "the delays add up to the clip's length";

  for (std::size_t j = 0; j < gif.canvases.size(); ++j) {
    // The clip ends on the run's last frame, whenever it came.
    const bool last = j + 1 == gif.canvases.size();
    std::optional<IndexedPng> png = Snap(static_cast<int>(last ? shown.size() + frames - 1 : j));
    ASSERT_TRUE(png) << j;
    ASSERT_TRUE(gif.canvases[j] == SnapRgb(*png)) << "GIF frame " << j << " at " << times[j] << " us";
  }
  // The clip's first frame is the machine frame at --from, exactly.
  std::optional<IndexedPng> first = Snap(static_cast<int>(shown.size()));
  ASSERT_TRUE(first);
  EXPECT_TRUE(gif.canvases[0] == SnapRgb(*first));
}

// A video as a player reads it: every machine frame once at 70.086 a second, each within
// 40 dB of the sharp-filtered snapshot, and the sound as long as the frames.
// Matroska (WebM) counts time in milliseconds, so there the rate is as near as that allows;
// an AAC decoder gives whole packets, so there the container says where the sound ends.
struct Video {
  std::string name, codec, clip;
  std::uint64_t from_us;
  bool exact_rate;
  bool sound_from_container;
};

void CheckVideo(Exports& t, const Video& v) {
  const std::string& name = v.name;
  const std::uint64_t from_us = v.from_us;
  const int w = 640, h = 480;
  t.Write("play.txt", kPlay);
  ASSERT_EQ(t.Vexalune("--script play.txt " + v.clip + " --size 640x480 --export " + name + " --audio capture.wav"), 0);
  const std::string file = (t.dir / name).string();
  const std::string probe = t.Output(
      "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames,r_frame_rate,duration_ts -of flat '" +
      file + "'");
  EXPECT_NE(probe.find("streams.stream.0.codec_name=\"" + v.codec + "\""), std::string::npos) << probe;
  const std::string rate_key = "streams.stream.0.r_frame_rate=\"";
  const std::string rate = probe.substr(probe.find(rate_key) + rate_key.size());
  if (v.exact_rate) {
    EXPECT_EQ(rate.substr(0, rate.find('"')), "125875/1796");
  } else {
    EXPECT_NEAR(std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1)), 25175000.0 / 359200, 1e-3);
  }
  const std::string key = "streams.stream.0.nb_read_frames=\"";
  const std::size_t at = probe.find(key);
  ASSERT_NE(at, std::string::npos) << probe;
  const int frames = std::stoi(probe.substr(at + key.size()));

  std::vector<std::uint64_t> times;
  for (int i = 0; i < frames + 3; ++i) times.push_back(from_us + static_cast<std::uint64_t>(std::floor(i * kFrameUs)));
  const int written = t.Snapshots(times);
  if (from_us == 0) {
    EXPECT_EQ(frames, written) << "the run's every frame, once";
  } else {
    EXPECT_NEAR(frames, 1e6 / kFrameUs, 1) << "a second's frames";
  }

  std::FILE* pipe = popen(("ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h * 3);
  int decoded = 0;
  double worst = 99;
  while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
    std::optional<IndexedPng> png = t.Snap(decoded);
    if (!png) break;
    worst = std::min(worst, Psnr(frame, SharpReference(*png, w, h)));
    ++decoded;
  }
  pclose(pipe);
  EXPECT_EQ(decoded, frames);
  EXPECT_GE(worst, 40.0) << "the worst frame's PSNR";

  // The sound, decoded: as long as the frames, to the sample, and as loud as the capture.
  const std::string pcm = t.Output("ffmpeg -v error -i '" + file + "' -f s16le -ac 2 -ar 48000 -");
  std::size_t samples = pcm.size() / 4;
  if (v.sound_from_container) {
    const std::string key = "streams.stream.1.duration_ts=";
    samples = std::stoul(probe.substr(probe.find(key) + key.size()));
  }
  // To the sample, but for the few an AAC packet rounds its last part to.
  EXPECT_NEAR(double(samples), frames * kFrameUs * 48000 / 1e6, v.sound_from_container ? 8 : 0.5);
  auto rms = [](const char* p, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      s += double(v) * v;
    }
    return std::sqrt(s / std::max<std::size_t>(n, 1));
  };
  const std::string wav = t.Output("cat '" + (t.dir / "capture.wav").string() + "'");
  ASSERT_GT(wav.size(), 80u);
  const std::size_t first = static_cast<std::size_t>(from_us * 48000 / 1000000) * 4;
  const std::size_t n = std::min(pcm.size() / 2, (wav.size() - 80 - first) / 2);
  const double video_rms = rms(pcm.data(), n), capture_rms = rms(wav.data() + 80 + first, n);
  ASSERT_GT(capture_rms, 100) << "the game plays a tune";
  EXPECT_NEAR(20 * std::log10(video_rms / capture_rms), 0, 1.0) << "dB against the capture";
}

TEST_F(Exports, Mp4HasEveryFrameAndTheSound) { CheckVideo(*this, {"run.mp4", "h264", "", 0, true, true}); }
TEST_F(Exports, WebmClipHasEveryFrameAndTheSound) {
  CheckVideo(*this, {"clip.webm", "vp9", "--from 1 --to 2", 1000000, false, false});
}

}  // namespace

namespace {

// What cannot be exported is refused before the game starts (status 2), or, when found
// while it runs, reported as a failed output (74) with nothing left under the file's name.
TEST_F(Exports, FailuresAreNamedAndLeaveNoFile) {
  Write("play.txt", kPlay);
  // A minute's game, for the signal to cut short.
  Write("long.txt", "time 1000\n@60000000 close\n");
  struct Case {
    const char* args;
    int status;
    const char* message;
    const char* before = "";  // the shell's, before the game
  };
  const Case cases[] = {
      {"--export run.avi", 2, "expected a file name ending in .mp4, .webm, .mkv or .gif"},
      {"--export run.gif --size 321x200", 2, "a GIF takes whole multiples of 320x200"},
      {"--export run.gif --size 640x480", 2, "a GIF takes whole multiples of 320x200"},
      {"--export run.mp4 --size 641x480", 2, "a video takes even sizes"},
      {"--export run.gif --from 2 --to 1:01", 0, ""},
      {"--export run.gif --from 3 --to 2", 2, "--to must come after --from"},
      {"--from 1", 2, "belong to an export"},
      {"--export run.gif --from 0:75", 2, "--from"},
      {"--export run.gif --from 9", 74, "cannot write the export"},
      {"--export no/such/folder/run.mp4", 74, "cannot write the export"},
      // A file size limit: the write fails part way through the video.
      {"--export run.mp4 --size 1280x960", 74, "cannot write the export", "ulimit -f 40; "},
      // A signal: the game ends as it says, and the video is not published half made.
      {"--export run.mp4 --size 1280x960 --script long.txt", 143, "", "timeout --preserve-status -s TERM 0.5 "},
  };
  for (const Case& c : cases) {
    std::string err;
    const std::string cmd = "cd '" + dir.string() + "' && " + c.before + "'" VEXALUNE_PATH "' --script play.txt " +
                            c.args + " >/dev/null 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    std::ifstream in(dir / "stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    err = ss.str();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.args << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    EXPECT_EQ(err.find("threads still running"), std::string::npos) << c.args << ": " << err;
    if (c.status != 0) {
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("run."), std::string::npos)
            << c.args << " left " << e.path().filename();
    }
    fs::remove(dir / "run.gif");
  }
}

}  // namespace

namespace {

// The video encoder is a module the program loads for a video alone: a copy of the program
// without it, or with an empty file or another build's module in its place, fails a video
// as an output that cannot be written (74, the module named, nothing left under the file's
// name) and still makes a GIF, which needs no FFmpeg.
TEST_F(Exports, AVideoWithoutItsEncoderModuleIsAFailedOutput) {
  Write("play.txt", kPlay);
  const fs::path lone = dir / "lone";
  struct Case {
    const char* what;
    const char* module;  // what lies beside the copy as vexalune-video.so; null: nothing
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, "vexalune-video.so is neither beside the program nor in"},
      {"empty", "", "cannot be loaded: "},
      {"another build's", OTHER_VIDEO_MODULE, "belongs to another version of the game"},
  };
  for (const Case& c : cases) {
    fs::remove_all(lone);
    fs::create_directories(lone);
    fs::copy_file(VEXALUNE_PATH, lone / "vexalune");
    if (c.module && *c.module) fs::copy_file(c.module, lone / "vexalune-video.so");
    if (c.module && !*c.module) std::ofstream(lone / "vexalune-video.so").flush();
    std::string err;
    const std::string game = "'" + (lone / "vexalune").string() + "' --data '" VEXALUNE_DATA "' --script play.txt ";
    const std::string cmd = "cd '" + dir.string() + "' && " + game + "--export run.mp4 >/dev/null 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    std::ifstream in(dir / "stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    err = ss.str();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 74) << c.what << ": " << err;
    EXPECT_NE(err.find("cannot write the export " + (dir / "run.mp4").string() + ": the video encoder "),
              std::string::npos)
        << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("run."), std::string::npos) << c.what << " left " << e.path();
    const std::string gif = "cd '" + dir.string() + "' && " + game + "--export run.gif >/dev/null 2>&1";
    EXPECT_EQ(std::system(gif.c_str()), 0) << c.what;
    EXPECT_GT(fs::file_size(dir / "run.gif"), 1000u) << c.what;
    fs::remove(dir / "run.gif");
  }
}

}  // namespace

namespace {

// A run file exports as the script it was played from: the same GIF, byte for byte.
TEST_F(Exports, AWatchedRunExportsAsItsScript) {
  Write("play.txt", kPlay);
  ASSERT_EQ(Vexalune("--host headless --clock fast --script play.txt --save-run play.run"), 0);
  ASSERT_EQ(Vexalune("--watch play.run --export watched.gif"), 0);
  ASSERT_EQ(Vexalune("--script play.txt --export scripted.gif"), 0);
  const std::string a = Output("cat '" + (dir / "watched.gif").string() + "'");
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == Output("cat '" + (dir / "scripted.gif").string() + "'"));
}

}  // namespace
