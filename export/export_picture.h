// The picture an export shows: a scanned-out frame through the DAC and the window's sharp
// filter (host/window/sharp_scaler.h) at the export's size, 32-bit pixels of bytes R, G, B,
// A. A frame that changed in a few rows is redrawn only in the rows they reach, and says
// which, so that the colour conversion after it can skip the rest too.
//
// Who calls: the export's front end (export/export_front_end.cpp), on the main thread; its test.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/sharp_scaler.h"
#include "machine/scanout.h"

namespace exporting {

class ExportPicture {
 public:
  ExportPicture(int width, int height);
  // Draws frame; returns false when it looks exactly like the one before (nothing redrawn).
  bool Set(const machine::ScanOut& frame);
  int width() const { return w_; }
  int height() const { return h_; }
  const std::uint32_t* pixels() const { return out_.data(); }
  // Output rows the last Set redrew.
  bool row_changed(int y) const { return changed_[y]; }

 private:
  int w_, h_;
  host::window::SharpScaler sharp_;
  int tw_, th_;                    // the scaler's size: 320 (200) on an axis with a whole factor
  std::vector<std::uint32_t> src_;  // the frame through the DAC, 320x200
  std::vector<std::uint32_t> tex_;  // the scaler's output, tw_ x th_
  std::vector<std::uint32_t> out_;  // w_ x h_
  std::vector<bool> changed_;       // per output row
  bool have_ = false;
  machine::ScanOut last_;
};

}  // namespace exporting
