#include "host/outputs.h"

#include "sound/kit_settings.h"

namespace host {

bool Outputs::Open(const Settings& settings, std::int64_t boot_time_s) {
  record_path_ = settings.record_path;
  if (!record_path_.empty() && !recorder_.Open(record_path_, boot_time_s)) return false;
  sound::ConfigureKit({settings.audio_path});
  return true;
}

void Outputs::Attach(machine::Machine& m) {
  if (!record_path_.empty()) recorder_.Attach(m);
}

void Outputs::Detach() {
  if (!record_path_.empty()) recorder_.Detach();
}

bool Outputs::Close() { return recorder_.Close(); }

std::function<void(std::uint64_t, std::uint8_t)> Outputs::KeyTap() {
  if (record_path_.empty()) return nullptr;
  return [this](std::uint64_t t, std::uint8_t b) { recorder_.OnByte(t, b); };
}

}  // namespace host
