#!/usr/bin/env bash
# The window's CPU cost against a bare SDL2 program that does the least (bench/window/bare_sdl):
# both run SECONDS under one Xvfb, at the default window (1280x960) and at 320x240, and each
# figure is user + system CPU time over wall time of the whole process (bench/machine/cpu_of),
# the median of RUNS interleaved runs. The window runs the game paced in real play: the
# autopilot's game (bench/autopilot.sh: the ship kept alive, steering and shooting, the
# picture changing nearly every frame, its count printed), once with the kit's silent device
# and once with SDL's dummy audio driver really mixing, both with the window's default filter
# (sharp: the picture's rows blended on the CPU, so the texture is as tall as the window); and
# once more, silent, with the nearest filter, which draws just as the bare program does (a
# 320x200 texture stretched with nearest); and once more, silent and sharp, as the demo: the
# same keys played as the window's demo (--demo-run, no script: the attract mode with its
# prompt drawn over every frame; a demo plays no Esc, so SIGTERM ends it at SECONDS). When the game is not built the window
# tests' stand-in program runs instead, ended by a script's "close"; COMPARE_CPU_STAND_IN=1
# asks for it (its every frame differs: the worst case for the window).
#
# A second line for each size gives the steady share: the same runs from 2 s after their
# start to 1 s before the end of SECONDS (cpu_of --steady), start-up and shut-down left out.
# The whole-process figure counts each program's start-up too (the OpenGL driver compiles
# its shaders before the first frame, the bare program's in its own wall time, the window's
# while the game boots), and the two start-ups differ; the steady ratio is what presenting
# costs once both run. SECONDS under 5 leaves the steady line out.
#
# Usage: [COMPARE_CPU_STAND_IN=1] bench/window/compare_cpu.sh BUILD_DIR [SECONDS [RUNS]]
#   (defaults 10 and 3; relative paths are fine)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: compare_cpu.sh BUILD_DIR [SECONDS [RUNS]]}" && pwd)
seconds=${2:-10}
runs=${3:-3}
bare=$build/bench/window/bare_sdl
[[ -x $bare ]] || bare=$(find "$build" -name bare_sdl -type f -perm -u+x | head -1)
cpu_of=$build/bench/machine/cpu_of
game=$build/vexalune
run_dir=$build/run
stand_in=
# The game when it is built into vexalune and its data files are made; else the stand-in.
if [[ -n ${COMPARE_CPU_STAND_IN:-} || ! -x $game || ! -f $run_dir/stars.gif || ! -x $build/bench/game/autopilot ]]; then
  game=$(find "$build" -name window_stand_in -type f -perm -u+x | head -1)
  stand_in=1
fi
[[ -x $bare && -x $game && -x $cpu_of ]] ||
  { echo "compare_cpu.sh: build bare_sdl, cpu_of and the game (or window_stand_in) first" >&2; exit 2; }

if [[ -z ${COMPARE_CPU_UNDER_XVFB:-} ]]; then
  COMPARE_CPU_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$0" "$build" "$seconds" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -n $stand_in ]]; then
  printf '@%d000000 close\n' "$seconds" >"$work/play.txt"
  run_dir=$work
else
  "$here/../autopilot.sh" "$build" "$seconds" "$work/play.txt" 2>&1
fi

