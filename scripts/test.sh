#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test: the desktop build's
# (unit tests, the golden runs of the real binary), then the web page's in Debian's headless
# chromium (scripts/web.sh test, which builds the page and reuses this desktop build).
# CMake options given here go to both builds. VEXALUNE_BROWSER_TESTS=off leaves the browser out
# (a sanitizer build, whose options mean nothing to the page's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build "$root/scripts/build.sh" "$@"
(cd "$build" && ctest --output-on-failure --timeout 300 -j "$(nproc)")
case "${VEXALUNE_BROWSER_TESTS:-on}" in
  off) echo "test.sh: browser tests left out (VEXALUNE_BROWSER_TESTS=off)" ;;
  on) BUILD_DIR=$build "$root/scripts/web.sh" test "$@" ;;
  *) echo "test.sh: VEXALUNE_BROWSER_TESTS is on or off, not '$VEXALUNE_BROWSER_TESTS'" >&2; exit 2 ;;
esac
