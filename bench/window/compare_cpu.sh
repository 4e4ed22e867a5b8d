#!/usr/bin/env bash
# The window's CPU cost against a bare SDL2 program that does the least: both run 10 s under
# one Xvfb, at the default window (1280x960) and at 320x240, and each figure is user +
# system CPU time over wall time. The window runs the game paced (or the window tests'
# stand-in program when the game is not built), ended by a script's "close" at 10 s.
#
# The window skips a frame that looks exactly like the one before, and much of the game's
# picture stands still, so COMPARE_CPU_STAND_IN=1 measures the worst case instead: the
# stand-in, whose every frame differs.
#
# Usage: [COMPARE_CPU_STAND_IN=1] bench/window/compare_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail

build=${1:?usage: compare_cpu.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
bare=$(find "$build" -name bare_sdl -type f -perm -u+x | head -1)
game=$build/vexalune
run_dir=$build/run
# The game when it is built into vexalune and its data files are made; else the stand-in.
if [[ -n ${COMPARE_CPU_STAND_IN:-} || ! -x $game || ! -f $run_dir/stars.gif ]] ||
   ! grep -qs VEXALUNE_HAVE_GAME "$build/build.ninja" "$build/host/CMakeFiles/vexalune.dir/flags.make"; then
  game=$(find "$build" -name window_stand_in -type f -perm -u+x | head -1)
  run_dir=$(mktemp -d)
fi
[[ -x $bare && -x $game ]] || { echo "compare_cpu.sh: build bare_sdl and the game (or window_stand_in) first" >&2; exit 2; }

if [[ -z ${COMPARE_CPU_UNDER_XVFB:-} ]]; then
  COMPARE_CPU_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '@%d000000 close\n' "$seconds" >"$work/close.txt"

# Prints (user + system) / wall for the command, from GNU time.
cpu_share() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
  awk '{ printf "%.4f", ($1 + $2) / $3 }' "$work/time"
}

echo "program: $game"
for size in "1280 960 4" "320 240 1"; do
  read -r w h scale <<<"$size"
  bare_share=$(cpu_share "$bare" "$w" "$h" "$seconds")
  renderer=$(grep -o 'renderer [a-z0-9_]*' "$work/stderr" || true)
  window_share=$(cd "$run_dir" && VEXALUNE_SCALE=$scale VEXALUNE_SCRIPT="$work/close.txt" \
                 VEXALUNE_SNAPDIR="$work" cpu_share "$game")
  ratio=$(awk -v a="$window_share" -v b="$bare_share" 'BEGIN { printf "%.2f", a / b }')
  echo "${w}x${h}: bare SDL $bare_share of a core, window $window_share of a core, ratio $ratio ($renderer)"
done
