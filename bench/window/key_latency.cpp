// Key to picture, measured from outside the program, as a player's eye would: a key sent
// through XTest at a random moment, and the time until the window's pixels where the ship
// sits change, read back from the X server each time it reports the window damaged
// (XDamage). Left and Right take turns, so the ship (or bare_keys' block) steps one pixel
// and back. A key the picture does not answer within 400 ms (the game lost: Game over
// freezes it) is not counted; after two in a row F2 starts a new game. A first Space starts
// the game held under its prompt (--no-demo).
//
//   key_latency type TITLE KEYS OUT   types KEYS keys on the first window whose name starts
//                                     with TITLE, writes "sent_us seen_us" a line to OUT
//                                     (CLOCK_MONOTONIC), prints the figures, ends with Esc
//   key_latency split OUT TIMINGS     the same keys against the game's own --timings file:
//                                     where the time went, hand-over by hand-over
//   key_latency pacing TIMINGS [FLOOR [SHOWN]]
//                                     which machine frames the window showed, and when,
//                                     beside the bare presenter's present intervals (FLOOR,
//                                     bare_sdl --presents; "-" for none); SHOWN gets a line
//                                     per frame taken (bench/window/pacing.h)
//   key_latency probe TITLE SECONDS OUT
//                                     while the game plays on (real play, every refresh
//                                     presented), taps X, a key the game does nothing with,
//                                     at random moments for SECONDS, and notes each time the X
//                                     server reports the window damaged: "key WALL" and
//                                     "shown WALL" lines to OUT
//   key_latency waits OUT TIMINGS     those against the game's --timings: how long each key
//                                     waited for the window to take it, and each frame's
//                                     scan-out to its picture on the screen
#include "bench/window/pacing.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

using bench::pacing::Percentile;

void PrintFigure(const char* what, const std::vector<double>& ms) {
  std::printf("%-56s median %7.2f ms  p99 %7.2f ms  min %7.2f  max %7.2f  (%zu)\n", what, Percentile(ms, 0.5),
              Percentile(ms, 0.99), Percentile(ms, 0), Percentile(ms, 1), ms.size());
}

Window FindWindow(Display* dpy, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    const bool match = std::strncmp(name, title.c_str(), title.size()) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindWindow(dpy, children[i], title);
  if (children) XFree(children);
  return found;
}

struct Band {
  int x, y, w, h;
};

std::vector<std::uint32_t> Grab(Display* dpy, Window win, const Band& b) {
  std::vector<std::uint32_t> px;
  XImage* img = XGetImage(dpy, win, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h), AllPlanes, ZPixmap);
  if (!img) return px;
  px.reserve(static_cast<std::size_t>(b.w * b.h));
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) px.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)));
  XDestroyImage(img);
  return px;
}

void Tap(Display* dpy, KeySym sym, bool down) {
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, 0);
  XFlush(dpy);
}

// The display, with XTEST and DAMAGE (the damage events' base in *damage_event), or null
// with a line on stderr.
Display* OpenDisplay(int* damage_event) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("key_latency: cannot open the display\n", stderr);
    return nullptr;
  }
  int ev_base = 0, err_base = 0, major = 0, minor = 0, dmg_err = 0;
  if (!XTestQueryExtension(dpy, &ev_base, &err_base, &major, &minor) || !XDamageQueryExtension(dpy, damage_event, &dmg_err)) {
    std::fputs("key_latency: the X server has no XTEST or DAMAGE extension\n", stderr);
    XCloseDisplay(dpy);
    return nullptr;
  }
  // A window that goes away under our feet (an OpenGL renderer replaces the first window it
  // is given) is looked for again, not an error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return dpy;
}

// The first window whose name starts with title, once it is shown (for up to 20 s), or 0 with
// a line on stderr.
Window WaitForWindow(Display* dpy, const std::string& title) {
  XWindowAttributes wa{};
  for (int i = 0; i < 400; ++i) {
    const Window win = FindWindow(dpy, DefaultRootWindow(dpy), title);
    if (win && XGetWindowAttributes(dpy, win, &wa) && wa.map_state == IsViewable) return win;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "key_latency: no window named %s...\n", title.c_str());
  return 0;
}

