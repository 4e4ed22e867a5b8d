#include "output/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace output {
namespace {

// The mode a new file gets from the user's umask, read without changing it (umask() would,
// for a moment, under every other thread).
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Umask:", 0) == 0) {
        mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        break;
      }
    }
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

int PendingFile::Create(const std::string& path, Replace replace) {
  Abandon();
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  // A file that is replaced keeps who owns it and who may read it; a new one gets what the
  // user's umask gives (mkostemp's 0600 would hide a picture from the rest of the desktop).
  struct stat old{};
  const bool replacing = replace == Replace::kAlways && lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : NewFileMode();
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  struct stat made{};
  if (replacing && fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    error = errno;
  if (error == 0 && fchmod(fd, mode) != 0) error = errno;
  std::FILE* f = error == 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    if (error == 0) error = errno;
    close(fd);
    unlink(temp.c_str());
    return error;
  }
  path_ = path;
  temp_ = temp;
  replace_ = replace;
  file_ = f;
  return 0;
}

int PendingFile::Publish() {
  if (file_ == nullptr) return EBADF;
  int error = 0;
  if (std::fflush(file_) != 0) error = errno;
  if (error == 0 && fsync(fileno(file_)) != 0) error = errno;
  if (std::fclose(file_) != 0 && error == 0) error = errno;
  file_ = nullptr;
  if (error == 0) {
    if (replace_ == Replace::kAlways) {
      if (rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
    } else {
#ifdef __EMSCRIPTEN__
      // A web page's file system has neither the flag nor hard links, but only one thread:
      // nothing can come between the look and the rename.
      if (access(path_.c_str(), F_OK) == 0) error = EEXIST;
      else if (rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
#else
      if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system without the flag: a hard link is just as exclusive.
        if (error == EINVAL) error = link(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno;
      }
#endif
    }
  }
  // Gone in every case: renamed away, linked (the final name holds it), or failed.
  unlink(temp_.c_str());
  temp_.clear();
  return error;
}

void PendingFile::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

int ReplaceFile(const std::string& path, Replace replace, const std::function<bool(std::FILE*)>& write) {
  PendingFile pending;
  if (const int error = pending.Create(path, replace); error != 0) return error;
  errno = 0;
  if (!write(pending.file())) return errno != 0 ? errno : EIO;
  return pending.Publish();
}

}  // namespace output
