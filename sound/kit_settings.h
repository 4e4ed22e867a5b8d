// What the platform tells the sound kit before the program starts: where the mix goes. The
// kit reads no setting of its own; the host's settings module (host/settings.h) reads them
// all and hands the kit its part.
//
// Who calls: host::Run, on the main thread, before the program's MIDASinit; the tests.
// MIDASinit reads what was set last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sound {

// The capture's mix handed on as it is made, beside the WAV file or in its place: an export
// (export/) muxes it with the frames. The same 16-bit frames the file gets, 48000 a second.
// Called on the main thread, from MIDASinit (Begin) and from each Sync (Take).
class MixTap {
 public:
  virtual ~MixTap() = default;
  // start_us: the machine time of the first frame that Take will hand on.
  virtual void Begin(std::uint64_t start_us) = 0;
  virtual void Take(const std::int16_t* stereo, std::size_t frames) = 0;
};

struct KitSettings {
  std::string capture_path;  // non-empty: the mix goes to this WAV file, not to a sound card
};

void ConfigureKit(const KitSettings& settings);
// The tap the next MIDASinit hands the mix to (null: none). The kit renders the mix as a
// capture does whenever a tap is set, with or without a file.
void SetMixTap(MixTap* tap);

// Creates the capture file of the settings now, before the machine powers on, so that a file
// that cannot be made costs the player nothing but one line. It is the session's: every
// MIDASinit from here on writes on after the frames of the one before (the window's new games
// make one file of the whole session), each MIDASclose leaves it whole and open, and
// CloseCapture finishes it. Called again, it finishes the file it had and starts it over.
// False (reported) when it cannot be created, or when a signal that ends the run cut short its
// open (a FIFO). Without it a MIDASinit opens the file of the settings itself, and its
// MIDASclose finishes it.
bool OpenCapture();
// Finishes the capture OpenCapture made, after the last MIDASclose (or before any MIDASinit:
// a WAV of no frames). False when it could not be written.
bool CloseCapture();

}  // namespace sound