// The window once it is shown and has had settle_ms to settle (the program drawing its first
// pictures, the window manager placing it), looked for again (it may have been replaced),
// raised and given the keyboard; or 0 with a line on stderr.
Window FocusWindow(Display* dpy, const std::string& title, int settle_ms) {
  if (!WaitForWindow(dpy, title)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  const Window win = FindWindow(dpy, DefaultRootWindow(dpy), title);
  if (!win) {
    std::fprintf(stderr, "key_latency: the window named %s... went away\n", title.c_str());
    return 0;
  }
  XRaiseWindow(dpy, win);
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  XSync(dpy, False);
  return win;
}

int Type(const std::string& title, int keys, const std::string& out_path) {
  int dmg_ev = 0;
  Display* dpy = OpenDisplay(&dmg_ev);
  if (!dpy) return 1;
  // Then a key starts the game held under its prompt (--no-demo), and the game its first
  // pictures.
  const Window win = FocusWindow(dpy, title, 2500);
  if (!win) return 1;
  XWindowAttributes wa{};
  XGetWindowAttributes(dpy, win, &wa);
  Tap(dpy, XK_space, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Tap(dpy, XK_space, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // The rows of the ship (170 to 179 of 200) over the columns it steps in; the picture fills
  // a 4:3 window.
  const Band band{wa.width * 100 / 320, wa.height * 170 / 200, wa.width * 100 / 320, wa.height * 10 / 200};
  Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  if (!out) {
    std::perror(out_path.c_str());
    return 1;
  }
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> gap_us(60000, 160000);
  const int fd = ConnectionNumber(dpy);
  auto drain = [&] {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == dmg_ev + XDamageNotify) XDamageSubtract(dpy, damage, None, None);
    }
  };
  std::vector<double> ms;
  int misses = 0, lost = 0;
  for (int i = 0, left = 1; static_cast<int>(ms.size()) < keys && lost < keys; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(rng)));
    drain();
    const std::vector<std::uint32_t> before = Grab(dpy, win, band);
    const KeySym sym = left ? XK_Left : XK_Right;
    const std::uint64_t sent = NowUs();
    Tap(dpy, sym, true);
    std::uint64_t seen = 0;
    while (!seen && NowUs() - sent < 400000) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd, &fds);
      timeval tv{0, 20000};
      if (!XPending(dpy)) select(fd + 1, &fds, nullptr, nullptr, &tv);
      bool damaged = false;
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == dmg_ev + XDamageNotify) damaged = true;
      }
      if (!damaged) continue;
      const std::uint64_t t = NowUs();
      XDamageSubtract(dpy, damage, None, None);
      if (Grab(dpy, win, band) != before) seen = t;
    }
    Tap(dpy, sym, false);
    if (!seen) {
      ++lost;
      if (++misses >= 2) {
        // Game over: a new game, and its first pictures.
        Tap(dpy, XK_F2, true);
        Tap(dpy, XK_F2, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        misses = 0;
      }
      continue;
    }
    misses = 0;
    left = !left;
    std::fprintf(out, "%" PRIu64 " %" PRIu64 "\n", sent, seen);
    ms.push_back(static_cast<double>(seen - sent) / 1000.0);
  }
  std::fclose(out);
  // Held for a few frames: the game reads one key code a frame, and a release in the same
  // frame would take the press's place.
  Tap(dpy, XK_Escape, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Tap(dpy, XK_Escape, false);
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  PrintFigure((title + ": key to picture").c_str(), ms);
  if (lost) std::printf("%s: %d keys unanswered (game over) and left out\n", title.c_str(), lost);
  return ms.empty() ? 1 : 0;
}

using bench::pacing::Line;

// The first line of this kind at or after wall, or null.
const Line* After(const std::vector<Line>& lines, const char* kind, std::uint64_t wall) {
  for (const Line& l : lines)
    if (l.kind == kind && l.wall >= wall) return &l;
  return nullptr;
}

