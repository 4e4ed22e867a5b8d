#!/usr/bin/env bash
# Key to picture and frame pacing in the window, under Xvfb with a window manager (openbox),
# the game beside the bare SDL2 programs, in the same run, all 1280x960 with vsync asked for
# (and bare_keys once more with it off).
#
# Key to picture: bench/window/key_latency types KEYS keys at random moments (Left and Right
# in turn) on bare_keys (an SDL2 window that answers a key on its next frame; once with vsync
# asked for, once with it off, as the game's window has it where the display keeps no
# refresh) and on the game,
# and times each until the ship's rows of the window change; the game runs with --timings,
# so the same keys are then split hand-over by hand-over (the key event, the byte delivered,
# the scan-out, the present).
#
# Pacing: the autopilot's real play (bench/autopilot.sh, SECONDS) in RUNS interleaved rounds
# (LATENCY_PACING_RUNS, default 3), each of: the bare presenter (bare_sdl --frames 0: a present
# at every refresh, the display's own period and jitter: the floor), the game with vsync, and
# the game with vsync off (SDL_RENDER_VSYNC=0: each frame presented as it comes, as a
# variable-rate display shows it). key_latency pacing tells which machine frames the window
# showed, which it passed over and how evenly its presents fell, over the whole run and from
# 2 s on, and how long each frame took from its scan-out to its present; without vsync the
# bare presenter runs at 70 frames a second beside it, its draw and present the least that
# showing a frame costs. Each round also plays once more with X (nothing to the game) tapped
# at random moments: how long a key waits for the window thread in real play, and each
# frame's scan-out to its picture on the screen (the X server's damage report). Xvfb keeps no
# refresh: SDL stands in for one in the bare programs with a 16 ms timer (62.5 Hz, a
# millisecond's jitter), and the game turns that off and shows each frame as it comes (its
# timings' refresh line; its pacing is then measured against its own intervals).
#
# Usage: bench/window/latency.sh BUILD_DIR [KEYS [SECONDS]]   (defaults 300 and 10; KEYS 0:
#   the pacing rounds alone)
#   LATENCY_DISPLAY=:N runs its own Xvfb on display N; without it xvfb-run picks a free one.
#   LATENCY_KEEP=DIR keeps the keys typed, the timings and the frames shown there.
#   LATENCY_BEFORE=BUILD_DIR[:BUILD_DIR...] runs those builds' games too ("before",
#     "before2", ...), after this one's each time: the figures before and after a change,
#     interleaved in the same run.
#   LATENCY_BUSY=CPUS (e.g. 0,1) plays the pacing rounds on a busy host: every program pinned
#     to those CPUs (taskset) beside a busy loop on each of them, as on a two-core machine
#     that has other work.
set -euo pipefail
build=$(cd "${1:?usage: latency.sh BUILD_DIR [KEYS [SECONDS]]}" && pwd)
keys=${2:-300}
seconds=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
typist=$build/bench/window/key_latency
bare=$build/bench/window/bare_keys
presenter=$build/bench/window/bare_sdl
game=$build/vexalune
[[ -x $typist && -x $bare && -x $presenter && -x $game && -f $build/run/stars.gif ]] ||
  { echo "latency.sh: build the game, bare_keys, bare_sdl and key_latency first" >&2; exit 2; }

if [[ -z ${LATENCY_UNDER_XVFB:-} ]]; then
  export LATENCY_UNDER_XVFB=1
  if [[ -n ${LATENCY_DISPLAY:-} ]]; then
    Xvfb "$LATENCY_DISPLAY" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT
    sleep 1
    DISPLAY=$LATENCY_DISPLAY "$0" "$@"
    exit
  fi
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
busy=()
trap 'kill $wm "${busy[@]}" 2>/dev/null; [[ -n ${LATENCY_KEEP:-} ]] && cp "$work"/*.keys "$work"/*.timings "$work"/*.presents "$work"/*.shown "$LATENCY_KEEP"/ 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
echo "load: $(uptime)"

