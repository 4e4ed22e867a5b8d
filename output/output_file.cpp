#include "output/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output/report.h"

namespace output {
namespace {

// A file on disk takes big writes; a pipe or a device may have a listener, who should not
// wait a third of a second for each piece of the capture.
constexpr std::size_t kFileBufferBytes = 64 * 1024;
constexpr std::size_t kStreamBufferBytes = 8 * 1024;

std::string Reason(int error) {
  if (error == ELOOP) return "it is a symbolic link, which is never followed";
  if (error == EINTR || error == ETIMEDOUT)
    return "the game was ended by a signal while it waited for the file's reader";
  return std::strerror(error);
}

// Once the run is ending on a signal, a reader that takes nothing more for this long holds
// the game no longer: its last writes give up rather than wait for good.
constexpr int kEndingWaitMs = 1000;

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes all of it, or as much as the file took before the error (in *done). A write that a
// signal interrupts goes on, unless the signal is ending the run: a reader that does not
// read would otherwise hold the game for good. For the same reason a stream (a pipe, a FIFO)
// written while the run ends is written without blocking, and given up after kEndingWaitMs
// without progress.
int WriteAll(int fd, bool stream, const std::uint8_t* p, std::size_t n, std::uint64_t* done) {
  std::int64_t deadline_ms = -1;
  while (n > 0) {
    if (stream && deadline_ms < 0 && Ending()) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      deadline_ms = MonotonicMs() + kEndingWaitMs;
    }
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EAGAIN && deadline_ms >= 0) {
        const std::int64_t left_ms = deadline_ms - MonotonicMs();
        if (left_ms <= 0) return ETIMEDOUT;
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(left_ms));
        continue;
      }
      if (errno == EINTR && (stream || !Ending())) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
    *done += static_cast<std::uint64_t>(w);
    if (deadline_ms >= 0) deadline_ms = MonotonicMs() + kEndingWaitMs;  // it reads: more time
  }
  return 0;
}

}  // namespace

OutputFile::OutputFile(std::string what) : what_(std::move(what)) {}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Fail(int error) {
  if (!failed_) {
    failed_ = true;
    ReportFailure(what_, path_, Reason(error));
    if (error == EPIPE) BrokenPipe();
  }
  return false;
}

bool OutputFile::Open(const std::string& path) {
  Close();
  path_ = path;
  failed_ = false;
  on_file_ = 0;
  buffer_.clear();
  // A FIFO's open waits for its reader; a signal that ends the run ends the wait too. That is
  // the signal's way out, not a failure of the file, so nothing is reported.
  do {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR && !Ending());
  if (fd_ < 0 && errno == EINTR) {
    failed_ = true;
    return false;
  }
  if (fd_ < 0) return Fail(errno);
  struct stat st{};
  regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  buffer_bytes_ = regular_ ? kFileBufferBytes : kStreamBufferBytes;
  buffer_.reserve(buffer_bytes_);
  return true;
}

bool OutputFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0 || failed_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const std::size_t take = std::min(n, buffer_bytes_ - buffer_.size());
    buffer_.insert(buffer_.end(), p, p + take);
    p += take;
    n -= take;
    if (buffer_.size() == buffer_bytes_ && !Flush()) return false;
  }
  return true;
}

bool OutputFile::Flush() {
  if (fd_ < 0 || failed_) return false;
  const int error = WriteAll(fd_, !regular_, buffer_.data(), buffer_.size(), &on_file_);
  buffer_.clear();
  if (error != 0) return Fail(error);
  return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  if (fd_ < 0 || !regular_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Fail(w < 0 ? errno : EIO);
    p += w;
    n -= static_cast<std::size_t>(w);
    offset += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool OutputFile::TruncateTo(std::uint64_t size) {
  if (fd_ < 0 || !regular_) return false;
  while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  on_file_ = size;
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed_;
  if (!failed_) Flush();
  // A disk that is full or gone may say so only here.
  if (regular_ && fsync(fd_) != 0 && errno != EINTR) Fail(errno);
  if (close(fd_) != 0 && errno != EINTR) Fail(errno);
  fd_ = -1;
  return !failed_;
}

}  // namespace output
