/*
 * Turns a run of the machine into a video or GIF file, with the encoder chosen by the file name.
 * CheckExport settles the settings first; Begin then opens the pending file and an encoder, Start
 * hooks the object to the machine and, for a video, to the sound mix, and Stop unhooks it and
 * publishes. In between, OnScanOut hands the clip's frames to the encoder, while Take queues
 * captured sound until SendSound can place it under them. The first failure sets failed_, drops
 * the encoders and asks a running machine to exit.
 */
#include "export/export_front_end.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "export/export_picture.h"
#include "export/gif_clip.h"
#include "export/video_encoder.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "output/replace_file.h"
#include "output/report.h"
#include "sound/kit_settings.h"

namespace exporting {
namespace {

constexpr std::uint64_t kSoundRateHz = 48000;
constexpr int kDefaultVideoWidth = 960, kDefaultVideoHeight = 720;
constexpr int kMaxSize = 4096;

// Looks at the last four characters only, whatever their case, so clip.GIF counts. The cast to
// unsigned char matters because tolower is undefined for a negative char.
bool IsGifPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gif";
}

// The sound frame that machine time t_us falls in, counted from power-on.
std::uint64_t SoundFrameAt(std::uint64_t t_us) { return t_us * kSoundRateHz / 1000000u; }
// Sound frames in the first n machine frames, to the nearest: 48000 * 359200 / 25175000 =
// 689664 / 1007 a frame.
std::uint64_t SoundFramesIn(std::uint64_t n) { return (2 * n * 689664 + 1007) / (2 * 1007); }

class ExportFrontEnd final : public host::FrontEnd, public machine::FrameSink, public sound::MixTap {
 public:
  ExportFrontEnd(const host::Settings& s, std::uint64_t expected_end_us)
      : path_(s.export_path), from_us_(s.export_from_us.value_or(0)), to_us_(s.export_to_us),
        width_(s.export_width), height_(s.export_height), gif_(IsGifPath(s.export_path)),
        progress_(isatty(STDERR_FILENO) == 1) {
    // The estimate serves the progress line alone and stays 0 when no end is known. Ten seconds of
    // machine time give 10000000 * 25175000 / 359200000000 = 700 whole frames.
    const std::uint64_t end = to_us_ ? *to_us_ : expected_end_us;
    if (end > from_us_) expected_frames_ = (end - from_us_) * kFrameUsDen / kFrameUsNum;
  }

  bool Begin() override {
    if (const int e = file_.Create(path_, output::Replace::kAlways); e != 0) return Fail(std::strerror(e));
    if (gif_) {
      std::FILE* f = file_.file();
      clip_ = std::make_unique<GifClip>(
          [f](const std::uint8_t* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; },
          width_ / machine::kScreenWidth, height_ / machine::kScreenHeight);
      shown_ = std::make_unique<ShownFrame>();
    } else {
      std::string error;
      video_ = OpenVideoEncoder(file_.file(), path_, width_, height_, &error);
      if (!video_) return Fail(error);
      picture_ = std::make_unique<ExportPicture>(width_, height_);
    }
    wall_start_ = std::chrono::steady_clock::now();
    return true;
  }

  bool Start(machine::Machine& m) override {
    machine_ = &m;
    m.AddFrameSink(this);
    if (video_) sound::SetMixTap(this);
    return true;
  }

  void Stop() override {
    machine_->RemoveFrameSink(this);
    sound::SetMixTap(nullptr);
    // Null by the time Publish runs, so a failure there is reported without asking the machine to
    // exit.
    machine_ = nullptr;
    if (progress_) std::fputc('\n', stderr);
    Publish();
    // The encoders' threads end here, whatever became of the file.
    video_.reset();
    clip_.reset();
    file_.Abandon();
  }

  // Publishes the file, or reports why not.
  void Publish() {
    if (host::signals::Caught() != 0) return;  // cut short: nothing is published
    if (failed_) return;
    if (frames_ == 0) {
      Fail("the run ended before --from");
      return;
    }
    if (video_) {
      // Brings the sound level with the end of the last frame, padding with silence. Counting from
      // the total keeps rounding from adding up: 1 frame is 685 sound frames, 2 are 1370 and 1007
      // are exactly 689664.
      SendSound(first_sound_ + SoundFramesIn(frames_), true);
      // SendSound may have failed and reset video_, so failed_ is looked at before the pointer is
      // used.
      const bool ok = !failed_ && video_->Finish();
      if (!failed_ && !ok) Fail(video_->error());
      video_.reset();  // its encoders' threads end here
      if (!ok) return;
    } else if (!clip_->Finish()) {
      Fail(clip_->error());
      return;
    }
    if (const int e = file_.Publish(); e != 0) Fail(std::strerror(e));
  }

