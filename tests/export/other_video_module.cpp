// A video encoder module built for another interface than the program's: what an older
// install left in lib/vexalune would look like to a newer program. The export test puts it
// beside a copy of the program, which must refuse it rather than call it.
#include "export/video_module.h"

extern "C" {
const int vexalune_video_interface = exporting::kVideoModuleInterface + 1;
exporting::VideoEncoder* vexalune_open_video_encoder(std::FILE*, const char*, int, int, std::string*) {
  return nullptr;
}
}
