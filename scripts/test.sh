#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test: the desktop build's
# (unit tests, the golden runs of the real binary), then the web page's in Debian's headless
# chromium (scripts/web.sh test, which builds the page and reuses this desktop build).
# CMake options given here go to both builds. VEXALUNE_BROWSER_TESTS=off leaves the browser out
# (a sanitizer build, whose options mean nothing to the page's).
#
# One line per step, and a last line that says what passed, or what failed and where its log
# is; the tests' own output is in $BUILD_DIR/logs/ctest.log and build-web/logs/browser-tests.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
web=${WEB_BUILD_DIR:-$root/build-web}
. "$root/scripts/steps.sh"
steps_begin test.sh
case "${VEXALUNE_BROWSER_TESTS:-on}" in
  on | off) ;;
  *) echo "test.sh: VEXALUNE_BROWSER_TESTS is on or off, not '$VEXALUNE_BROWSER_TESTS'" >&2; exit 2 ;;
esac
BUILD_DIR=$build "$root/scripts/build.sh" "$@"

log=$build/logs/ctest.log
ctest_status=0
step "running the desktop tests" "$log" ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" ||
  ctest_status=$?
# ctest's own closing lines, which CI reads: "100% tests passed, 0 tests failed out of 465".
grep -E '^[0-9]+% tests passed|^Total Test time' "$log" || true
total=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
if [ "$ctest_status" -ne 0 ]; then
  failed=$(grep -oE '[0-9]+ tests failed out of' "$log" | grep -oE '^[0-9]+' || true)
  steps_summary "${failed:-some} of $total desktop tests failed after $(steps_time $((SECONDS - STEPS_START))); their output is in $log"
  exit 1
fi

if [ "${VEXALUNE_BROWSER_TESTS:-on}" = off ]; then
  steps_summary "$total desktop tests passed in $(steps_time $((SECONDS - STEPS_START))) (browser tests left out: VEXALUNE_BROWSER_TESTS=off)"
  exit 0
fi
browser_log=$web/logs/browser-tests.log
browser_summary=$web/logs/browser-tests.summary  # web.sh's count: "21 browser tests passed"
if ! BUILD_DIR=$build WEB_BUILD_DIR=$web "$root/scripts/web.sh" test "$@"; then
  if [ -s "$browser_summary" ]; then
    steps_summary "$total desktop tests passed; $(cat "$browser_summary"); their output is in $browser_log"
    exit 1
  fi
  exit 1  # a step of web.sh failed: the line that ends the run names it
fi
steps_summary "$total desktop tests and $(cat "$browser_summary") in $(steps_time $((SECONDS - STEPS_START)))"
