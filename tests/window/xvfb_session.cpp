/*
 * Runs programs under a private Xvfb display and lets tests drive and inspect their windows. Child
 * forks each program into its own process group and reaps it; the session starts the server
 * through it, reads the chosen display number from a pipe, then connects. Window calls share that
 * one connection and the process-wide count of X errors, which several compare before and after a
 * sync to tell whether their requests failed. The window calls need an open connection.
 * Screenshots and PNG files of RGB pixels both become 0xRRGGBB values, so they can be compared
 * directly.
 */
#include "tests/window/xvfb_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace vxtest {
namespace {

using Clock = std::chrono::steady_clock;

Display* D(void* d) { return static_cast<Display*>(d); }

// Windows come and go while the tests look at them: the last program's window may be gone
// between listing it and asking its name, or a program may exit while a test focuses its
// window. Xlib's default answer to any error is to exit the test, which leaves its children
// and ctest waiting; the requests' results say what failed, and the count says whether a
// request the caller cares about did.
int g_x_errors = 0;
// The count only grows, so a caller saves it, sends its requests, calls XSync and compares.
// Without the sync an error could arrive after the comparison, or be charged to a later call.
int RecordXError(Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A window's property of 32-bit items (Xlib hands them back as longs): up to `count` of them,
// none when it is not set or not of that type.
std::vector<long> Property(Display* d, Window w, const char* name, Atom type, long count) {
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, count, False, type, &got, &format, &n, &after,
                         &data) == Success &&
      data && got == type && format == 32) {
    // Format 32 data comes as an array of long, 8 bytes an item on 64-bit Linux, so reading it as
    // 32-bit integers would give wrong values.
    const long* p = reinterpret_cast<const long*>(data);
    items.assign(p, p + n);
  }
  if (data) XFree(data);
  return items;
}

// The process that made a window, from the _NET_WM_PID that SDL sets; 0 when unknown.
long WindowPid(Display* d, Window w) {
  const std::vector<long> pid = Property(d, w, "_NET_WM_PID", XA_CARDINAL, 1);
  return pid.size() == 1 ? pid[0] : 0;
}

// Searches depth first from w and returns the first viewable window with the title prefix and pid,
// or 0. The whole tree is walked because a window manager may put a program's window inside a
// frame, where it is no longer a direct child of the root.
unsigned long FindNamed(Display* d, Window w, const char* name, long pid) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    // The title starts with the name; the rest is the window's hint and state.
    const bool match = std::strncmp(title, name, std::strlen(name)) == 0;
    XFree(title);
    if (match && WindowPid(d, w) == pid) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindNamed(d, children[i], name, pid);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

// An empty value in env unsets that variable; the rest of the environment is inherited. An fd3 of
// 0 or more becomes descriptor 3 in the program, and an empty stderr_path leaves stderr as the
// test's own.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& stderr_path, const std::string& cwd, int fd3) {
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Killed by the kernel when the test dies without its clean-up (an exit from inside a
    // library, a crash, ctest's timeout): a child left behind holds ctest's output pipe
    // open, and ctest waits for it for ever. A parent gone before the prctl is caught too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    // Leading its own group lets a single kill of -pid_ reach the program's descendants as well,
    // as long as they stay in that group.
    setpgid(0, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);  // the game's "Loading" line
    if (!stderr_path.empty()) {
      const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err >= 0 ? err : null, 2);
    }
    // dup2 onto 3 gives a copy without close-on-exec, but dup2(3, 3) would change nothing and
    // leave the flag set, so that case clears it by hand.
    if (fd3 == 3) fcntl(3, F_SETFD, 0);
    else if (fd3 >= 0) dup2(fd3, 3);
    // Runs after descriptor 3 is in place, and spares it only when one was asked for. Other
    // inherited descriptors, such as the test's X connection, do not reach the program.
    close_range(fd3 >= 0 ? 4 : 3, ~0U, 0);
    for (const auto& [k, v] : env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, so Wait then reports 127. _exit skips the exit handlers and
    // stdio buffers copied from the test.
    _exit(127);
  }
  // Set here as well, so that a kill of the group right away finds it.
  if (pid_ > 0) setpgid(pid_, pid_);
}

