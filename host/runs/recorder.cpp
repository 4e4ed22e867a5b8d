/*
 * Writes a boot time line, then one timed line for each key byte the keyboard controller reports
 * while attached. Open comes before Attach, since bytes that arrive with no file open are dropped.
 */
#include "host/runs/recorder.h"

#include <cinttypes>
#include <cstdio>

#include "machine/keyboard_controller.h"

namespace host {

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const std::string& path, std::int64_t boot_time_s) {
  if (!file_.Open(path)) return false;
  char line[40];
  const int n = std::snprintf(line, sizeof line, "time %" PRId64 "\n", boot_time_s);
  file_.Line(line, static_cast<std::size_t>(n));
  return !file_.failed();
}

void Recorder::Attach(machine::Machine& m) {
  machine_ = &m;
  // The observer holds this object's address, so the recorder must stay in place until Detach
  // clears it.
  m.keyboard().SetPushObserver([this](std::uint64_t t, std::uint8_t b) { OnByte(t, b); });
}

void Recorder::OnByte(std::uint64_t time_us, std::uint8_t byte) {
  if (!file_.is_open()) return;
  char line[48];
  // Byte 0x1e at 1500000 microseconds becomes "@1500000 key 1e".
  const int n = std::snprintf(line, sizeof line, "@%" PRIu64 " key %02x\n", time_us, byte);
  file_.Line(line, static_cast<std::size_t>(n));
}

void Recorder::Detach() {
  if (machine_) {
    machine_->keyboard().SetPushObserver(nullptr);
    machine_ = nullptr;
  }
}

bool Recorder::Close() {
  Detach();
  return file_.Close();
}

}  // namespace host
