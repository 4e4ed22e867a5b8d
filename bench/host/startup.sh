#!/usr/bin/env bash
# How soon the game shows its first picture: headless and fast, from just before the fork to
# the moment the first frame that shows the playfield (the retrace after tick 8) is scanned
# out (its snapshot's file begun) and to the moment that snapshot is written whole (the PNG
# encoded), beside the floors measured in the same run. Each row is the median of RUNS
# whole runs, interleaved round by round, with the fastest and the 10th and 90th centiles:
#   exec:     bench/host/bare_exit, a program that exits at once (a fork, an exec, an exit);
#   linked:   bench/host/bare_linked, which exits at once but is linked with every library
#             the game's program links (loading and relocating them);
#   version:  vexalune --version (the program's own start-up, its settings, no machine);
#   picture:  the game to its first picture, headless and fast, scanned out and then written
#             as a PNG; its exit follows at tick 50.
# The CPU column is user + system of the whole run (all its threads). The snapshots go to a
# folder in /dev/shm when there is one, so that the disk's sync is not timed. Given more than
# one build folder (a change against the code before it), every build's runs are interleaved
# with the others' and each build has its own rows.
#
# Usage: bench/host/startup.sh [-n RUNS] BUILD_DIR...   (RUNS default 41)
#   Each BUILD_DIR holds vexalune, run/ (the data files) and bench/host/{time_to_file,
#   bare_exit,bare_linked}. Relative paths are fine.
set -euo pipefail
runs=41
if [[ ${1:-} == -n ]]; then
  runs=${2:?usage: startup.sh [-n RUNS] BUILD_DIR...}
  shift 2
fi
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "startup.sh: RUNS must be a whole number above 0" >&2; exit 2; }
(($# > 0)) || { echo "usage: startup.sh [-n RUNS] BUILD_DIR..." >&2; exit 2; }
builds=()
for b in "$@"; do
  build=$(cd "$b" && pwd)
  for f in vexalune bench/host/time_to_file bench/host/bare_exit bench/host/bare_linked; do
    [[ -x $build/$f ]] || { echo "startup.sh: $build/$f is not built" >&2; exit 2; }
  done
  builds+=("$build")
done
if [[ -d /dev/shm && -w /dev/shm ]]; then work=$(mktemp -d /dev/shm/vx_startup.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
printf '8 snap first\n50 close\n' > "$work/first.script"

# One run of build number $1: "BEGUN_US FILE_US EXIT_US CPU_US" appended to the kind's file.
measure() {
  local n=$1 kind=$2
  shift 2
  "${builds[n]}/bench/host/time_to_file" "$@" >> "$work/$n.$kind.txt" ||
    { echo "startup.sh: the $kind run of ${builds[n]} failed" >&2; exit 1; }
}
for ((i = 0; i < runs; ++i)); do
  for n in "${!builds[@]}"; do
    b=${builds[n]}
    measure "$n" exec "$b/bench/host/bare_exit"
    measure "$n" linked "$b/bench/host/bare_linked"
    measure "$n" version "$b/vexalune" --version
    measure "$n" picture --file "$work/first.png" "$b/vexalune" --host headless --clock fast --snapshots "$work" \
      --script "$work/first.script"
    # The playfield, not the black screen mode 13h starts with (about 1 KB as a PNG).
    (( $(stat -c %s "$work/first.png") > 4000 )) ||
      { echo "startup.sh: the snapshot at tick 8 is not the first picture" >&2; exit 1; }
  done
done

# Median, fastest, 10th and 90th centiles of column k of file f, in milliseconds.
stats() {
  cut -d' ' -f"$2" "$work/$1.txt" | sort -n |
    awk '{ v[NR] = $1 / 1000 } END {
      printf "%7.2f  %7.2f  %7.2f-%-7.2f", v[int((NR + 1) / 2)], v[1], v[int(NR * 0.1 + 1)], v[int(NR * 0.9 + 0.5)]
    }'
}
echo "start-up, $runs interleaved runs of each, ms: median  fastest  p10-p90"
for n in "${!builds[@]}"; do
  ((${#builds[@]} == 1)) || echo "${builds[n]}:"
  printf "%-30s %s   cpu %s\n" "exec (bare_exit)" "$(stats "$n.exec" 3)" "$(stats "$n.exec" 4)"
  printf "%-30s %s   cpu %s\n" "linked (bare_linked)" "$(stats "$n.linked" 3)" "$(stats "$n.linked" 4)"
  printf "%-30s %s   cpu %s\n" "vexalune --version" "$(stats "$n.version" 3)" "$(stats "$n.version" 4)"
  printf "%-30s %s   cpu %s\n" "first picture scanned out" "$(stats "$n.picture" 1)" "$(stats "$n.picture" 4)"
  printf "%-30s %s\n" "  its snapshot written" "$(stats "$n.picture" 2)"
  printf "%-30s %s\n" "  the game's exit" "$(stats "$n.picture" 3)"
done