// pid_ is positive only while the child is unreaped, so these kills cannot hit a reused pid. After
// SIGKILL the blocking waitpid leaves no zombie.
Child::~Child() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Returns the exit code, or 128 plus the signal number (SIGKILL, 9, gives 137), or -1 if the child
// still runs at the deadline. The child is polled before the clock is checked, so Wait(0) is a
// single look. Once reaped, later calls return the saved status.
int Child::Wait(int timeout_ms) {
  if (pid_ <= 0) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Anything the program left in its group goes with it.
      kill(-pid_, SIGKILL);
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (Clock::now() >= deadline) return -1;
    SleepMs(10);
  }
}

// Signals only the program itself, to let it clean up. If the grace time runs out it is still
// running, and the destructor kills it.
void Child::Terminate(int grace_ms) {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Wait(grace_ms);
}

XvfbSession::XvfbSession(const std::string& screen) {
  int fds[2];
  // Close-on-exec keeps both ends out of other programs; Child passes the write end to Xvfb as
  // descriptor 3.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  server_ = new Child({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
                       "tcp"},
                      {}, "/dev/null", "", fds[1]);
  // The test must drop its own write end, or read would never see end of file if Xvfb died before
  // writing.
  close(fds[1]);
  char buf[32] = {};
  std::size_t got = 0;
  // Xvfb writes the display number it chose once it is ready for clients; a busy machine
  // may take seconds, a broken one never.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Output may come in pieces, so reading goes on until the newline. At most 31 bytes are taken,
  // which keeps the last byte zero for strcspn.
  while (got < sizeof buf - 1 && !std::memchr(buf, '\n', got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t r = read(fds[0], buf + got, sizeof buf - 1 - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fds[0]);
  if (!std::memchr(buf, '\n', got)) return;
  name_ = std::string(buf, std::strcspn(buf, "\n"));
  // "99\n" becomes ":99". Any earlier return leaves no connection open.
  name_.insert(name_.begin(), ':');
  setenv("DISPLAY", name_.c_str(), 1);
  XSetErrorHandler(RecordXError);
  display_ = XOpenDisplay(name_.c_str());
}

// The window manager goes first, while its server still runs, then the connection, then the
// server.
XvfbSession::~XvfbSession() {
  if (window_manager_) window_manager_->Terminate(5000);
  delete window_manager_;
  if (display_) XCloseDisplay(D(display_));
  if (server_) server_->Terminate(5000);  // lets it remove its lock file
  delete server_;
}

// Looks at least once, even with a zero timeout. Returns 0 if no viewable window of that process
// turns up in time.
unsigned long XvfbSession::WaitForWindow(pid_t pid, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    XSync(D(display_), False);
    if (unsigned long w = FindNamed(D(display_), DefaultRootWindow(D(display_)), "Vexalune", pid))
      return w;
    SleepMs(20);
  } while (Clock::now() < deadline);
  return 0;
}

// X reports errors asynchronously; the sync brings back one for this request, such as BadMatch for
// a window that is not viewable, before the counts are compared.
bool XvfbSession::Focus(unsigned long window) {
  const int errors = g_x_errors;
  XSetInputFocus(D(display_), window, RevertToParent, CurrentTime);
  XSync(D(display_), False);
  return g_x_errors == errors;
}

// Sends the message a window manager sends when the user clicks close. True means the request
// raised no error, not that the window has closed.
bool XvfbSession::RequestClose(unsigned long window) {
  Display* d = D(display_);
  const int errors = g_x_errors;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
  return g_x_errors == errors;
}

bool XvfbSession::StealFocus() {
  Display* d = D(display_);
  // The window is made once and reused. Mapping may take effect later, through a window manager,
  // and focusing an unviewable window is an error, so wait for it first. After ten seconds Focus
  // is tried anyway and its result tells.
  if (!thief_) {
    thief_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(d, thief_);
    XSync(d, False);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (XWindowAttributes a; Clock::now() < deadline; SleepMs(10))
      if (XGetWindowAttributes(d, thief_, &a) && a.map_state == IsViewable) break;
  }
  return Focus(thief_);
}

bool XvfbSession::PointerShown() {
  XFixesCursorImage* image = XFixesGetCursorImage(D(display_));
  if (!image) return false;
  bool shown = false;
  // The top byte of an ARGB pixel is its alpha: 0xFF000000 gives 255, a clear pixel 0. One pixel
  // that is not fully transparent counts as shown.
  for (int i = 0; i < image->width * image->height && !shown; ++i) shown = (image->pixels[i] >> 24) != 0;
  XFree(image);
  return shown;
}

std::string XvfbSession::Title(unsigned long window) {
  char* title = nullptr;
  std::string t;
  if (XFetchName(D(display_), window, &title) && title) {
    t = title;
    XFree(title);
  }
  return t;
}

