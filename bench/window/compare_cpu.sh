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
# The yardstick presents as many frames as the game did, over the same wall time: a display
# slower than the machine's 70 Hz lets neither present more than one frame a refresh, and the
# game draws no frame that looks like the one on screen, so each round runs the silent game
# first, counts its presents (its --timings), and runs bare_sdl --frames at that count over
# SECONDS by its own clock. Each program's cost is also given per presented frame: its CPU
# time over its presents (the steady line: over the presents of the steady part).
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
# The presents in a timings file (the game's --timings, bare_sdl --presents): all of them,
# then those of the steady part, counted from the file's first line.
presents() {
  awk -v from="${steady[1]:-0}" -v to="${steady[2]:-0}" '
    NR == 1 { t0 = $2 }
    $1 == "present" { n++; s = ($2 - t0) / 1e6; if (s >= from && s < to) k++ }
    END { printf "%d %d", n, k }' "$1"
}
# Prints the cost of one run of the command (cpu_of's figures as fractions of one core): the
# whole process's share, the steady one ("-" without), and the CPU milliseconds per presented
# frame of each (its timings file $work/t.timings).
cpu_share() {
  rm -f "$work/t.timings"
  "$cpu_of" "${steady[@]}" "$@" >"$work/out" 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  shares "$(tail -1 "$work/out")"
}
shares() {
  local n=0 k=0
  [[ -f $work/t.timings ]] && read -r n k <<<"$(presents "$work/t.timings")"
  awk -v line="$1" -v n="$n" -v k="$k" -v span="$(( ${steady[2]:-0} - ${steady[1]:-0} ))" 'BEGIN {
    split(line, f, " ")
    whole = f[1] / 100; calm = (f[4] == "" || f[4] == "-") ? "-" : f[4] / 100
    printf "%.4f %s %s %s %d", whole, calm, n ? sprintf("%.3f", whole * f[3] * 1000 / n) : "-",
           (k && calm != "-") ? sprintf("%.3f", calm * span * 1000 / k) : "-", n }'
}
# The same for the demo, which never ends by itself: stopped at SECONDS by SIGTERM (status
# 143), the program's own PID kept through exec, so that cpu_of still measures the game.
cpu_share_stopped() {
  local rc=0
  rm -f "$work/t.timings"
  "$cpu_of" "${steady[@]}" sh -c 'sleep "$1" && kill -TERM $$ & exec "$2"' sh "$seconds" "$@" >"$work/out" 2>"$work/stderr" || rc=$?
  ((rc == 0 || rc == 143)) || { cat "$work/stderr" >&2; return 1; }
  shares "$(tail -1 "$work/out")"
}
median() { tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "program: $game"
# Prints one line of figures: the medians of bare and the window's runs, each window's over
# bare's, then every run; and one of the same per presented frame.
report() {
  local what=$1 unit=$2
  shift 2
  local -a m=()
  local list v
  for list in "$@"; do
    v=$(median <<<"$list")
    m+=("${v:-0}")
  done
  awk -v what="$what" -v unit="$unit" -v b="${m[0]}" -v s="${m[1]}" -v x="${m[2]}" -v n="${m[3]}" -v d="${m[4]}" \
      -v r="$renderer" -v all="bare$1; silent$2; mixing$3; nearest$4; demo$5" 'BEGIN {
    q = (b > 0) ? 1 / b : 0
    printf "%s: bare SDL %.4f %s; window (sharp), silent device %.4f (%.2fx bare), mixing device %.4f (%.2fx bare); window (nearest), silent %.4f (%.2fx bare); the demo (sharp, silent) %.4f (%.2fx bare) (%s; runs: %s)\n",
           what, b, unit, s, s * q, x, x * q, n, n * q, d, d * q, r, all }'
}
for size in "1280 960 4" "320 240 1"; do
  read -r w h scale <<<"$size"
  declare -A all=() calm=() per=() per_calm=() count=()
  for run in bare silent mixing nearest demo; do all[$run]= calm[$run]= per[$run]= per_calm[$run]= count[$run]=; done
  # keep RUN WHOLE STEADY PER_PRESENT STEADY_PER_PRESENT PRESENTS
  keep() { all[$1]+=" $2"; calm[$1]+=" $3"; per[$1]+=" $4"; per_calm[$1]+=" $5"; count[$1]+=" $6"; }
  for ((i = 0; i < runs; ++i)); do
    for run in silent mixing nearest; do
      audio=no_such_driver filter=sharp
      [[ $run == mixing ]] && audio=dummy
      [[ $run == nearest ]] && filter=nearest
      keep $run $(cd "$run_dir" && SDL_AUDIODRIVER=$audio VEXALUNE_FILTER=$filter VEXALUNE_SCALE=$scale \
              VEXALUNE_SCRIPT="$work/play.txt" VEXALUNE_SNAPDIR="$work" VEXALUNE_TIMINGS="$work/t.timings" cpu_share "$game")
      if [[ $run == silent ]]; then
        # The yardstick at the silent game's present count, over the same wall time.
        frames=${count[silent]##* }
        ((frames > 0)) || frames=$((seconds * 70))
        keep bare $(cpu_share "$bare" "$w" "$h" "$seconds" --frames "$frames" --presents "$work/t.timings")
        renderer=$(grep -o 'renderer [a-z0-9_]*' "$work/stderr" || true)
      fi
    done
    if [[ -z $stand_in ]]; then
      keep demo $(cd "$run_dir" && SDL_AUDIODRIVER=no_such_driver VEXALUNE_SCALE=$scale VEXALUNE_TIMINGS="$work/t.timings" \
              VEXALUNE_DEMO_RUN="$work/play.txt" VEXALUNE_CONFIG="$work/none.ini" cpu_share_stopped "$game")
    fi
  done
  echo "${w}x${h}: presents over $seconds s: bare${count[bare]}; silent${count[silent]}; mixing${count[mixing]}; nearest${count[nearest]}; demo${count[demo]}"
  report "${w}x${h}" "of a core" "${all[bare]}" "${all[silent]}" "${all[mixing]}" "${all[nearest]}" "${all[demo]}"
  report "${w}x${h} per presented frame" "CPU ms" "${per[bare]}" "${per[silent]}" "${per[mixing]}" "${per[nearest]}" "${per[demo]}"
  if ((${#steady[@]})); then
    report "${w}x${h} steady, ${steady[1]} s to ${steady[2]} s" "of a core" "${calm[bare]}" "${calm[silent]}" "${calm[mixing]}" "${calm[nearest]}" "${calm[demo]}"
    report "${w}x${h} steady, per presented frame" "CPU ms" "${per_calm[bare]}" "${per_calm[silent]}" "${per_calm[mixing]}" "${per_calm[nearest]}" "${per_calm[demo]}"
  fi
done
