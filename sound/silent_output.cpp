/*
 * Stands in for a sound device by ignoring the mixer it is given, so nothing here renders and
 * Close succeeds.
 */
#include "sound/output.h"

namespace sound {
namespace {

class SilentOutput final : public Output {
 public:
  const char* name() const override { return "silent"; }
  int rate_hz() const override { return kOutputRateHz; }
  void Attach(Mixer*) override {}
  bool Close() override { return true; }
};

}  // namespace

std::unique_ptr<Output> MakeSilentOutput() { return std::make_unique<SilentOutput>(); }

}  // namespace sound
