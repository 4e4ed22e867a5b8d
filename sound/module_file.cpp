/*
 * Turns a file's bytes into a libopenmpt module owned by the caller's ModulePtr, which is emptied
 * first, so a failed load leaves it null.
 */
#include "sound/module_file.h"

#include "sound/soundkit.h"

namespace sound {

int LoadModule(const std::uint8_t* bytes, std::size_t size, ModulePtr& out) {
  out.reset();
  if (bytes == nullptr || size == 0) return MIDAS_ERR_NOT_MODULE;
  int error = OPENMPT_ERROR_OK;
  const char* error_message = nullptr;
  openmpt_module* m = openmpt_module_create_from_memory2(bytes, size, &openmpt_log_func_silent, nullptr,
                                                         &openmpt_error_func_ignore, nullptr, &error,
                                                         &error_message, nullptr);
  // Released ahead of the null check, so that the failing path does not leak the message.
  openmpt_free_string(error_message);
  if (m == nullptr) return MIDAS_ERR_NOT_MODULE;
  out.reset(m);
  return MIDAS_OK;
}

int ModuleChannels(openmpt_module* m) { return m == nullptr ? 0 : openmpt_module_get_num_channels(m); }

}  // namespace sound
