// The module reader behind MIDASloadModule: libopenmpt tells MOD, XM, S3M, IT (and the rest
// it knows) apart by their contents and refuses what it cannot play.
//
// Called on the main thread only. The module it returns is then played by the mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <libopenmpt/libopenmpt.h>

namespace sound {

struct ModuleDeleter {
  void operator()(openmpt_module* m) const { openmpt_module_destroy(m); }
};
using ModulePtr = std::unique_ptr<openmpt_module, ModuleDeleter>;

// MIDAS_OK and the module in out, or MIDAS_ERR_NOT_MODULE. libopenmpt's own messages are kept
// quiet: the kit reports through its error code, the game prints it.
int LoadModule(const std::uint8_t* bytes, std::size_t size, ModulePtr& out);

// Channels the module's patterns use (what it takes from the open mixing channels).
int ModuleChannels(openmpt_module* m);

}  // namespace sound
