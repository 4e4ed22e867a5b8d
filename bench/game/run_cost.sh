#!/usr/bin/env bash
# What whole runs of the game cost the host, timed from outside, in real play: every run
# replays one autopilot game (bench/autopilot.sh), the ship kept alive under the meteors and
# shooting them for the whole run.
#  - paced headless runs of SECONDS, each figure user + system CPU over wall for the whole
#    process, and its voluntary context switches a second (about one per host wake-up):
#      silent:  the kit's silent device (no sound card: SDL_AUDIODRIVER names none);
#      mixing:  SDL's dummy audio driver, which takes buffers at a real card's pace, so the
#               kit's device thread really mixes (SDL_AUDIODRIVER=dummy);
#      bare:    bench/machine/bare_sleeper, which only sleeps until each of 70 deadlines a
#               second: the floor for one wake-up a frame, measured in the same run;
#      card:    bench/sound/bare_card on SDL's dummy driver, which only opens the device as
#               the kit does and fills its buffers with silence: the floor for keeping a card
#               fed, before any mixing, measured in the same run;
#    RUNS of each, interleaved, median reported;
#  - the same game for FAST_SECONDS of machine time in fast mode: its wall time.
#
# Usage: bench/game/run_cost.sh BUILD_DIR [SECONDS [RUNS [FAST_SECONDS]]]   (defaults 20 5 60)
#   BUILD_DIR holds vexalune, run/ (the data files), bench/game/autopilot,
#   bench/machine/bare_sleeper, bench/sound/bare_card and bench/machine/cpu_of. Relative paths
#   are fine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_cost.sh BUILD_DIR [SECONDS [RUNS [FAST_SECONDS]]]}" && pwd)
seconds=${2:-20}
runs=${3:-5}
fast_seconds=${4:-60}
bin=$build/vexalune
sleeper=$build/bench/machine/bare_sleeper
card=$build/bench/sound/bare_card
cpu_of=$build/bench/machine/cpu_of
[[ -x $bin && -x $sleeper && -x $card && -x $cpu_of ]] ||
  { echo "run_cost.sh: build vexalune, bare_sleeper, bare_card and cpu_of first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/run/* "$work"/
cd "$work"

"$here/../autopilot.sh" "$build" "$seconds" paced.script 2>&1
"$here/../autopilot.sh" "$build" "$fast_seconds" fast.script 2>&1

# One run: prints "cpu_percent wakeups_per_second wall" (bench/machine/cpu_of).
measure() {
  "$cpu_of" "$@" 2>run.err >run.out || { cat run.err >&2; return 1; }
  tail -1 run.out
}
# The kit reports which device it used on no channel of its own; the driver names decide it:
# one that does not exist leaves only the silent device.
for ((i = 0; i < runs; ++i)); do
  measure env VEXALUNE_HOST=headless VEXALUNE_CLOCK=paced VEXALUNE_SCRIPT=paced.script \
    SDL_AUDIODRIVER=no_such_driver "$bin" >> silent.txt
  measure env VEXALUNE_HOST=headless VEXALUNE_CLOCK=paced VEXALUNE_SCRIPT=paced.script \
    SDL_AUDIODRIVER=dummy "$bin" >> mixing.txt
  measure "$sleeper" "$seconds" >> bare.txt
  measure env SDL_AUDIODRIVER=dummy "$card" "$seconds" >> card.txt
done

median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
bare=$(median bare.txt 1)
for kind in silent mixing bare card; do
  cpu=$(median $kind.txt 1)
  wakes=$(median $kind.txt 2)
  all=$(awk '{ printf "%s%s", sep, $1; sep = " " }' $kind.txt)
  ratio=$(awk -v a="$cpu" -v b="$bare" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
  printf "paced %s s %-7s cpu %6.3f%% of one core (median of %d: %s), %s wake-ups/s, %sx bare\n" \
    "$seconds" "$kind" "$cpu" "$runs" "$all" "$wakes" "$ratio"
done

/usr/bin/time -f "%U %S %e" -o fast.time env VEXALUNE_HOST=headless VEXALUNE_CLOCK=fast \
  VEXALUNE_SCRIPT=fast.script "$bin" > /dev/null
read -r user sys wall < fast.time
echo "fast ${fast_seconds} s of machine time: wall ${wall}s (user ${user}s sys ${sys}s)"
