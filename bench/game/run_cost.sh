#!/usr/bin/env bash
# Whole runs of the game, timed from outside:
#  - a 10-second paced headless run, sound on the silent device: CPU (user + system) over wall;
#  - a game of 60 s machine time in fast mode: its wall time.
# Usage: run_cost.sh BUILD_DIR DATA_DIR   (DATA_DIR holds the eight data files, e.g. build/run)
set -euo pipefail
build=${1:?build dir}
data=${2:?data dir}
bin="$build/vexalune"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data"/vexalune.pal "$data"/stars.gif "$data"/ship.gif "$data"/meteor.gif "$data"/standard.fnt \
   "$data"/boom.wav "$data"/m_exp.wav "$data"/aurora.mod "$work"/
cd "$work"

# Paced: Esc at 10 s of ticks. The window-less host has no sound card: the kit's silent device.
echo "5000 press Esc" > paced.script
/usr/bin/time -f "%U %S %e" -o paced.time env VEXALUNE_HOST=headless VEXALUNE_CLOCK=paced \
  VEXALUNE_SCRIPT=paced.script "$bin" > /dev/null
read -r user sys wall < paced.time
echo "paced 10 s: user ${user}s sys ${sys}s wall ${wall}s cpu $(echo "scale=2; 100 * ($user + $sys) / $wall" | bc)% of one core"

# Fast: a minute of play with a shot every half second, then Esc.
: > fast.script
for ((t = 10; t < 30000; t += 250)); do echo "$t press Space" >> fast.script; echo "$((t + 20)) release Space" >> fast.script; done
echo "30000 press Esc" >> fast.script
/usr/bin/time -f "%U %S %e" -o fast.time env VEXALUNE_HOST=headless VEXALUNE_CLOCK=fast VEXALUNE_TIME=1000 \
  VEXALUNE_SCRIPT=fast.script "$bin" > /dev/null
read -r user sys wall < fast.time
echo "fast 60 s of machine time: wall ${wall}s (user ${user}s sys ${sys}s)"