bool XvfbSession::StartWindowManager() {
  if (!display_ || window_manager_) return false;
  window_manager_ = new Child(std::vector<std::string>{"openbox", "--sm-disable"},
                              std::map<std::string, std::string>{{"DISPLAY", name_}}, "/dev/null");
  // An EWMH window manager names its check window on the root once it has taken over.
  Display* d = D(display_);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    if (!Property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty()) return true;
    SleepMs(50);
  } while (Clock::now() < deadline && window_manager_->Wait(0) == -1);
  return false;
}

// Grows the client area by the frame's borders. A client at 100,120 of 640x400 with extents 1, 1,
// 20, 5 gives 99,100 and 642x425. False when the window has no such property.
bool XvfbSession::FrameGeometry(unsigned long window, Rect* r) {
  Rect inside;
  if (!Geometry(window, &inside)) return false;
  // Left, right, top, bottom.
  const std::vector<long> e = Property(D(display_), window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (e.size() != 4) return false;
  *r = {inside.x - static_cast<int>(e[0]), inside.y - static_cast<int>(e[2]), inside.w + static_cast<int>(e[0] + e[1]),
        inside.h + static_cast<int>(e[2] + e[3])};
  return true;
}

// The position comes from translating the window's own 0,0 to the root, since the x and y
// attributes are relative to the parent, which may be a frame.
bool XvfbSession::Geometry(unsigned long window, Rect* r) {
  Display* d = D(display_);
  const int errors = g_x_errors;
  XWindowAttributes a;
  Window child;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(d, window, &a) ||
      !XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return false;
  XSync(d, False);
  *r = {x, y, a.width, a.height};
  return g_x_errors == errors;
}

// Returns rows from top to bottom without padding. On failure the result is empty and w and h are
// left untouched.
std::vector<std::uint32_t> XvfbSession::Grab(unsigned long window, int* w, int* h) {
  Display* d = D(display_);
  std::vector<std::uint32_t> pixels;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) return pixels;
  XImage* image = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.resize(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) pixels[y * a.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  *w = a.width;
  *h = a.height;
  return pixels;
}

bool XvfbSession::GrabPng(unsigned long window, const std::string& path) {
  int w = 0, h = 0;
  const std::vector<std::uint32_t> pixels = Grab(window, &w, &h);
  if (pixels.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Set after setjmp and read after a possible longjmp, so it must be volatile to have a defined
  // value there. The row buffer is also made before setjmp, so an error jump does not skip its
  // destructor.
  volatile bool ok = false;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = pixels[y * w + x];
        // 0x123456 is written as the bytes 0x12, 0x34, 0x56.
        row[x * 3] = p >> 16 & 0xFF;
        row[x * 3 + 1] = p >> 8 & 0xFF;
        row[x * 3 + 2] = p & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. A false
  // result can leave a partial file.
  return std::fclose(f) == 0 && ok;
}

// Splits on whitespace alone, with no quoting, so an argument cannot contain a space. On a timeout
// it returns -1, and the destructor kills xdotool.
int XvfbSession::Xdotool(const std::string& args, int timeout_ms) {
  std::vector<std::string> argv{"xdotool"};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  Child xdotool(argv, {{"DISPLAY", name_}}, "");
  return xdotool.Wait(timeout_ms);
}

// Returns the raw palette indices, not colours. A file that cannot be read, or is not 8-bit
// palette, gives the empty result.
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
      // The rows belong to the png struct, so they are copied before it is destroyed. At 8 bits a
      // pixel is one byte, hence w bytes a row.
      for (int y = 0; y < h; ++y) std::memcpy(&out.index[y * w], rows[y], w);
      out.width = w;
      out.height = h;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return out;
}

// Accepts only 8-bit RGB without alpha; other files give the empty result.
RgbPng ReadRgbPng(const std::string& path) {
  RgbPng out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      const int w = static_cast<int>(png_get_image_width(png, info));
      const int h = static_cast<int>(png_get_image_height(png, info));
      png_bytepp rows = png_get_rows(png, info);
      out.pixels.resize(static_cast<std::size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out.pixels[static_cast<std::size_t>(y) * w + x] =
              static_cast<std::uint32_t>(rows[y][3 * x]) << 16 | rows[y][3 * x + 1] << 8 | rows[y][3 * x + 2];
      out.width = w;
      out.height = h;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return out;
}

}  // namespace vxtest
