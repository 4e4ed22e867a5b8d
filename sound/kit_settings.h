// What the platform tells the sound kit before the program starts: where the mix goes. The
// kit reads no setting of its own; the host's settings module (host/settings.h) reads them
// all and hands the kit its part.
//
// Who calls: host::Run, on the main thread, before the program's MIDASinit; the tests.
// MIDASinit reads what was set last.
#pragma once

#include <string>

namespace sound {

struct KitSettings {
  std::string capture_path;  // non-empty: the mix goes to this WAV file, not to a sound card
};

void ConfigureKit(const KitSettings& settings);

}  // namespace sound
