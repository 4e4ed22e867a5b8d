#!/usr/bin/env bash
# Consecutive scanned-out frames of the real game, for the window benchmark's "recorded game
# frames" case: a headless fast run that plays for a few seconds (the ship moving both ways,
# firing now and then) and snaps one second of frames, a retrace apart (70.086 Hz), as
# OUT_DIR/frame000.png and on.
#
# Usage: bench/window/game_frames.sh BUILD_DIR OUT_DIR [FRAMES]
#   then VEXALUNE_BENCH_FRAMES=OUT_DIR BUILD_DIR/bench/window/window_bench (under Xvfb)
set -euo pipefail

build=${1:?usage: game_frames.sh BUILD_DIR OUT_DIR [FRAMES]}
out=${2:?usage: game_frames.sh BUILD_DIR OUT_DIR [FRAMES]}
frames=${3:-70}
game=$build/vexalune
[[ -x $game && -f $build/run/stars.gif ]] || { echo "game_frames.sh: build vexalune and data first" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  # Ticks are 2 ms: play from 1 s, snap from 4 s, leave after.
  echo "500 press Right"
  echo "1400 release Right"
  echo "1450 press Left"
  echo "2600 release Left"
  echo "2650 press Right"
  for t in $(seq 600 120 2900); do
    echo "$t press Space"
    echo "$((t + 5)) release Space"
  done
  for ((i = 0; i < frames; ++i)); do
    printf '@%d snap frame%03d\n' $((4000000 + i * 14268)) "$i"
  done
  echo "3000 release Right"
  echo "3100 press Esc"
} |
  # Lines must come in order of time, ticks and microseconds alike.
  awk '{ t = $1; us = (substr(t, 1, 1) == "@") ? substr(t, 2) + 0 : t * 2000; print us "\t" $0 }' |
  sort -s -n -k1,1 | cut -f2- > "$script"

cd "$build/run"
VEXALUNE_HOST=headless VEXALUNE_CLOCK=fast VEXALUNE_SNAPDIR=$out VEXALUNE_SCRIPT=$script "$game"
echo "game_frames.sh: $(ls "$out"/frame*.png | wc -l) frames in $out"
