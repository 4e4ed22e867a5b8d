// The video encoder module (export/video_module.h): FFmpeg's libraries behind the program's
// VideoEncoder, loaded only for a video export.
#include "export/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "export/export_picture.h"
#include "export/video_formats.h"
#include "export/video_module.h"

namespace exporting {
namespace {

// One machine frame: 800 dots by 449 lines at 25.175 MHz, in lowest terms.
constexpr AVRational kFrameTime{1796, 125875};
constexpr int kSoundRateHz = 48000;
// The picture is turned into YUV in bands of this many rows, and only the bands a frame
// changed: the game moves a ship, a few meteors and a score.
constexpr int kBandRows = 16;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Called by FFmpeg to write out its buffer. A short write with errno at 0 becomes EIO, because
// AVERROR(0) is 0 and would not read as an error.
int WritePacket(void* opaque, std::uint8_t* data, int n) {
  auto* f = static_cast<std::FILE*>(opaque);
  if (std::fwrite(data, 1, static_cast<std::size_t>(n), f) != static_cast<std::size_t>(n))
    return AVERROR(errno != 0 ? errno : EIO);
  return n;
}

// Moves the file position for a muxer that goes back to fill in earlier fields, or, for
// AVSEEK_SIZE, only answers with the size. The flush comes first because fstat does not see bytes
// still in stdio's buffer. AVSEEK_FORCE is masked off since fseeko does not know it.
std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    if (std::fflush(f) != 0) return AVERROR(errno);
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

// Takes RGBA pictures and 16-bit stereo and writes both streams into one container. Open must
// succeed before anything else is called. Pictures go through the colour conversion in AddFrame
// straight to Send; sound goes through the sample conversion and a FIFO, from which DrainSound
// cuts frames of the size the encoder wants. Finish empties the FIFO and both encoders and closes
// the container. After a failure, failed_ makes AddFrame, AddSound and Finish return false at
// once.
class FfmpegEncoder final : public VideoEncoder {
 public:
  // Also runs after an Open that stopped halfway, so a pointer may still be null. The I/O buffer
  // is freed through out_->pb, as FFmpeg may have replaced the one Open allocated, and the FILE
  // stays open for its owner.
  ~FfmpegEncoder() override {
    for (SwsContext* s : bands_) sws_freeContext(s);
    swr_free(&swr_);
    if (fifo_) av_audio_fifo_free(fifo_);
    av_frame_free(&picture_);
    av_frame_free(&sound_frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&sound_);
    if (out_) {
      if (out_->pb) {
        av_freep(&out_->pb->buffer);
        avio_context_free(&out_->pb);
      }
      avformat_free_context(out_);
    }
  }

  bool Open(std::FILE* file, const VideoFormat& format, int width, int height, std::string* error) {
    const AVCodec* vcodec = avcodec_find_encoder_by_name(format.video);
    const AVCodec* scodec = avcodec_find_encoder_by_name(format.sound);
    if (!vcodec || !scodec) {
      const bool v = !vcodec;
      *error = std::string("this system's FFmpeg has no ") + (v ? format.video : format.sound) + " encoder (" +
               (v ? format.video_what : format.sound_what) + ")";
      return false;
    }
    int r = avformat_alloc_output_context2(&out_, nullptr, format.muxer, nullptr);
    if (r < 0 || !out_) return Failed(error, "the container", r);
    const int kIoBytes = 1 << 16;
    auto* io_buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
    out_->pb = avio_alloc_context(io_buffer, kIoBytes, 1, file, nullptr, WritePacket, SeekFile);
    if (!out_->pb) return Failed(error, "the file's writer", AVERROR(ENOMEM));
    const bool global_header = out_->oformat->flags & AVFMT_GLOBALHEADER;

    video_ = avcodec_alloc_context3(vcodec);
    video_->width = width;
    video_->height = height;
    // One tick is one frame, so a frame's number is its timestamp: frame 3 starts at 3 * 1796 /
    // 125875 = 0.0428 s.
    video_->time_base = kFrameTime;
    video_->framerate = av_inv_q(kFrameTime);
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->thread_count = 0;
    // Containers with this flag keep the codec headers in their own header, and the encoder has to
    // know before it is opened.
    if (global_header) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::string_view(format.video) == "libx264") {
      // The fastest preset: a run of a minute is more than 4000 frames, and most of each is
      // the same stars as the frame before.
      av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
      av_opt_set(video_->priv_data, "crf", "14", 0);
    } else {
      // Real-time speed; the quality set by a constant quality level alone.
      av_opt_set(video_->priv_data, "deadline", "realtime", 0);
      av_opt_set_int(video_->priv_data, "cpu-used", 8, 0);
      av_opt_set_int(video_->priv_data, "row-mt", 1, 0);
      av_opt_set_int(video_->priv_data, "crf", 24, 0);
      video_->bit_rate = 0;
    }
    if ((r = avcodec_open2(video_, vcodec, nullptr)) < 0) return Failed(error, format.video, r);
    AVStream* vs = avformat_new_stream(out_, nullptr);
    avcodec_parameters_from_context(vs->codecpar, video_);
    vs->time_base = kFrameTime;
    vs->avg_frame_rate = vs->r_frame_rate = av_inv_q(kFrameTime);
    video_index_ = vs->index;