  // The clip is half open: a frame at --from is in, one at --to is out.
  bool WantsFrame(std::uint64_t, std::uint64_t time_us) override {
    return !failed_ && time_us >= from_us_ && (!to_us_ || time_us < *to_us_);
  }

  void OnScanOut(const machine::ScanOut& frame) override {
    if (failed_ || frame.time_us < from_us_) return;
    if (to_us_ && frame.time_us >= *to_us_) {
      // The clip is whole: the rest of the run is not needed.
      machine_->RequestExit(0);
      return;
    }
    // The first frame taken fixes where the clip's sound begins, which can be later than --from,
    // as a frame need not start exactly there.
    if (frames_ == 0) first_sound_ = SoundFrameAt(frame.time_us);
    ++frames_;
    if (clip_) {
      Shown(frame, shown_.get());
      if (!clip_->Add(*shown_)) Fail(clip_->error());
    } else {
      picture_->Set(frame);
      if (!video_->AddFrame(*picture_)) Fail(video_->error());
      // The sound up to the start of the next frame goes with this one.
      SendSound(first_sound_ + SoundFramesIn(frames_), false);
    }
    if (progress_) Progress();
  }

  // The capture's frames; those before the clip are dropped as they come.
  void Begin(std::uint64_t start_us) override { next_sound_ = SoundFrameAt(start_us); }
  // Queues n stereo frames, two values each, and drops those before the clip. Until a frame has
  // been taken the clip's start is only known to be --from or later, so sound is kept from there
  // and SendSound trims the rest. With next_sound_ at 1000, n at 500 and keep_from at 1200, 200
  // frames are skipped, 300 are queued and sound_start_ becomes 1200.
  void Take(const std::int16_t* stereo, std::size_t n) override {
    const std::uint64_t keep_from = frames_ > 0 ? first_sound_ : SoundFrameAt(from_us_);
    const std::uint64_t at = next_sound_;
    next_sound_ += n;
    if (next_sound_ <= keep_from) return;
    const std::uint64_t skip = keep_from > at ? keep_from - at : 0;
    if (sound_.empty()) sound_start_ = at + skip;
    if (failed_) return;
    sound_.insert(sound_.end(), stereo + 2 * skip, stereo + 2 * n);
  }

 private:
  // Reports the first failure only, then lets go of encoder and file. The report has to come
  // before the resets, because reason may refer to a string held by the encoder being destroyed.
  // Returns false so that Begin can pass it straight on.
  bool Fail(const std::string& reason) {
    if (!failed_) output::ReportFailure("the export", path_, reason.empty() ? "failed" : reason);
    failed_ = true;
    video_.reset();
    clip_.reset();
    file_.Abandon();
    if (machine_) machine_->RequestExit(0);
    return false;
  }

