#!/usr/bin/env bash
# Installs what building and playing need, builds the game, its data files and its demo (nothing else)
# into build/ (or $BUILD_DIR), and starts the game in a window. Arguments go to the game
# (scripts/play.sh --scale 2). The first run takes about a minute, a later one a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
log=$build/play.log
step() { printf '[%s/4] %s\n' "$1" "$2"; }

step 1 "Looking for a display to open the window on"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop" >&2
  echo "session, or build with scripts/build.sh and run build/vexalune --host headless." >&2
  exit 1
fi

step 2 "Checking the Debian packages for building and playing"
"$root/scripts/install-deps.sh" play

# Configured once; afterwards ninja re-runs CMake itself whenever a CMakeLists.txt changes.
step 3 "Building the game and its data files in ${build#"$root"/}"
mkdir -p "$build"
if [ ! -f "$build/build.ninja" ] ||
   ! grep -q '^VEXALUNE_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DVEXALUNE_TESTS=OFF -DVEXALUNE_BENCH=OFF >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; echo "play.sh: configuring failed; the whole log is $log" >&2; exit 1; }
fi
cmake --build "$build" --target vexalune data demo >>"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "play.sh: building failed; the whole log is $log" >&2; exit 1; }

step 4 "Starting Vexalune (Esc leaves; vexalune --help lists the keys and settings)"
exec "$build/vexalune" "$@"
