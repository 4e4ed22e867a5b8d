#include "host/runs/recorder.h"

#include <cinttypes>
#include <cstdio>

#include "machine/keyboard_controller.h"

namespace host {

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const std::string& path, std::int64_t boot_time_s) {
  handed_ = last_whole_ = 0;
  line_ends_.clear();
  if (!file_.Open(path)) return false;
  char line[40];
  const int n = std::snprintf(line, sizeof line, "time %" PRId64 "\n", boot_time_s);
  Line(line, static_cast<std::size_t>(n));
  return !file_.failed();
}

void Recorder::Attach(machine::Machine& m) {
  machine_ = &m;
  m.keyboard().SetPushObserver([this](std::uint64_t t, std::uint8_t b) { OnByte(t, b); });
}

void Recorder::OnByte(std::uint64_t time_us, std::uint8_t byte) {
  if (!file_.is_open()) return;
  char line[48];
  const int n = std::snprintf(line, sizeof line, "@%" PRIu64 " key %02x\n", time_us, byte);
  Line(line, static_cast<std::size_t>(n));
}

void Recorder::Line(const char* text, std::size_t n) {
  file_.Write(text, n);
  handed_ += n;
  line_ends_.push_back(handed_);
  KeepTrack();
}

void Recorder::KeepTrack() {
  // The buffer reaches the file in pieces of any size: a line is whole once its end has.
  std::size_t i = 0;
  while (i < line_ends_.size() && line_ends_[i] <= file_.on_file()) last_whole_ = line_ends_[i++];
  line_ends_.erase(line_ends_.begin(), line_ends_.begin() + static_cast<std::ptrdiff_t>(i));
}

void Recorder::Detach() {
  if (machine_) {
    machine_->keyboard().SetPushObserver(nullptr);
    machine_ = nullptr;
  }
}

bool Recorder::Close() {
  Detach();
  if (!file_.is_open()) return !file_.failed();
  file_.Flush();
  KeepTrack();
  // After a failed write, cut back to the last line that reached the file whole.
  if (file_.failed() && file_.regular() && file_.on_file() > last_whole_) file_.TruncateTo(last_whole_);
  return file_.Close();
}

}  // namespace host
