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

// Creates the capture file of the settings now, before the machine powers on, so that a file
// that cannot be made costs the player nothing but one line; the next MIDASinit writes into
// it (a later one opens the file again). False (reported, output/report.h) when it cannot be
// created, or when a signal that ends the run cut short its open (a FIFO).
bool OpenCapture();
// Finishes a capture that OpenCapture made and no MIDASinit took (a program that ended before
// starting its sound): a WAV of no frames. False when it could not be written.
bool CloseUnusedCapture();

}  // namespace sound
