// A file of lines that stays whole after a failed write: written through output/output_file
// (never through a link at its name), it tracks which lines have reached the file in full,
// and when a write fails (reported once) Close cuts a regular file back to the end of the
// last whole line, so what reached the disk still reads, line by line, as it was written.
//
// Who calls: the key record (host/runs/recorder) and the run files (host/runs/run_writer),
// on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/output_file.h"

namespace host {

class LineFile {
 public:
  // what names the file in a report ("the run").
  explicit LineFile(std::string what) : file_(std::move(what)) {}

  // Creates the file; false (reported) when it cannot.
  bool Open(const std::string& path);
  // Hands over text, which ends with its line's newline (the stream may hold it a while).
  void Line(const char* text, std::size_t n);
  void Line(const std::string& text) { Line(text.data(), text.size()); }
  // Sends everything handed over to the file.
  void Flush();
  // Flushes, cuts back to the last whole line after a failure, syncs and closes; false when
  // the file could not be written whole (reported).
  bool Close();

  bool is_open() const { return file_.is_open(); }
  bool failed() const { return file_.failed(); }
  const std::string& path() const { return file_.path(); }

 private:
  void KeepTrack();

  output::OutputFile file_;
  std::uint64_t handed_ = 0;              // bytes given to the file so far
  std::uint64_t last_whole_ = 0;          // the end of the last line known to be on the file
  std::vector<std::uint64_t> line_ends_;  // ends of the lines past last_whole_
};

}  // namespace host
