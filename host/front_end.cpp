/*
 * Builds the headless front end for kHeadless and the window one otherwise.
 */
#include "host/front_end.h"

namespace host {

std::unique_ptr<FrontEnd> MakeFrontEnd(const Settings& settings) {
  return settings.host == HostKind::kHeadless ? MakeHeadlessFrontEnd(settings) : MakeWindowFrontEnd(settings);
}

}  // namespace host