    sound_ = avcodec_alloc_context3(scodec);
    sound_->sample_rate = kSoundRateHz;
    sound_->sample_fmt = scodec->sample_fmts ? scodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&sound_->ch_layout, &stereo);
    sound_->bit_rate = 160000;
    sound_->time_base = AVRational{1, kSoundRateHz};
    // FFmpeg's AAC encoder's default search costs as much as the whole picture; its fast
    // coder sounds the same for a tune and a few samples.
    if (std::string_view(format.sound) == "aac") av_opt_set(sound_->priv_data, "aac_coder", "fast", 0);
    if (global_header) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(sound_, scodec, nullptr)) < 0) return Failed(error, format.sound, r);
    AVStream* ss = avformat_new_stream(out_, nullptr);
    avcodec_parameters_from_context(ss->codecpar, sound_);
    ss->time_base = sound_->time_base;
    sound_index_ = ss->index;
    small_last_ = scodec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);

    // Needs both streams in place with their codec parameters, and may change their time bases,
    // which is why Send rescales.
    if ((r = avformat_write_header(out_, nullptr)) < 0) return Failed(error, "the container's header", r);

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = width;
    picture_->height = height;
    picture_->color_range = video_->color_range;
    picture_->colorspace = video_->colorspace;
    if ((r = av_frame_get_buffer(picture_, 0)) < 0) return Failed(error, "the picture", r);
    // Each band gets a converter that treats it as a picture of its own, so bands_[i] covers the
    // rows from 16 * i. A height of 1080 makes 67 bands of 16 rows and one of 8. Band starts are
    // even, as the halved chroma rows need.
    for (int y = 0; y < height; y += kBandRows) {
      const int rows = std::min(kBandRows, height - y);
      SwsContext* s = sws_getContext(width, rows, AV_PIX_FMT_RGBA, width, rows, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
      if (!s) return Failed(error, "the colour conversion", AVERROR(EINVAL));
      // Full-range RGB in, BT.709 studio-range YUV out, as the streams are tagged.
      sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                               0, 1 << 16, 1 << 16);
      bands_.push_back(s);
    }

    // The rate is the same on both sides, so only the sample format and layout change and n frames
    // in give n out, with nothing held back for Finish to collect.
    if ((r = swr_alloc_set_opts2(&swr_, &sound_->ch_layout, sound_->sample_fmt, kSoundRateHz, &stereo,
                                 AV_SAMPLE_FMT_S16, kSoundRateHz, 0, nullptr)) < 0 ||
        (r = swr_init(swr_)) < 0)
      return Failed(error, "the sound conversion", r);
    // A starting size only: the FIFO grows when a write needs more room.
    fifo_ = av_audio_fifo_alloc(sound_->sample_fmt, 2, std::max(sound_->frame_size, 1024) * 4);
    sound_frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!fifo_ || !sound_frame_ || !packet_) return Failed(error, "the sound", AVERROR(ENOMEM));
    return true;
  }

  bool AddFrame(const ExportPicture& picture) override {
    if (failed_) return false;
    // The encoder may still hold the last picture's buffer. If so this copies it, contents
    // included, so the bands skipped below keep the last frame's image.
    int r = av_frame_make_writable(picture_);
    if (r < 0) return Fail("the picture", r);
    const int w = picture.width(), h = picture.height();
    for (int band = 0; band * kBandRows < h; ++band) {
      const int y0 = band * kBandRows, y1 = std::min(h, y0 + kBandRows);
      // The first frame converts every band, since the buffer holds no picture yet.
      bool changed = frames_ == 0;
      for (int y = y0; y < y1 && !changed; ++y) changed = picture.row_changed(y);
      if (!changed) continue;
      const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(picture.pixels() + std::size_t(y0) * w)};
      const int src_stride[1] = {w * 4};
      std::uint8_t* dst[3];
      for (int p = 0; p < 3; ++p) {
        // Chroma planes have half the rows in 4:2:0: the band at row 32 starts at row 16 there.
        const int yy = p == 0 ? y0 : y0 / 2;
        dst[p] = picture_->data[p] + std::size_t(yy) * picture_->linesize[p];
      }
      sws_scale(bands_[band], src, src_stride, 0, y1 - y0, dst, picture_->linesize);
    }
    picture_->pts = frames_++;
    return Send(video_, picture_, video_index_);
  }

  bool AddSound(const std::int16_t* stereo, std::size_t frames) override {
    if (failed_) return false;
    while (frames > 0) {
      const int n = static_cast<int>(std::min<std::size_t>(frames, 4096));
      std::uint8_t* planes[2] = {};
      if (av_samples_alloc(planes, nullptr, 2, n, sound_->sample_fmt, 0) < 0) return Fail("the sound", AVERROR(ENOMEM));
      const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(stereo)};
      const int got = swr_convert(swr_, planes, n, in, n);
      const int w = got > 0 ? av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got) : got;
      av_freep(&planes[0]);
      if (got < 0 || w < got) return Fail("the sound", got < 0 ? got : AVERROR(ENOMEM));
      stereo += 2 * n;
      frames -= static_cast<std::size_t>(n);
      if (!DrainSound(false)) return false;
    }
    return true;
  }

  bool Finish() override {
    if (failed_) return false;
    // The part frame in the FIFO goes first, then a null frame tells each encoder to give up what
    // it still holds; the trailer must follow the last packet.
    if (!DrainSound(true) || !Send(video_, nullptr, video_index_) || !Send(sound_, nullptr, sound_index_))
      return false;
    const int r = av_write_trailer(out_);
    if (r < 0) return Fail("the container's index", r);
    // Bytes still buffered go out here, so a full disk may show up no earlier than in pb->error.
    avio_flush(out_->pb);
    if (out_->pb->error < 0) return Fail("the file", out_->pb->error);
    return true;
  }

  const std::string& error() const override { return error_; }

 private:
  bool Failed(std::string* error, const std::string& what, int code) {
    *error = what + ": " + AvError(code);
    return false;
  }
  bool Fail(const std::string& what, int code) {
    if (!failed_) error_ = what + ": " + AvError(code);
    failed_ = true;
    return false;
  }

  // Whole encoder frames from the FIFO; at the end also the last part of one (padded with
  // silence only where the encoder cannot take a shorter one).
  bool DrainSound(bool last) {
    const int size = sound_->frame_size > 0 ? sound_->frame_size : 1024;
    // With size 1024 and 2500 frames queued, two full frames go out and 452 wait. On the last call
    // those go too, as a frame of 452, or as 1024 with 572 of silence at the end.
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
      const int n = std::min(size, av_audio_fifo_size(fifo_));
      // Lets go of the buffer the encoder may still be using and clears the fields, which is why
      // format, rate and layout are set again each time.
      av_frame_unref(sound_frame_);
      sound_frame_->format = sound_->sample_fmt;
      sound_frame_->sample_rate = kSoundRateHz;
      av_channel_layout_copy(&sound_frame_->ch_layout, &sound_->ch_layout);
      sound_frame_->nb_samples = (n < size && !small_last_) ? size : n;
      int r = av_frame_get_buffer(sound_frame_, 0);
      if (r < 0) return Fail("the sound", r);
      // Silence first, so whatever the read does not cover is already padding.
      av_samples_set_silence(sound_frame_->data, 0, sound_frame_->nb_samples, 2, sound_->sample_fmt);
      if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_frame_->data), n) < n)
        return Fail("the sound", AVERROR(EIO));
      sound_frame_->pts = sound_samples_;
      sound_samples_ += n;
      if (!Send(sound_, sound_frame_, sound_index_)) return false;
    }
    return true;
  }

  // Sends one frame, or null to flush, and writes the packets it yields. Taking packets until
  // EAGAIN (more input wanted) or EOF (flushed) leaves the encoder ready for the next frame, so
  // avcodec_send_frame is not expected to answer EAGAIN.
  bool Send(AVCodecContext* codec, AVFrame* frame, int stream) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) return Fail(codec->codec->name, r);
    for (;;) {
      r = avcodec_receive_packet(codec, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail(codec->codec->name, r);
      // Encoder ticks become stream ticks: frame 3 at 1796/125875 s a tick is 43 in a container
      // that counts milliseconds.
      av_packet_rescale_ts(packet_, codec->time_base, out_->streams[stream]->time_base);
      packet_->stream_index = stream;
      // Takes over the packet's data and leaves packet_ blank, so it can be filled again.
      r = av_interleaved_write_frame(out_, packet_);
      if (r < 0) return Fail("the file", r);
    }
  }

  AVFormatContext* out_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  int video_index_ = 0, sound_index_ = 0;
  bool small_last_ = false;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<SwsContext*> bands_;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  std::int64_t frames_ = 0;
  std::int64_t sound_samples_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

}  // namespace exporting

extern "C" {

const int vexalune_video_interface = exporting::kVideoModuleInterface;

// The caller owns the encoder returned, and gets null with *error set when the name or Open fails.
// path only selects the format; the bytes go to file, which must stay open until Finish has
// returned.
exporting::VideoEncoder* vexalune_open_video_encoder(
    std::FILE* file, const char* path, int width, int height, std::string* error) {
  const exporting::VideoFormat* format = exporting::VideoFormatFor(path);
  if (!format) {
    *error = "not a video file name (.mp4, .mkv or .webm)";
    return nullptr;
  }
  // The libraries' own chatter stays off the terminal; what fails is reported by the export.
  av_log_set_level(AV_LOG_QUIET);
  auto encoder = std::make_unique<exporting::FfmpegEncoder>();
  if (!encoder->Open(file, *format, width, height, error)) return nullptr;
  return encoder.release();
}

}  // extern "C"
