/*
 * Turns the keyboard bytes and frames a machine hands over into the lines of a run file. Bytes of
 * one machine time gather in a pending key line, which FinishPending either writes or counts as a
 * repeat of the line before. A key line's time counts from the retrace of the one before it, so
 * lines go out in order, a waiting count ahead of the next line. Open comes before Attach; after
 * End has written the footer, further bytes are ignored.
 */
#include "host/runs/run_writer.h"

#include <utility>

#include "host/runs/digest.h"
#include "machine/keyboard_controller.h"
#include "machine/vga.h"

namespace host {
namespace {

constexpr std::uint64_t kFlushFrames = 70;          // about a second
// Looked at only when the frame count is a multiple of kFlushFrames, so it is reached at the tenth
// such look.
constexpr std::uint64_t kRepeatFlushFrames = 700;   // a count still growing, every ten

}  // namespace

RunWriter::RunWriter() : last_frame_(std::make_unique<machine::ScanOut>()) {}

RunWriter::~RunWriter() { Close(); }

bool RunWriter::Open(const std::string& path, const std::string& header) {
  if (!file_.Open(path)) return false;
  file_.Line(header);
  file_.Flush();
  return !file_.failed();
}

void RunWriter::Attach(machine::Machine& m, std::function<void(std::uint64_t, std::uint8_t)> also) {
  machine_ = &m;
  also_ = std::move(also);
  m.keyboard().SetPushObserver([this](std::uint64_t t, std::uint8_t b) {
    OnByte(t, b);
    if (also_) also_(t, b);
  });
  m.AddFrameSink(this);
}

void RunWriter::Detach() {
  if (!machine_) return;
  machine_->keyboard().SetPushObserver(nullptr);
  machine_->RemoveFrameSink(this);
  machine_ = nullptr;
}

void RunWriter::OnByte(std::uint64_t time_us, std::uint8_t byte) {
  if (!file_.is_open() || ended_) return;
  // A line holds eight bytes: a ninth at the same time finishes this one and starts another.
  if (pending_ && (pending_key_.time_us != time_us || pending_key_.count == pending_key_.bytes.size())) FinishPending();
  if (!pending_) {
    pending_ = true;
    pending_key_ = RunKey{};
    pending_key_.time_us = time_us;
  }
  pending_key_.bytes[pending_key_.count++] = byte;
}

void RunWriter::FinishPending() {
  if (!pending_) return;
  pending_ = false;
  const RunKey& k = pending_key_;
  const std::int64_t retrace = RetraceAtOrBefore(k.time_us);
  // The same bytes at one offset in retraces 10, 14, 18 and 22 give a line with F 10, a line with
  // F 4, then "*2". The sign test comes before the cast, which would turn -1 into a huge retrace
  // number.
  if (can_repeat_ && retrace == last_retrace_ + last_step_ && retrace >= 0 &&
      k.time_us - machine::Vga::RetraceStartUs(static_cast<std::uint64_t>(retrace)) == last_offset_ &&
      k.count == last_key_.count && k.bytes == last_key_.bytes) {
    ++repeats_;
    last_retrace_ = retrace;
    return;
  }
  WriteRepeats();
  std::int64_t own = 0;
  file_.Line(FormatKeyLine(k.time_us, k.bytes.data(), k.count, last_retrace_, &own));
  last_key_ = k;
  last_step_ = own - (last_retrace_ < 0 ? 0 : last_retrace_);
  last_retrace_ = own;
  can_repeat_ = own >= 0;
  if (can_repeat_) last_offset_ = k.time_us - machine::Vga::RetraceStartUs(static_cast<std::uint64_t>(own));
}

void RunWriter::WriteRepeats() {
  if (repeats_ == 0) return;
  file_.Line("*" + std::to_string(repeats_) + "\n");
  repeats_ = 0;
}

bool RunWriter::WantsFrame(std::uint64_t, std::uint64_t time_us) {
  // Asked ahead of time, by a paced machine choosing when to wake: no. Asked at the retrace
  // itself: yes.
  return machine_ == nullptr || time_us <= machine_->NowUs();
}

void RunWriter::OnScanOut(const machine::ScanOut& frame) {
  *last_frame_ = frame;
  if (++frames_since_flush_ % kFlushFrames != 0 || ended_ || !file_.is_open()) return;
  // What was played reaches the file: a crash from here on loses at most the next second, or
  // the last ten of a key repeated all that time (its count is written only once it ends).
  if (pending_ && pending_key_.time_us < frame.time_us) FinishPending();
  if (!pending_ && frames_since_flush_ >= kRepeatFlushFrames) {
    // last_retrace_ and last_step_ stay as they are, so a key still repeating goes on into another
    // "*" line, counted from zero.
    WriteRepeats();
    frames_since_flush_ = 0;
  }
  file_.Flush();
}

void RunWriter::End(std::uint64_t now_us, int score, int level) {
  if (ended_ || !file_.is_open()) return;
  FinishPending();
  WriteRepeats();
  footer_.end_us = now_us;
  footer_.score = score;
  footer_.level = level;
  footer_.frame = last_frame_->frame;
  footer_.frame_digest = FrameDigest(*last_frame_);
  file_.Line(FormatRunFooter(footer_));
  ended_ = true;
  file_.Flush();
}

bool RunWriter::Close() {
  // The observer and the frame sink both point at this object, so they must go before it does.
  Detach();
  if (!file_.is_open()) return !file_.failed();
  FinishPending();
  WriteRepeats();
  return file_.Close();
}

}  // namespace host
