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

int ReplaceFile(const std::string& path, Replace replace, const std::function<bool(std::FILE*)>& write) {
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
  errno = 0;
  if (!write(f)) error = errno != 0 ? errno : EIO;
  if (error == 0 && std::fflush(f) != 0) error = errno;
  if (error == 0 && fsync(fileno(f)) != 0) error = errno;
  if (std::fclose(f) != 0 && error == 0) error = errno;
  if (error == 0) {
    if (replace == Replace::kAlways) {
      if (rename(temp.c_str(), path.c_str()) != 0) error = errno;
    } else {
#ifdef __EMSCRIPTEN__
      // A web page's file system has neither the flag nor hard links, but only one thread:
      // nothing can come between the look and the rename.
      if (access(path.c_str(), F_OK) == 0) error = EEXIST;
      else if (rename(temp.c_str(), path.c_str()) != 0) error = errno;
#else
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system without the flag: a hard link is just as exclusive.
        if (error == EINVAL) error = link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
      }
#endif
    }
  }
  // Gone in every case: renamed away, linked (the final name holds it), or failed.
  unlink(temp.c_str());
  return error;
}

}  // namespace output
