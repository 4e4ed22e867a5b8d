// --export: the run made into a video or an animated GIF, headless and in fast machine time,
// never in real time. The front end takes every frame the VGA scans out from --from to --to
// and, for a video, the mix as the capture makes it (sound/kit_settings.h's tap), and hands
// them to the encoder the file's name asks for (export/video_encoder.h, export/gif_clip.h).
// The file is written under a temporary name and published whole at the end, or not at all
// (output/replace_file.h); a failure is reported as any output's (output/report.h).
//
// Who calls: host::Run, which checks the settings with CheckExport before anything starts
// and then drives the front end as any other (host/front_end.h), in place of the headless one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/settings.h"

namespace exporting {

// A machine frame in microseconds, as an exact fraction: 359200 / 25175000 s.
constexpr std::uint64_t kFrameUsNum = 359200ull * 1000000ull;
constexpr std::uint64_t kFrameUsDen = 25175000ull;

// Whether the export's settings make sense together (a known file name, a size the format
// can take, --from before --to, --from or --to only with --export); false with one line in
// *error. Fills in the default size.
bool CheckExport(host::Settings* settings, std::string* error);

// expected_end_us: the machine time the run is known to end by (its script's last event),
// 0 when unknown; only the progress line uses it.
std::unique_ptr<host::FrontEnd> MakeExportFrontEnd(const host::Settings& settings, std::uint64_t expected_end_us);

}  // namespace exporting