pin=()  # the pacing rounds' taskset, on a busy host
# The games measured: this build's, and the one before when asked for.
names=(game)
games=("$build")
IFS=: read -ra others <<<"${LATENCY_BEFORE:-}"
for i in "${!others[@]}"; do
  before=$(cd "${others[$i]}" && pwd)
  [[ -x $before/vexalune && -f $before/run/stars.gif ]] || { echo "latency.sh: no game built in $before" >&2; exit 2; }
  names+=("before$((i > 0 ? i + 1 : 0))")
  names[-1]=${names[-1]%0}
  games+=("$before")
done
# play BUILD TIMINGS ARGS...: the game of that build in its data folder, with --timings.
play() {
  local dir=$1 timings=$2
  shift 2
  (cd "$dir/run" && SDL_AUDIODRIVER=dummy exec "${pin[@]}" "$dir/vexalune" --scale 4 --timings "$timings" "$@")
}

if ((keys > 0)); then
  "$bare" 1280 960 2>"$work/bare.err" &
  program=$!
  "$typist" type bare_keys "$keys" "$work/bare.keys"
  wait $program
  # The same with vsync off: what the window does where the display keeps no refresh (Xvfb),
  # each frame shown as it comes.
  SDL_RENDER_VSYNC=0 "$bare" 1280 960 2>"$work/bare-free.err" &
  program=$!
  "$typist" type bare_keys "$keys" "$work/bare-free.keys" | sed "s/^bare_keys/bare_keys, vsync off/"
  wait $program
  for i in "${!names[@]}"; do
    name=${names[$i]}
    play "${games[$i]}" "$work/$name-keys.timings" --no-demo --time 1000 >"$work/$name.out" 2>&1 &
    program=$!
    "$typist" type Vexalune "$keys" "$work/$name.keys" | sed "s/^Vexalune/$name/"
    wait $program
    echo "$name, split:"
    "$typist" split "$work/$name.keys" "$work/$name-keys.timings"
  done
fi

"$here/../autopilot.sh" "$build" "$seconds" "$work/play.txt" 2>&1
if [[ -n ${LATENCY_BUSY:-} ]]; then
  pin=(taskset -c "$LATENCY_BUSY")
  for cpu in ${LATENCY_BUSY//,/ }; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    busy+=($!)
  done
  echo "pacing on a busy host: CPUs $LATENCY_BUSY, a busy loop on each"
fi
runs=${LATENCY_PACING_RUNS:-3}
for ((round = 1; round <= runs; ++round)); do
  echo "pacing, round $round of $runs ($(uptime | sed 's/.*load/load/'))"
  "${pin[@]}" "$presenter" 1280 960 "$seconds" --frames 0 --presents "$work/floor$round.presents" 2>/dev/null
  # Without vsync, 70 frames a second: what a present costs the bare program at the least.
  SDL_RENDER_VSYNC=0 "${pin[@]}" "$presenter" 1280 960 "$seconds" --presents "$work/free$round.presents" 2>/dev/null
  for i in "${!names[@]}"; do
    name=${names[$i]}
    play "${games[$i]}" "$work/$name-play$round.timings" --script "$work/play.txt" >"$work/play.out" 2>&1
    echo "$name, vsync:"
    "$typist" pacing "$work/$name-play$round.timings" "$work/floor$round.presents" "$work/$name-play$round.shown"
    # The same play with X, which the game does nothing with, tapped now and then: how long a
    # key waits for the window thread while it presents frame after frame.
    play "${games[$i]}" "$work/$name-probe$round.timings" --script "$work/play.txt" >"$work/play.out" 2>&1 &
    program=$!
    "$typist" probe Vexalune $((seconds > 4 ? seconds - 3 : 1)) "$work/$name-probe$round.sent"
    wait $program
    echo "$name, vsync, X tapped now and then:"
    "$typist" waits "$work/$name-probe$round.sent" "$work/$name-probe$round.timings"
    SDL_RENDER_VSYNC=0 play "${games[$i]}" "$work/$name-free$round.timings" --script "$work/play.txt" >"$work/play.out" 2>&1
    echo "$name, vsync off (each frame presented as it comes):"
    "$typist" pacing "$work/$name-free$round.timings" "$work/free$round.presents" "$work/$name-free$round.shown"
  done
done
