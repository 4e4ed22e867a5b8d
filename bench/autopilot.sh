#!/usr/bin/env bash
# Writes a script of real play for the benchmarks that run the whole game: the autopilot
# (bench/game/autopilot.cpp) plays SECONDS of the real game on a fast machine, steering under
# the meteors and shooting them, and records every key it typed with its machine time; the
# script replays that same game exactly, paced or fast, in a window or headless, and ends it
# with Esc at SECONDS. The autopilot's line (shots, score, still alive) goes to stderr.
#
# Usage: bench/autopilot.sh BUILD_DIR SECONDS OUT_SCRIPT [BOOT_TIME]
#   BOOT_TIME (default 1000) seeds the meteors; the script sets it itself ("time" line).
#   Exits 1 when the game was lost before SECONDS (the script is still written).
set -euo pipefail
build=${1:?usage: autopilot.sh BUILD_DIR SECONDS OUT_SCRIPT [BOOT_TIME]}
seconds=${2:?usage: autopilot.sh BUILD_DIR SECONDS OUT_SCRIPT [BOOT_TIME]}
out=${3:?usage: autopilot.sh BUILD_DIR SECONDS OUT_SCRIPT [BOOT_TIME]}
boot=${4:-1000}
build=$(cd "$build" && pwd)
case $out in /*) ;; *) out=$PWD/$out ;; esac
pilot=$build/bench/game/autopilot
[[ -x $pilot && -f $build/run/stars.gif ]] || { echo "autopilot.sh: build the autopilot and the data files first" >&2; exit 2; }
"$pilot" "$build/run" "$seconds" "$boot" "$out" 2>/dev/null | grep '^autopilot:' >&2
