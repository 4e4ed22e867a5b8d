// A private X server (Xvfb) for the end-to-end window tests, and the few things a test does
// to it that xdotool cannot: find the program's window, send it the window manager's polite
// close request (WM_DELETE_WINDOW, what a close button sends; xdotool's windowclose destroys
// the window instead), and take the keyboard focus away with a window of its own.
//
// Nothing here may hang a test run or leave a process behind, whatever fails: every child
// (Xvfb, the program under test, xdotool) is killed with the test process by the kernel
// (PR_SET_PDEATHSIG) and by its owner's destructor otherwise, every wait has a deadline, and
// an X error (a window that closed between two requests about it) is recorded, not fatal.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <map>
#include <string>
#include <vector>

namespace vxtest {

// A child process in its own process group, with extra environment (an empty value unsets
// the variable), standard input from /dev/null, standard output to /dev/null and standard
// error into stderr_path (empty: this process's own), and no other descriptor of ours but
// `fd3`, when given, as its descriptor 3. It dies with this process; the destructor kills
// its whole group and reaps it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::string& stderr_path, const std::string& cwd = "", int fd3 = -1);
  // A program run without arguments.
  Child(const std::string& path, const std::map<std::string, std::string>& env,
        const std::string& stderr_path, const std::string& cwd = "")
      : Child(std::vector<std::string>{path}, env, stderr_path, cwd) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (128 + signal when a signal ended it), or -1 when it is still running
  // after timeout_ms (it is left running: the destructor ends it).
  int Wait(int timeout_ms);
  // Asks it to end (SIGTERM) and waits up to grace_ms; the destructor kills it if need be.
  void Terminate(int grace_ms);

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // once reaped
};

class XvfbSession {
 public:
  // Starts Xvfb on a free display of that size and connects to it; ok() says whether that
  // worked.
  explicit XvfbSession(const std::string& screen = "1600x1200x24");
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Starts a window manager (openbox) on this display and waits until it manages windows;
  // false when it does not within 10 s.
  bool StartWindowManager();
  const std::string& display_name() const { return name_; }

  // The top-level window titled "Vexalune" of process `pid` once it is mapped, 0 after
  // timeout_ms. By process, because the last program's window may still be listed for a
  // moment after that program has exited.
  unsigned long WaitForWindow(pid_t pid, int timeout_ms);
  // Each false when the window was gone (an X error came back).
  bool Focus(unsigned long window);
  bool RequestClose(unsigned long window);
  // Maps a window of our own and gives it the focus: the program's window loses it.
  bool StealFocus();

  // Whether the pointer the screen shows now has any visible pixel (a program that hides it
  // puts an empty one over its window).
  bool PointerShown();
  // The window's title; empty when it is gone.
  std::string Title(unsigned long window);
  // Where the window's inside lies on the screen; false when the window is gone.
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  bool Geometry(unsigned long window, Rect* r);
  // Where the window's frame lies on the screen: its inside and the frame the window manager
  // says it drew around it (_NET_FRAME_EXTENTS); false until the window manager has said.
  bool FrameGeometry(unsigned long window, Rect* r);
  // The window's pixels, 0xRRGGBB, row by row; empty when the window is gone.
  std::vector<std::uint32_t> Grab(unsigned long window, int* w, int* h);
  // The same as an RGB PNG file, to look at; false when it cannot.
  bool GrabPng(unsigned long window, const std::string& path);

  // Runs xdotool with `args` (words split at spaces) on this display; its exit status, or
  // -1 when it had not finished after timeout_ms (it is then killed).
  int Xdotool(const std::string& args, int timeout_ms = 30000);

 private:
  Child* server_ = nullptr;
  Child* window_manager_ = nullptr;
  std::string name_;
  void* display_ = nullptr;  // Display*
  unsigned long thief_ = 0;
};

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> index;  // one palette index per pixel
  unsigned char at(int x, int y) const { return index[y * width + x]; }
};
// Reads an indexed PNG; width 0 when it cannot.
Png ReadIndexedPng(const std::string& path);
// Reads an 8-bit RGB PNG as 0xRRGGBB pixels, row by row; width 0 when it cannot (or when it
// is not RGB).
struct RgbPng {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
RgbPng ReadRgbPng(const std::string& path);

}  // namespace vxtest