// A frame the window showed: its scan-out, its take and its present, in the timings' order
// (a new game counts its frames from 0 again, so frames are matched as they come).
struct Shown {
  std::uint64_t frame = 0, scan_wall = 0, scan_us = 0, take_wall = 0, present_wall = 0;
};

int Split(const std::string& sent_path, const std::string& timings_path) {
  std::ifstream timings(timings_path);
  const std::vector<Line> lines = bench::pacing::ReadTimings(timings);
  std::vector<Shown> shown;
  std::map<std::uint64_t, const Line*> scanout;
  for (const Line& l : lines) {
    if (l.kind == "scanout") scanout[l.b] = &l;
    if (l.kind == "take" && scanout.count(l.a))
      shown.push_back({l.a, scanout[l.a]->wall, scanout[l.a]->a, l.wall, 0});
    if (l.kind == "present" && !shown.empty() && shown.back().frame == l.a) shown.back().present_wall = l.wall;
  }
  std::vector<double> total, to_key, key_to_byte, game, scan_to_take, scan_to_present, present_to_seen;
  std::ifstream in(sent_path);
  std::uint64_t sent = 0, seen = 0;
  auto ms = [](std::uint64_t from, std::uint64_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / 1000.0;
  };
  while (in >> sent >> seen) {
    const Line* key = After(lines, "key", sent);
    const Line* byte = key ? After(lines, "byte", key->wall) : nullptr;
    // The frame on the screen when the change was seen: the last one presented before it.
    const Shown* frame = nullptr;
    for (const Shown& f : shown)
      if (f.present_wall && f.take_wall <= seen) frame = &f;
    if (!key || !byte || !frame || frame->scan_us < byte->a) continue;
    total.push_back(ms(sent, seen));
    to_key.push_back(ms(sent, key->wall));
    key_to_byte.push_back(ms(key->wall, byte->wall));
    game.push_back(ms(byte->a, frame->scan_us));
    scan_to_take.push_back(ms(frame->scan_wall, frame->take_wall));
    scan_to_present.push_back(ms(frame->scan_wall, frame->present_wall));
    present_to_seen.push_back(ms(frame->present_wall, seen));
  }
  PrintFigure("key to picture (the keys matched)", total);
  PrintFigure("  XTest to the window's key event", to_key);
  PrintFigure("  key event to the byte delivered", key_to_byte);
  PrintFigure("  the game's: byte to scan-out (machine time)", game);
  PrintFigure("  scan-out to the window taking it", scan_to_take);
  PrintFigure("  scan-out to its present returned", scan_to_present);
  PrintFigure("  present returned to the change seen", present_to_seen);
  return total.empty() ? 1 : 0;
}

std::vector<Line> ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  if (!*ok) std::fprintf(stderr, "key_latency: cannot read %s\n", path.c_str());
  return bench::pacing::ReadTimings(in);
}

void PrintPacing(const char* what, const bench::pacing::Figures& f, double period_ms) {
  using bench::pacing::Percentile;
  char one_in[32] = "";
  if (f.skipped) std::snprintf(one_in, sizeof one_in, " (1 in %.1f)", static_cast<double>(f.spanned) / f.skipped);
  std::printf("%s: %" PRIu64 " machine frames; %" PRIu64 " presented, %" PRIu64
              " taken and not drawn again (the picture on screen already), %" PRIu64 " never taken%s\n",
              what, f.spanned, f.presented, f.same, f.skipped, one_in);
  std::printf("%s: the most skipped in a row %" PRIu64, what, f.longest_skip_run);
  if (!f.shown_between_skips.empty())
    std::printf("; frames shown between two skips: median %.0f, min %.0f, max %.0f",
                Percentile(f.shown_between_skips, 0.5), Percentile(f.shown_between_skips, 0),
                Percentile(f.shown_between_skips, 1));
  std::printf("\n");
  PrintFigure((std::string(what) + ": present interval").c_str(), f.intervals_ms);
  PrintFigure((std::string(what) + ": scan-out to the window taking it").c_str(), f.scan_to_take_ms);
  PrintFigure((std::string(what) + ": scan-out to its present returned").c_str(), f.scan_to_present_ms);
  PrintFigure((std::string(what) + ": taken to its present returned").c_str(), f.take_to_present_ms);
  std::printf("%s: %" PRIu64 " intervals over frames not drawn again (left out above); %" PRIu64
              " late (1.5 periods of %.2f ms or more)\n",
              what, f.over_same, f.late, period_ms);
}

