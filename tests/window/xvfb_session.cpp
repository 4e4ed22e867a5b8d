#include "tests/window/xvfb_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vxtest {
namespace {

Display* D(void* d) { return static_cast<Display*>(d); }

// Windows come and go while the tests look at them (the last program's window may be gone
// between listing it and asking its name); Xlib's default answer to that is to exit.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

unsigned long FindNamed(Display* d, Window w, const char* name) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    const bool match = std::strcmp(title, name) == 0;
    XFree(title);
    if (match) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindNamed(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

XvfbSession::XvfbSession() {
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = fork();
  if (server_ == 0) {
    // Gone with the test even when it dies without its clean-up: a server left behind would
    // hold ctest's output pipe open, and ctest would wait for it for ever.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  ssize_t got = 0;
  // Xvfb writes the display number it chose once it is ready for clients.
  while (got < static_cast<ssize_t>(sizeof buf) - 1) {
    ssize_t r = read(fds[0], buf + got, sizeof buf - 1 - got);
    if (r <= 0) break;
    got += r;
    if (std::memchr(buf, '\n', got)) break;
  }
  close(fds[0]);
  if (got <= 0) return;
  name_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
  setenv("DISPLAY", name_.c_str(), 1);
  XSetErrorHandler(IgnoreXErrors);
  display_ = XOpenDisplay(name_.c_str());
}

XvfbSession::~XvfbSession() {
  if (display_) XCloseDisplay(D(display_));
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

unsigned long XvfbSession::WaitForWindow(int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    XSync(D(display_), False);
    if (unsigned long w = FindNamed(D(display_), DefaultRootWindow(D(display_)), "Vexalune"))
      return w;
    SleepMs(20);
  }
  return 0;
}

void XvfbSession::Focus(unsigned long window) {
  XSetInputFocus(D(display_), window, RevertToParent, CurrentTime);
  XSync(D(display_), False);
}

void XvfbSession::RequestClose(unsigned long window) {
  Display* d = D(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

void XvfbSession::StealFocus() {
  Display* d = D(display_);
  if (!thief_) {
    thief_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(d, thief_);
    XSync(d, False);
    for (int i = 0; i < 100; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, thief_, &a) && a.map_state == IsViewable) break;
      SleepMs(10);
    }
  }
  XSetInputFocus(d, thief_, RevertToParent, CurrentTime);
  XSync(d, False);
}

Child::Child(const std::string& path, const std::map<std::string, std::string>& env,
             const std::string& stderr_path, const std::string& cwd) {
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the game's "Loading" line
    for (const auto& [k, v] : env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Child::Wait(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    SleepMs(10);
  }
  return -1;
}

int Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Png ReadIndexedPng(const std::string& path) {
  Png out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8) {
      const int w = static_cast<int>(png_get_image_width(png, info));
      const int h = static_cast<int>(png_get_image_height(png, info));
      png_bytepp rows = png_get_rows(png, info);
      out.index.resize(static_cast<std::size_t>(w) * h);
      for (int y = 0; y < h; ++y) std::memcpy(&out.index[y * w], rows[y], w);
      out.width = w;
      out.height = h;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return out;
}

}  // namespace vxtest
