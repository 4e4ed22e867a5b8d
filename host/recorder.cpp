/*
 * Writes key bytes as text lines, fed through the observer Attach sets or by direct OnByte calls,
 * until Close.
 */
#include "host/recorder.h"

#include <cinttypes>

#include "machine/keyboard_controller.h"

namespace host {

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const std::string& path, std::int64_t boot_time_s) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  std::fprintf(file_, "time %" PRId64 "\n", boot_time_s);
  return true;
}

void Recorder::Attach(machine::Machine& m) {
  machine_ = &m;
  // The callback holds this recorder's address, so the machine must still exist when Close clears
  // it.
  m.keyboard().SetPushObserver([this](std::uint64_t t, std::uint8_t b) { OnByte(t, b); });
}

void Recorder::OnByte(std::uint64_t time_us, std::uint8_t byte) {
  if (file_) std::fprintf(file_, "@%" PRIu64 " key %02x\n", time_us, byte);
}

bool Recorder::Close() {
  if (machine_) {
    machine_->keyboard().SetPushObserver(nullptr);
    machine_ = nullptr;
  }
  if (!file_) return true;
  // Failed writes in OnByte show only here, and the flag must be read before fclose, which flushes
  // the rest and can itself fail.
  const bool ok = !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  // A repeated Close, such as the destructor's, then returns true.
  file_ = nullptr;
  return ok && closed;
}

}  // namespace host
