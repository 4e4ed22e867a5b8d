// A file the user asked the platform to write in place (the audio capture, the key record):
// opened without following a symbolic link at its name, written through write(2) from a
// buffer of our own so that the program knows exactly how many bytes reached the file, and
// reported (output/report.h) the first time anything fails, with the system's reason. After a
// failure nothing more is written; the writer may still cut the file back to a whole record
// (TruncateTo) and patch its header (WriteAt) so that what did reach it stays readable. Once a
// signal is ending the run (output/report.h, Ending), nothing waits for a reader for good: an
// open waiting for a FIFO's reader gives up, and a pipe's writes give up after a second in
// which the reader took nothing.
//
// Who calls: sound/wav_writer and host/runs/recorder, each from one thread (the main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace output {

class OutputFile {
 public:
  // what names the file in a report: "the audio capture".
  explicit OutputFile(std::string what);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates path. A symbolic link there is refused, never followed. False
  // (reported) when it cannot be opened; false and not reported when a signal that ends the
  // run cut short the wait for a FIFO's reader (output/report.h, Ending).
  bool Open(const std::string& path);
  // Appends n bytes (buffered). False once anything has failed.
  bool Write(const void* data, std::size_t n);
  // Sends the buffer to the file.
  bool Flush();
  // A regular file only, after Flush: overwrites bytes already on the file.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
  // A regular file only: cuts it to size bytes (a whole record after a failed write).
  bool TruncateTo(std::uint64_t size);
  // Flushes, syncs a regular file to the disk and closes. False when any write, the sync or
  // the close failed (each reported once). Safe to repeat.
  bool Close();

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return failed_; }
  // A regular file: it can be sought, patched and truncated; otherwise a pipe or a device.
  bool regular() const { return regular_; }
  // Bytes that reached the file.
  std::uint64_t on_file() const { return on_file_; }
  const std::string& path() const { return path_; }

 private:
  bool Fail(int error);

  std::string what_;
  std::string path_;
  int fd_ = -1;
  bool regular_ = false;
  bool failed_ = false;
  std::uint64_t on_file_ = 0;
  std::size_t buffer_bytes_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace output
