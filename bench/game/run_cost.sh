#!/usr/bin/env bash
# What whole runs of the game cost the host, timed from outside, in real play: every run
# replays one autopilot game (bench/autopilot.sh), the ship kept alive under the meteors and
# shooting them for the whole run.
#  - paced headless runs of SECONDS, each figure user + system CPU over wall, for the whole
#    process and for its steady part (from 2 s after the start to 1 s before the end,
#    bench/machine/cpu_of --steady: start-up and shut-down left out), and the wake-ups a
#    second, the voluntary context switches of all its threads and of its main thread alone
#    over the steady part (the machine's thread, for the game):
#      silent:  the kit's silent device (no sound card: SDL_AUDIODRIVER names none);
#      mixing:  SDL's dummy audio driver, which takes buffers at a real card's pace, so the
#               kit's device really mixes (SDL_AUDIODRIVER=dummy);
#      bare:    bench/machine/bare_sleeper, which only sleeps until each of 70 deadlines a
#               second: the floor for one wake-up a frame, measured in the same run;
#      card:    bench/sound/bare_card on SDL's dummy driver, which only opens the device as
#               the kit does and fills its buffers with silence: the floor for keeping a card
#               fed, before any mixing, measured in the same run;
#      tune:    bench/sound/bare_tune, which only reads the game's tune from libopenmpt at
#               the card's pace, sleeping in between, in the reads the kit's mixer makes for
#               a card (4096 frames, every eighth buffer): the floor for playing it,
#               measured in the same run;
#    RUNS of each, interleaved, medians reported; then the mixing game's floor, card + tune +
#    silent (steady parts), with mixing over it, and silent over bare; then mixing over its
#    floor inside each round, and the median of those;
#  - the same game for FAST_SECONDS of machine time in fast mode: its wall time.
#
# Usage: [RUN_COST_TOGETHER="CPUS x5"] bench/game/run_cost.sh BUILD_DIR [SECONDS [RUNS
#   [FAST_SECONDS]]]   (defaults 20 5 60; SECONDS at least 5)
#   BUILD_DIR holds vexalune, run/ (the data files), bench/game/autopilot,
#   bench/machine/bare_sleeper, bench/sound/bare_card, bench/sound/bare_tune and
#   bench/machine/cpu_of. Relative paths are fine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_cost.sh BUILD_DIR [SECONDS [RUNS [FAST_SECONDS]]]}" && pwd)
seconds=${2:-20}
runs=${3:-5}
fast_seconds=${4:-60}
((seconds >= 5)) || { echo "run_cost.sh: SECONDS must be at least 5 (the steady part leaves 3 s out)" >&2; exit 2; }
bin=$build/vexalune
sleeper=$build/bench/machine/bare_sleeper
card=$build/bench/sound/bare_card
tune=$build/bench/sound/bare_tune
cpu_of=$build/bench/machine/cpu_of
[[ -x $bin && -x $sleeper && -x $card && -x $tune && -x $cpu_of ]] ||
  { echo "run_cost.sh: build vexalune, bare_sleeper, bare_card, bare_tune and cpu_of first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/run/* "$work"/
cd "$work"

"$here/../autopilot.sh" "$build" "$seconds" paced.script 2>&1
"$here/../autopilot.sh" "$build" "$fast_seconds" fast.script 2>&1

# One run of KIND: appends "cpu_percent wakeups_per_second wall steady_cpu_percent
# main_wakeups_per_second" (bench/machine/cpu_of --steady) to KIND.txt.
measure() {
  local kind=$1
  shift
  "$cpu_of" --steady 2 $((seconds - 1)) "$@" 2>"$kind.err" >"$kind.out" || { cat "$kind.err" >&2; return 1; }
  tail -1 "$kind.out" >> "$kind.txt"
}
kinds=(silent mixing bare card tune)
# The kit reports which device it used on no channel of its own; the driver names decide it:
# one that does not exist leaves only the silent device.
# Sets cmd to KIND's command.
command_of() {
  case $1 in
    silent) cmd=(env VEXALUNE_HOST=headless VEXALUNE_CLOCK=paced VEXALUNE_SCRIPT=paced.script
      SDL_AUDIODRIVER=no_such_driver "$bin") ;;
    mixing) cmd=(env VEXALUNE_HOST=headless VEXALUNE_CLOCK=paced VEXALUNE_SCRIPT=paced.script
      SDL_AUDIODRIVER=dummy "$bin") ;;
    bare) cmd=("$sleeper" "$seconds") ;;
    card) cmd=(env SDL_AUDIODRIVER=dummy "$card" "$seconds") ;;
    tune) cmd=("$tune" "$seconds" aurora.mod 4096) ;;
  esac
}
# RUN_COST_TOGETHER="CPUS CPUS CPUS CPUS CPUS": each round runs the five at once, each pinned
# to its own CPUs (taskset lists, in the order silent mixing bare card tune), so that the
# host's state is the same for a program and its floors; else one after the other.
read -ra together <<<"${RUN_COST_TOGETHER:-}"
((${#together[@]} == 0 || ${#together[@]} == 5)) ||
  { echo "run_cost.sh: RUN_COST_TOGETHER names five CPU lists" >&2; exit 2; }
for ((i = 0; i < runs; ++i)); do
  if ((${#together[@]} == 5)); then
    pids=()
    for k in "${!kinds[@]}"; do
      command_of "${kinds[$k]}"
      measure "${kinds[$k]}" taskset -c "${together[$k]}" "${cmd[@]}" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
  else
    for kind in "${kinds[@]}"; do
      command_of "$kind"
      measure "$kind" "${cmd[@]}"
    done
  fi
done

median() { sort -g -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v k="$2" '{ printf "%s%s", sep, $k; sep = " " }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
bare=$(median bare.txt 1)
for kind in silent mixing bare card tune; do
  cpu=$(median $kind.txt 1)
  steady=$(median $kind.txt 4)
  printf "paced %s s %-7s cpu %6.3f%% of one core (median of %d: %s), %sx bare; steady %6.3f%% (%s); wake-ups/s %s, main thread %s (steady)\n" \
    "$seconds" "$kind" "$cpu" "$runs" "$(column $kind.txt 1)" "$(ratio "$cpu" "$bare")" "$steady" \
    "$(column $kind.txt 4)" "$(median $kind.txt 2)" "$(median $kind.txt 5)"
done
floor=$(awk -v c="$(median card.txt 4)" -v t="$(median tune.txt 4)" -v s="$(median silent.txt 4)" \
  'BEGIN { printf "%.3f", c + t + s }')
printf "steady: mixing %.3f%% over its floor %s%% (card + tune + silent) %sx; silent over bare %sx\n" \
  "$(median mixing.txt 4)" "$floor" "$(ratio "$(median mixing.txt 4)" "$floor")" \
  "$(ratio "$(median silent.txt 4)" "$(median bare.txt 4)")"

# The host's own state (its other work, its CPUs' frequency and sleep states) moves every line
# of a round together, by more than the gap being measured; the ratio inside each round leaves
# that out.
rounds=$(paste mixing.txt card.txt tune.txt silent.txt |
  awk '{ f = $9 + $14 + $19; printf "%s%.2f", sep, (f > 0) ? $4 / f : 0; sep = " " }')
tr ' ' '\n' <<<"$rounds" > rounds.txt
printf "steady, round by round: mixing over its floor %s; median %sx\n" "$rounds" "$(median rounds.txt 1)"

/usr/bin/time -f "%U %S %e" -o fast.time env VEXALUNE_HOST=headless VEXALUNE_CLOCK=fast \
  VEXALUNE_SCRIPT=fast.script "$bin" > /dev/null
read -r user sys wall < fast.time
echo "fast ${fast_seconds} s of machine time: wall ${wall}s (user ${user}s sys ${sys}s)"
