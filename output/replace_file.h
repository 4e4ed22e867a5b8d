// A whole file written safely beside others (the snapshots): under a unique temporary name in
// the target folder, created exclusively (so never through a link, and never another game's
// temporary), synced to the disk, then renamed over the final name. A reader never sees half
// a file, a link at the final name is replaced rather than followed, and games sharing one
// folder never mix their pictures up. A file that is replaced keeps its mode and owner (the
// replace fails when the owner cannot be kept); a new file gets the mode the user's umask
// gives.
//
// Who calls: host/runs/png_file (the snapshots, F12's picture) and host/config_file, from the
// main thread (script snapshots) or the window's (F12, the volume keys); the export (export/),
// which fills its file over a whole run, through PendingFile.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace output {

enum class Replace { kAlways, kNever };

// Calls write with the temporary file (a stdio stream) and publishes it under path. With
// Replace::kNever an existing path is left alone and the result is EEXIST. Returns 0, or the
// errno of the step that failed (the temporary is then removed); write returns false (with
// errno set) for a failure of its own.
int ReplaceFile(const std::string& path, Replace replace, const std::function<bool(std::FILE*)>& write);

// The same in steps, for a file written over a long time: Create makes the temporary, the
// writer fills file(), Publish syncs it and renames it over path; a PendingFile dropped
// without Publish (a failure, a signal's way out) removes its temporary. Create and Publish
// return 0 or the errno of the step that failed.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Abandon(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int Create(const std::string& path, Replace replace);
  std::FILE* file() const { return file_; }
  int Publish();
  void Abandon();

 private:
  std::string path_, temp_;
  Replace replace_ = Replace::kAlways;
  std::FILE* file_ = nullptr;
};

}  // namespace output