// The window's pacing in a run of real play, beside the bare presenter's in the same run
// (FLOOR: bare_sdl --presents, a present at every refresh), which gives the display's period.
int Pacing(const std::string& timings_path, const std::string& floor_path, const std::string& shown_path) {
  namespace pacing = bench::pacing;
  bool ok = true;
  double period_ms = 0;
  if (!floor_path.empty() && floor_path != "-") {
    const std::vector<Line> floor_lines = ReadFile(floor_path, &ok);
    const pacing::Figures floor = pacing::Analyse(floor_lines, 0);
    if (!ok || floor.intervals_ms.size() < 2) {
      std::fputs("key_latency: no presents in the floor's file\n", stderr);
      return 1;
    }
    period_ms = pacing::Percentile(floor.intervals_ms, 0.5);
    PrintFigure("pacing, the bare presenter: present interval", floor.intervals_ms);
    std::vector<double> call_ms;
    for (const Line& l : floor_lines)
      if (l.kind == "present") call_ms.push_back(static_cast<double>(l.b) / 1000.0);
    PrintFigure("pacing, the bare presenter: its draw and present", call_ms);
    std::printf("pacing, the bare presenter: period %.2f ms (%.1f Hz), %" PRIu64
                " late of %zu\n",
                period_ms, 1000.0 / period_ms, floor.late, floor.intervals_ms.size());
  }
  const std::vector<Line> lines = ReadFile(timings_path, &ok);
  // A window on a display that keeps no refresh says so, and shows each frame as it comes:
  // its intervals are the machine's, not the bare presenter's SDL stand-in for a refresh.
  for (const Line& l : lines)
    if (l.kind == "refresh" && l.a == 0) {
      period_ms = 0;
      std::printf("pacing: the display keeps no refresh; the window shows each frame as it comes\n");
    }
  const pacing::Figures f = pacing::Analyse(lines, period_ms);
  if (!ok || f.taken < 2) {
    std::fputs("key_latency: no frames in the timings\n", stderr);
    return 1;
  }
  if (period_ms <= 0) period_ms = pacing::Percentile(f.intervals_ms, 0.5);
  PrintPacing("pacing", f, period_ms);
  // The steady part: the window's first 2 s (its start-up, the window manager mapping it,
  // the game's first pictures) left out, as cpu_of --steady leaves them out.
  std::vector<Line> steady;
  for (const Line& l : lines)
    if (l.wall >= lines.front().wall + 2000000) steady.push_back(l);
  PrintPacing("pacing, from 2 s on", pacing::Analyse(steady, period_ms), period_ms);
  if (!shown_path.empty()) {
    std::ofstream out(shown_path);
    out << "# frame present_us interval_us skipped_before (present_us 0: not drawn again)\n";
    pacing::WriteShown(lines, out);
    if (!out) {
      std::fprintf(stderr, "key_latency: cannot write %s\n", shown_path.c_str());
      return 1;
    }
  }
  return 0;
}