  // Hands the encoder the sound before sound frame `until` (counted from power-on): what
  // the capture has made, silence where it made nothing (before the kit starts; at the end,
  // after it stops).
  void SendSound(std::uint64_t until, bool last) {
    if (failed_) return;
    sent_sound_ = std::max(sent_sound_, first_sound_);
    // Drops what Take kept between --from and the clip's first frame, which has no picture to go
    // with.
    if (sound_start_ < sent_sound_) {
      const std::uint64_t drop = std::min<std::uint64_t>(sound_.size() / 2, sent_sound_ - sound_start_);
      sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(2 * drop));
      sound_start_ += drop;
    }
    // With sent_sound_ at 1000, until at 1685 and 600 queued frames from 1200, this sends 200
    // frames of silence, the next step sends 485 queued ones, and 115 stay for later.
    if (!sound_.empty() && sound_start_ > sent_sound_) Quiet(std::min(until, sound_start_));
    if (!failed_ && !sound_.empty() && sound_start_ == sent_sound_ && until > sent_sound_) {
      const std::uint64_t n = std::min<std::uint64_t>(sound_.size() / 2, until - sent_sound_);
      if (!video_->AddSound(sound_.data(), n)) Fail(video_->error());
      sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(2 * n));
      sent_sound_ += n;
      sound_start_ += n;
    }
    // Missing sound is left unsent until the end, since the capture may still deliver it; only the
    // last call fills the gap.
    if (last) Quiet(until);
  }

  void Quiet(std::uint64_t until) {
    if (until <= sent_sound_ || failed_) return;
    const std::vector<std::int16_t> quiet(2 * (until - sent_sound_), 0);
    if (!video_->AddSound(quiet.data(), until - sent_sound_)) Fail(video_->error());
    sent_sound_ = until;
  }

  void Progress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_progress_ < std::chrono::milliseconds(200)) return;
    last_progress_ = now;
    const double wall_s = std::chrono::duration<double>(now - wall_start_).count();
    const double run_s = static_cast<double>(frames_) * kFrameUsNum / kFrameUsDen / 1e6;
    const double speed = wall_s > 0 ? run_s / wall_s : 0;
    if (expected_frames_ > frames_) {
      // Machine seconds still to come divided by the speed: with 350 of 700 frames done in 0.1 s,
      // run_s is 4.99, the speed 50x and the time left 0.1 s.
      const double left_s = speed > 0 ? (expected_frames_ - frames_) * (run_s / frames_) / speed : 0;
      std::fprintf(stderr, "\rvexalune: frame %llu of %llu, %.0fx real time, %.0f s left   ",
                   static_cast<unsigned long long>(frames_), static_cast<unsigned long long>(expected_frames_),
                   speed, left_s);
    } else {
      std::fprintf(stderr, "\rvexalune: frame %llu, %.0fx real time   ", static_cast<unsigned long long>(frames_),
                   speed);
    }
  }

  std::string path_;
  std::uint64_t from_us_;
  std::optional<std::uint64_t> to_us_;
  int width_, height_;
  bool gif_;
  bool progress_;
  std::uint64_t expected_frames_ = 0;
  // Declared before the encoders, so it is destroyed after them; they write through its FILE.
  output::PendingFile file_;
  std::unique_ptr<GifClip> clip_;
  std::unique_ptr<ShownFrame> shown_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<ExportPicture> picture_;
  machine::Machine* machine_ = nullptr;
  bool failed_ = false;
  std::uint64_t frames_ = 0;
  std::uint64_t first_sound_ = 0;  // the sound frame at the clip's first machine frame
  std::uint64_t next_sound_ = 0;   // the sound frame the tap hands on next
  std::vector<std::int16_t> sound_;  // the capture's frames not yet sent, from sound_start_
  std::uint64_t sound_start_ = 0;
  std::uint64_t sent_sound_ = 0;   // the encoder has every sound frame before this one
  std::chrono::steady_clock::time_point wall_start_, last_progress_;
};

}  // namespace

bool CheckExport(host::Settings* s, std::string* error) {
  if (s->export_path.empty()) {
    if (s->export_from_us || s->export_to_us || s->export_width) {
      *error = "vexalune: --from, --to and --size belong to an export (--export FILE)";
      return false;
    }
    return true;
  }
  const bool gif = IsGifPath(s->export_path);
  if (!gif && !IsVideoPath(s->export_path)) {
    *error = "vexalune: --export " + s->export_path + ": expected a file name ending in .mp4, .webm, .mkv or .gif";
    return false;
  }
  if (s->export_from_us && s->export_to_us && *s->export_to_us <= *s->export_from_us) {
    *error = "vexalune: --to must come after --from";
    return false;
  }
  int& w = s->export_width;
  int& h = s->export_height;
  if (w == 0) {
    w = gif ? machine::kScreenWidth : kDefaultVideoWidth;
    h = gif ? machine::kScreenHeight : kDefaultVideoHeight;
  }
  if (gif) {
    // Whole game pixels: square, or each 1.2 times as tall as wide (5 by 6) for 4:3.
    const int fx = w / machine::kScreenWidth, fy = h / machine::kScreenHeight;
    const bool whole = w % machine::kScreenWidth == 0 && h % machine::kScreenHeight == 0;
    // Equal factors give square pixels; 1600x1200 gives 5 and 6, and 5 * 6 equals 6 * 5. 320x240
    // fails because 240 is no multiple of 200, and neither factor may pass 16.
    if (!whole || fx > 16 || fy > 16 || (fx != fy && fx * 6 != fy * 5)) {
      *error = "vexalune: --size " + std::to_string(w) + "x" + std::to_string(h) +
               ": a GIF takes whole multiples of 320x200, square (640x400) or 4:3 (1600x1200)";
      return false;
    }
  } else if (w % 2 != 0 || h % 2 != 0 || w < 16 || h < 16 || w > kMaxSize || h > kMaxSize) {
    *error = "vexalune: --size " + std::to_string(w) + "x" + std::to_string(h) +
             ": a video takes even sizes from 16x16 to 4096x4096";
    return false;
  }
  // An export renders in fast machine time without a window.
  s->clock = machine::ClockMode::kFast;
  s->host = host::HostKind::kHeadless;
  return true;
}

std::unique_ptr<host::FrontEnd> MakeExportFrontEnd(const host::Settings& settings, std::uint64_t expected_end_us) {
  return std::make_unique<ExportFrontEnd>(settings, expected_end_us);
}

}  // namespace exporting