steady=()
((seconds >= 5)) && steady=(--steady 2 $((seconds - 1)))
# Prints the CPU shares of one run of the command (fractions of one core): the whole
# process's, then the steady one ("-" without).
cpu_share() {
  "$cpu_of" "${steady[@]}" "$@" >"$work/out" 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  tail -1 "$work/out" | awk '{ printf "%.4f %s", $1 / 100, ($4 == "" || $4 == "-") ? "-" : sprintf("%.4f", $4 / 100) }'
}
# The same for the demo, which never ends by itself: stopped at SECONDS by SIGTERM (status
# 143), the program's own PID kept through exec, so that cpu_of still measures the game.
cpu_share_stopped() {
  local rc=0
  "$cpu_of" "${steady[@]}" sh -c 'sleep "$1" && kill -TERM $$ & exec "$2"' sh "$seconds" "$@" >"$work/out" 2>"$work/stderr" || rc=$?
  ((rc == 0 || rc == 143)) || { cat "$work/stderr" >&2; return 1; }
  tail -1 "$work/out" | awk '{ printf "%.4f %s", $1 / 100, ($4 == "" || $4 == "-") ? "-" : sprintf("%.4f", $4 / 100) }'
}
median() { tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "program: $game"
# Prints one line of figures: the medians of bare and the three window runs, each window's
# over bare's, then every run.
report() {
  local what=$1 bare_runs=$2 silent_runs=$3 mixing_runs=$4 nearest_runs=$5 demo_runs=$6
  local b s m n d
  b=$(median <<<"$bare_runs")
  s=$(median <<<"$silent_runs")
  m=$(median <<<"$mixing_runs")
  n=$(median <<<"$nearest_runs")
  d=$(median <<<"$demo_runs")
  [[ -n $d ]] || d=0
  awk -v what="$what" -v b="$b" -v s="$s" -v m="$m" -v n="$n" -v d="$d" -v r="$renderer" \
      -v all="bare$bare_runs; silent$silent_runs; mixing$mixing_runs; nearest$nearest_runs; demo$demo_runs" 'BEGIN {
    printf "%s: bare SDL %.4f of a core; window (sharp), silent device %.4f (%.2fx bare), mixing device %.4f (%.2fx bare); window (nearest), silent %.4f (%.2fx bare); the demo (sharp, silent) %.4f (%.2fx bare) (%s; runs: %s)\n",
           what, b, s, s / b, m, m / b, n, n / b, d, d / b, r, all }'
}
for size in "1280 960 4" "320 240 1"; do
  read -r w h scale <<<"$size"
  declare -A all=([bare]= [silent]= [mixing]= [nearest]= [demo]=)
  declare -A calm=([bare]= [silent]= [mixing]= [nearest]= [demo]=)
  for ((i = 0; i < runs; ++i)); do
    read -r whole still <<<"$(cpu_share "$bare" "$w" "$h" "$seconds")"
    all[bare]+=" $whole"
    calm[bare]+=" $still"
    renderer=$(grep -o 'renderer [a-z0-9_]*' "$work/stderr" || true)
    for run in silent mixing nearest; do
      audio=no_such_driver filter=sharp
      [[ $run == mixing ]] && audio=dummy
      [[ $run == nearest ]] && filter=nearest
      read -r whole still <<<"$(cd "$run_dir" && SDL_AUDIODRIVER=$audio VEXALUNE_FILTER=$filter VEXALUNE_SCALE=$scale \
              VEXALUNE_SCRIPT="$work/play.txt" VEXALUNE_SNAPDIR="$work" cpu_share "$game")"
      all[$run]+=" $whole"
      calm[$run]+=" $still"
    done
    if [[ -z $stand_in ]]; then
      read -r whole still <<<"$(cd "$run_dir" && SDL_AUDIODRIVER=no_such_driver VEXALUNE_SCALE=$scale \
              VEXALUNE_DEMO_RUN="$work/play.txt" VEXALUNE_CONFIG="$work/none.ini" cpu_share_stopped "$game")"
      all[demo]+=" $whole"
      calm[demo]+=" $still"
    fi
  done
  report "${w}x${h}" "${all[bare]}" "${all[silent]}" "${all[mixing]}" "${all[nearest]}" "${all[demo]}"
  if ((${#steady[@]})); then
    report "${w}x${h} steady, ${steady[1]} s to ${steady[2]} s" "${calm[bare]}" "${calm[silent]}" "${calm[mixing]}" "${calm[nearest]}" "${calm[demo]}"
  fi
done