// Taps X on the window now and then, while it plays on, to learn how long a key waits for the
// window thread in real play (it takes events only between its presents).
int Probe(const std::string& title, int seconds, const std::string& out_path) {
  int dmg_ev = 0;
  Display* dpy = OpenDisplay(&dmg_ev);
  if (!dpy) return 1;
  const Window win = FocusWindow(dpy, title, 1000);
  if (!win) return 1;
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  if (!out) {
    std::perror(out_path.c_str());
    return 1;
  }
  // Each time the X server reports the window damaged: a picture has reached the screen.
  Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
  XSync(dpy, False);
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> gap_us(120000, 280000);
  const std::uint64_t end = NowUs() + static_cast<std::uint64_t>(seconds) * 1000000;
  std::uint64_t next_key = NowUs() + static_cast<std::uint64_t>(gap_us(rng)), key_up = 0;
  const int fd = ConnectionNumber(dpy);
  while (NowUs() < end) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == dmg_ev + XDamageNotify) {
        std::fprintf(out, "shown %" PRIu64 "\n", NowUs());
        XDamageSubtract(dpy, damage, None, None);
      }
    }
    const std::uint64_t now = NowUs();
    if (key_up && now >= key_up) {
      Tap(dpy, XK_x, false);
      key_up = 0;
    }
    if (now >= next_key) {
      Tap(dpy, XK_x, true);
      std::fprintf(out, "key %" PRIu64 "\n", now);
      key_up = now + 30000;
      next_key = now + static_cast<std::uint64_t>(gap_us(rng));
    }
    const std::uint64_t due = std::min(next_key, key_up ? key_up : next_key);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    const std::uint64_t left = due > NowUs() ? due - NowUs() : 0;
    timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
  }
  if (key_up) Tap(dpy, XK_x, false);
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return std::fclose(out) == 0 ? 0 : 1;
}

int Waits(const std::string& sent_path, const std::string& timings_path) {
  bool ok = true;
  const std::vector<Line> lines = ReadFile(timings_path, &ok);
  std::ifstream in(sent_path);
  std::vector<std::uint64_t> keys, shown;
  std::string kind;
  std::uint64_t wall = 0;
  while (in >> kind >> wall) (kind == "key" ? keys : shown).push_back(wall);
  std::vector<double> wait, to_shown, take_to_shown;
  for (std::uint64_t sent : keys)
    for (const Line& l : lines)
      if (l.kind == "key" && l.b == 1 && l.wall >= sent) {
        if (l.wall - sent < 500000) wait.push_back(static_cast<double>(l.wall - sent) / 1000.0);
        break;
      }
  // Each picture the window put out: the first damage the X server reported after the window
  // took its frame, the moment it reached the screen, whenever the present returned.
  std::uint64_t scan_frame = 0, scan_wall = 0, taken_scan_wall = 0, take_wall = 0, taken = ~0ull;
  for (const Line& l : lines) {
    if (l.kind == "scanout") scan_frame = l.b, scan_wall = l.wall;
    if (l.kind == "take") {
      taken = scan_frame == l.a ? l.a : ~0ull;  // the newest frame only: its scan-out is known
      taken_scan_wall = scan_wall;
      take_wall = l.wall;
    }
    if (l.kind == "present" && l.a == taken) {
      const auto d = std::lower_bound(shown.begin(), shown.end(), take_wall);
      if (d != shown.end() && *d <= l.wall + 1000) {
        to_shown.push_back(static_cast<double>(*d - taken_scan_wall) / 1000.0);
        take_to_shown.push_back(static_cast<double>(*d - take_wall) / 1000.0);
      }
      taken = ~0ull;
    }
  }
  PrintFigure("a key in real play: XTest to the window's key event", wait);
  PrintFigure("real play: scan-out to the picture on screen (XDamage)", to_shown);
  PrintFigure("real play: taken to the picture on screen (XDamage)", take_to_shown);
  return ok && !wait.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "type" && argc == 5) return Type(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "split" && argc == 4) return Split(argv[2], argv[3]);
  if (mode == "pacing" && argc >= 3 && argc <= 5)
    return Pacing(argv[2], argc > 3 ? argv[3] : "", argc > 4 ? argv[4] : "");
  if (mode == "probe" && argc == 5) return Probe(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "waits" && argc == 4) return Waits(argv[2], argv[3]);
  std::fputs("usage: key_latency type TITLE KEYS OUT | split OUT TIMINGS | pacing TIMINGS [FLOOR [SHOWN]] | "
             "probe TITLE SECONDS OUT | waits OUT TIMINGS\n", stderr);
  return 2;
}
