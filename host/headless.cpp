// The headless front end: shows nothing and starts no thread. The script player and the
// recorder belong to the host (host/run.cpp) and work under either front end, so a test run
// is exactly a window run minus the window.
#include <memory>

#include "host/front_end.h"

namespace host {
namespace {

class HeadlessFrontEnd : public FrontEnd {
 public:
  bool Start(machine::Machine&) override { return true; }
  void Stop() override {}
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Settings&) { return std::make_unique<HeadlessFrontEnd>(); }

}  // namespace host
