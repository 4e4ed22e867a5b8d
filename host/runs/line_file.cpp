#include "host/runs/line_file.h"

#include <cstddef>

namespace host {

bool LineFile::Open(const std::string& path) {
  handed_ = last_whole_ = 0;
  line_ends_.clear();
  return file_.Open(path);
}

void LineFile::Line(const char* text, std::size_t n) {
  file_.Write(text, n);
  handed_ += n;
  line_ends_.push_back(handed_);
  KeepTrack();
}

void LineFile::Flush() {
  file_.Flush();
  KeepTrack();
}

void LineFile::KeepTrack() {
  // The buffer reaches the file in pieces of any size: a line is whole once its end has.
  std::size_t i = 0;
  while (i < line_ends_.size() && line_ends_[i] <= file_.on_file()) last_whole_ = line_ends_[i++];
  line_ends_.erase(line_ends_.begin(), line_ends_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool LineFile::Close() {
  if (!file_.is_open()) return !file_.failed();
  Flush();
  // After a failed write, cut back to the last line that reached the file whole.
  if (file_.failed() && file_.regular() && file_.on_file() > last_whole_) file_.TruncateTo(last_whole_);
  return file_.Close();
}

}  // namespace host
