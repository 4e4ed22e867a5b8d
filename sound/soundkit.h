// The sound kit: the calls a DOS game makes to its digital audio library, on SDL2 audio and
// libopenmpt.
//
// Who calls: the game's main program (start-up, the shot, shutdown) and its playfield (the
// explosion), all on the main thread; every exit path calls MIDASclose (a second call does
// nothing). The host never calls in; before the program starts it tells the kit where the mix
// goes (sound/kit_settings.h).
//
// Results follow the DOS library's conventions: a BOOL result is an int, nonzero on success;
// a handle is a 32-bit unsigned value, 0 for none or failure. After any failure
// MIDASgetLastError gives the code and MIDASgetErrorMessage(code) the kit's own text; a
// success leaves the last code as it was.
//
// What calls back: only the timer. MIDASsetTimerCallbacks starts the machine's PIT at the rate
// given and installs the kit's handler on vector 8. That handler runs inside the machine's
// waits (pc::hlt, a status-port poll, sti) on the main thread, calls the callbacks, sends the
// end of interrupt and, when the mix goes to a WAV file, renders the mix up to the present
// machine time. The callbacks run at interrupt time: keep them short, and do not call the kit
// from them.
//
// Devices, chosen by MIDASinit:
//  - a capture file set (--audio): the mix goes to that WAV file, 48000 Hz, 16-bit stereo, in
//    step with machine time from MIDASinit on; the file is complete after MIDASclose. The
//    host's capture (sound/kit_settings.h, OpenCapture) goes on at the next MIDASinit.
//  - otherwise the host's sound output through SDL2 audio (mixed on SDL's own thread), when
//    the machine runs paced;
//  - otherwise (no output can be opened, or the machine runs fast) the silent device, which
//    is always found: the timer still runs and every call still succeeds.
#pragma once

#include <cstdint>

// Opaque handles. 0 is none, or the failure of the call that should have returned one.
using MIDASsample = std::uint32_t;
using MIDASsamplePlayHandle = std::uint32_t;
using MIDASmodule = std::uint32_t;
using MIDASmodulePlayHandle = std::uint32_t;

// The timer callbacks: no arguments, no result.
using MIDAStimerCallback = void (*)();

// MIDASplaySample's channel: let the kit pick one of its automatic effect channels.
constexpr unsigned MIDAS_CHANNEL_AUTO = 0xFFFF;

// Limits of the mixer.
constexpr int MIDAS_MAX_CHANNELS = 32;
constexpr unsigned MIDAS_MAX_VOLUME = 64;
constexpr int MIDAS_PAN_LEFT = -64;
constexpr int MIDAS_PAN_MIDDLE = 0;
constexpr int MIDAS_PAN_RIGHT = 64;

// The kit's error codes (MIDASgetLastError).
enum MIDASerrorCode : int {
  MIDAS_OK = 0,
  MIDAS_ERR_OUT_OF_ORDER,       // a call before the one it needs, or one made twice
  MIDAS_ERR_FILE_OPEN,          // a file missing or that cannot be opened
  MIDAS_ERR_FILE_READ,          // a file that cannot be read, or is empty
  MIDAS_ERR_NOT_MODULE,         // not a module the player knows
  MIDAS_ERR_NOT_WAVE,           // not a RIFF WAVE file, or a damaged one
  MIDAS_ERR_WAVE_ENCODING,      // a WAVE encoding the kit cannot play
  MIDAS_ERR_TOO_MANY_CHANNELS,  // more channels than there are, or than are free
  MIDAS_ERR_INVALID_HANDLE,     // a handle the kit did not give out, or already freed
  MIDAS_ERR_INVALID_ARGUMENT,   // a rate, volume, panning or channel out of range
  MIDAS_ERR_OUT_OF_MEMORY,      // a file too large to hold
  MIDAS_ERR_DEVICE,             // the audio output (the WAV file) cannot be opened or written
  MIDAS_ERR_FILE_TOO_LARGE,     // a data file larger than the kit loads (64 MB)
  MIDAS_ERR_COUNT
};

// Start-up, in the game's order.
// Resets the kit to its power-on state; must precede MIDASinit. Always nonzero.
int MIDASstartup();
// Detects and opens the output device (see above). Fails out of order, or when the WAV file
// to capture the mix in cannot be created.
int MIDASinit();
// Playback runs from the timer and the device; the poll rate is ignored. Needs MIDASinit.
int MIDASstartBackgroundPlay(std::uint32_t poll_rate);
// Opens 1..MIDAS_MAX_CHANNELS mixing channels, once.
int MIDASopenChannels(int num_channels);
// Reserves 1..open automatic effect channels among the open ones, once.
int MIDASallocAutoEffectChannels(unsigned num_channels);
// Loads a RIFF WAVE file (PCM 8-bit unsigned, 16- or 24-bit signed, 32-bit float; mono or
// stereo) whole. loop nonzero: the sample repeats until stopped. Needs MIDASinit.
MIDASsample MIDASloadWaveSample(const char* file_name, int loop);
// Loads a module (MOD, XM, S3M, IT: the player tells them apart by their contents). Needs
// MIDASinit.
MIDASmodule MIDASloadModule(const char* file_name);
// Starts the module from its beginning; loop 1 repeats it for ever. Needs open channels, at
// least as many free of the automatic effect channels as the module has. One module at a time.
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loop);
// Starts the timer at rate_mhz (milli-Hertz: 500000 is 500 calls a second) and calls the
// callbacks from it: before_retrace, in_retrace, then after_retrace, each when not null.
// display_sync is accepted and ignored (there is no retrace-locked timer). Called again, it
// replaces the callbacks and restarts the timer. Needs MIDASinit.
int MIDASsetTimerCallbacks(std::uint32_t rate_mhz, int display_sync, MIDAStimerCallback before_retrace,
                           MIDAStimerCallback in_retrace, MIDAStimerCallback after_retrace);

// Effects, while playing.
// Plays the sample on a channel (0..open-1, or MIDAS_CHANNEL_AUTO: a free automatic effect
// channel, else the one that has played longest) at rate Hz whatever the file's own rate,
// volume 0..64, panning -64 (left)..64 (right). A sound already on that channel is cut.
// priority is accepted and ignored. The handle names this one playing instance.
MIDASsamplePlayHandle MIDASplaySample(MIDASsample sample, unsigned channel, int priority, std::uint32_t rate,
                                      unsigned volume, int panning);
// Cuts that playing instance at once. A handle whose sound has ended or has been replaced
// stops nothing and still succeeds.
int MIDASstopSample(MIDASsamplePlayHandle play_handle);
int MIDASstopModule(MIDASmodulePlayHandle play_handle);
// Frees a module (stopping it if it plays) or a sample (cutting every sound of it).
int MIDASfreeModule(MIDASmodule module);
int MIDASfreeSample(MIDASsample sample);

// Shutdown.
int MIDASstopBackgroundPlay();
// Stops everything, restores vector 8 and stops the PIT, finishes the WAV file, closes the
// device and ends every thread the kit started. Safe to call at any time, any number of times.
int MIDASclose();

// Errors.
int MIDASgetLastError();
// The kit's text for a code; never null (an unknown code has a text too).
const char* MIDASgetErrorMessage(int error_code);
