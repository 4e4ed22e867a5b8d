#!/usr/bin/env bash
# What an export costs, timed from outside on real play: one autopilot game (bench/autopilot.sh)
# of SECONDS, exported on CORES cores only (taskset), RUNS times each, median wall time:
#   mp4:   the whole run to MP4 at 960x720 (H.264 and AAC);
#   gif:   its last 10 s as a GIF at 320x200 (the run before the clip is played too, fast);
#   gif10: a 10 s game to GIF at 320x200, whole.
# Each line gives the wall time, the speed against real time and the file's size.
#
# Usage: bench/export/export_cost.sh BUILD_DIR [SECONDS [RUNS [CORES]]]   (defaults 60 3 0,1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: export_cost.sh BUILD_DIR [SECONDS [RUNS [CORES]]]}" && pwd)
seconds=${2:-60}
runs=${3:-3}
cores=${4:-0,1}
bin=$build/vexalune
[[ -x $bin ]] || { echo "export_cost.sh: build vexalune first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$here/../autopilot.sh" "$build" "$seconds" long.script 2>&1
"$here/../autopilot.sh" "$build" 10 short.script 2>&1

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
measure() {  # NAME SECONDS_OF_PLAY OUT ARGS...
  local name=$1 play=$2 out=$3
  shift 3
  for _ in $(seq "$runs"); do
    rm -f "$out"
    /usr/bin/time -f %e -o wall.txt taskset -c "$cores" "$bin" "$@" --export "$out" >/dev/null
    cat wall.txt
  done | median >median.txt
  local wall
  wall=$(cat median.txt)
  awk -v n="$name" -v w="$wall" -v p="$play" -v b="$(stat -c %s "$out")" -v c="$cores" \
    'BEGIN {printf "%-6s %6.2f s wall on cores %s, %5.1fx real time, %8.0f KB\n", n, w, c, p / w, b / 1024}'
}
measure mp4 "$seconds" run.mp4 --script long.script
measure gif 10 clip.gif --script long.script --from $((seconds - 10))
measure gif10 10 short.gif --script short.script
