// A private X server (Xvfb) for the end-to-end window tests, and the few things a test does
// to it that xdotool cannot: find the game's window, send it the window manager's polite
// close request (WM_DELETE_WINDOW, what a close button sends; xdotool's windowclose destroys
// the window instead), and take the keyboard focus away with a window of its own.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vxtest {

class XvfbSession {
 public:
  // Starts Xvfb on a free display; ok() says whether it came up.
  XvfbSession();
  ~XvfbSession();
  bool ok() const { return display_ != nullptr; }
  const std::string& display_name() const { return name_; }

  // The top-level window titled "Vexalune" once it is mapped, 0 after timeout_ms.
  unsigned long WaitForWindow(int timeout_ms);
  void Focus(unsigned long window);
  void RequestClose(unsigned long window);
  // Maps a window of our own and gives it the focus: the game's window loses it.
  void StealFocus();

 private:
  pid_t server_ = -1;
  std::string name_;
  void* display_ = nullptr;  // Display*
  unsigned long thief_ = 0;
};

// A child process with extra environment; Wait returns its exit status or -1 on timeout
// (the child is then killed).
class Child {
 public:
  // Runs `path` in `cwd` (empty: this one's), its standard error into stderr_path.
  Child(const std::string& path, const std::map<std::string, std::string>& env,
        const std::string& stderr_path, const std::string& cwd = "");
  ~Child();
  int Wait(int timeout_ms);

 private:
  pid_t pid_ = -1;
};

// Runs a shell command (xdotool), returns its exit status.
int Sh(const std::string& command);

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> index;  // one palette index per pixel
  unsigned char at(int x, int y) const { return index[y * width + x]; }
};
// Reads an indexed PNG; width 0 when it cannot.
Png ReadIndexedPng(const std::string& path);

}  // namespace vxtest
