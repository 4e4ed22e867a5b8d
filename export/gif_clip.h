// An animated GIF of machine frames, lossless: each frame's own 256 colours from the DAC, so
// every pixel keeps its exact colour. Only what a frame changes is stored (the rectangle
// around the pixels whose colour changed, the rest of it transparent where a free index
// allows), a frame's own palette only when its DAC differs from the file's, and the whole
// thing loops.
//
// Timing. Machine frames come 70.086 a second, every 7184/5035 centiseconds, and a GIF's
// delays count whole centiseconds. Browsers stretch a delay under 2 cs to 10 cs, so the
// picture may change at most every 2 cs: the GIF changes at whole centiseconds, at least 2
// apart, and each of its frames shows the machine frame on screen at its first centisecond
// (frame floor(c * 5035 / 7184) at c). A machine frame on screen for less than that in
// between is passed over; a still picture is one GIF frame however long it lasts. The clip
// ends on its last machine frame: one that came too soon after the GIF's last change to be
// shown takes that change's place. The delays add up to the machine frames' own length,
// rounded to the centisecond.
//
// Who calls: the export (export/export_front_end.cpp) on the main thread, on the desktop
// and in the web page (the same code, so the same bytes for the same frames). Pure
// otherwise: bytes go to the writer it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/scanout.h"

struct GifFileType;

namespace exporting {

// A frame as it shows: the indices and the DAC widened to 8 bits (text mode: black).
struct ShownFrame {
  std::array<std::uint8_t, machine::kScreenBytes> pixels{};
  std::array<std::uint8_t, 768> rgb{};
};
void Shown(const machine::ScanOut& frame, ShownFrame* out);

// GIF frame boundaries, in centiseconds from the clip's first machine frame.
std::uint64_t FrameStartCs(std::uint64_t frame);  // the first whole cs at or after frame's start
std::uint64_t FrameOnScreen(std::uint64_t cs);     // the frame on screen at cs
std::uint64_t LengthCs(std::uint64_t frames);      // frames' length, rounded

class GifClip {
 public:
  // write gets every byte of the file in order; false from it fails the clip.
  using Writer = std::function<bool(const std::uint8_t*, std::size_t)>;
  // scale_x, scale_y: whole factors (1 to 16) each pixel is repeated by.
  GifClip(Writer write, int scale_x, int scale_y);
  ~GifClip();
  GifClip(const GifClip&) = delete;
  GifClip& operator=(const GifClip&) = delete;

  // The next machine frame of the clip. False once anything failed (error() says what).
  bool Add(const ShownFrame& frame);
  // Writes what is left and the trailer. False when anything failed.
  bool Finish();
  const std::string& error() const { return error_; }

 private:
  struct Pending {
    std::uint64_t start_cs = 0;
    int x = 0, y = 0, w = 0, h = 0;  // in game pixels
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> rgb{};
    int transparent = -1;
  };
  void Emit(const ShownFrame& frame, std::uint64_t start_cs);
  bool WriteHeader();
  bool WriteFrame(const Pending& p, std::uint64_t delay_cs);
  bool WriteImage(const Pending& p, int delay_cs);
  bool Fail(const std::string& what);

  Writer write_;
  int sx_, sy_;
  GifFileType* gif_ = nullptr;
  bool header_written_ = false;
  bool failed_ = false;
  std::string error_;
  std::uint64_t frames_ = 0;
  std::array<std::uint8_t, 768> global_{};
  // The GIF's canvas once every emitted frame is drawn: the colour of each pixel.
  std::vector<std::uint8_t> canvas_;  // r, g, b per game pixel
  std::vector<std::uint8_t> before_;  // the canvas before the last emitted frame
  ShownFrame last_;                   // the last machine frame added
  // Emitted frames not yet written: a frame's delay is known once the next one starts, and
  // the last one is dropped at the end if it would show for less than 2 cs.
  std::deque<Pending> pending_;
  std::vector<std::uint8_t> line_;
};

}  // namespace exporting
