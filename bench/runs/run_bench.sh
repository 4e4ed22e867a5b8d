#!/usr/bin/env bash
# What runs cost, on the real program, in real play (the autopilot, bench/autopilot.sh):
#  - the run file of a minute of play, in bytes;
#  - --verify of a run of MINUTES minutes: its wall and user time, the median of RUNS;
#  - the replay viewer's skips in that run (seek_bench): to the middle, near the start, near
#    the end and to the end, each from the key to the first frame at the moment asked for.
#
# Usage: bench/runs/run_bench.sh BUILD_DIR [MINUTES [RUNS]]   (defaults 10 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [MINUTES [RUNS]]}" && pwd)
minutes=${2:-10}
runs=${3:-5}
bin=$build/vexalune
seek=$build/bench/runs/seek_bench
[[ -x $bin && -x $seek ]] || { echo "run_bench.sh: build vexalune and seek_bench first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work

"$here/../autopilot.sh" "$build" 60 "$work/minute.script" || true
"$here/../autopilot.sh" "$build" $((minutes * 60)) "$work/long.script" || true
for kind in minute long; do
  "$bin" --host headless --clock fast --script "$work/$kind.script" --save-run "$work/$kind.vxrun" > /dev/null
done
echo "a minute of the autopilot's play: $(wc -c < "$work/minute.vxrun") bytes of run file"

for ((i = 0; i < runs; ++i)); do
  /usr/bin/time -f "%e %U" -a -o "$work/verify.txt" "$bin" --verify "$work/long.vxrun" > "$work/verdict.txt"
done
grep -q ': verified:' "$work/verdict.txt" || { cat "$work/verdict.txt" >&2; exit 1; }
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
echo "--verify of a ${minutes}-minute run: wall $(median "$work/verify.txt" 1) s, user $(median "$work/verify.txt" 2) s (median of $runs)"

half=$((minutes * 30))
"$seek" "$build/run" "$work/long.vxrun" "$half" 60 $((minutes * 60 - 10)) end 2>/dev/null | grep '^seek'
