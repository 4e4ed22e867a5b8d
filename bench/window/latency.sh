#!/usr/bin/env bash
# Key to picture and frame pacing in the window, under Xvfb with a window manager (openbox),
# the game beside the bare SDL2 program that answers a key on its next frame (bare_keys), in
# the same run, both 1280x960 with vsync asked for. bench/window/key_latency types KEYS keys on
# each at random moments (Left and Right in turn) and times each until the ship's rows of the
# window change; the game runs with --timings, so the same keys are then split hand-over by
# hand-over (the key event, the byte delivered, the scan-out, the present), and a second run of
# the autopilot's real play (bench/autopilot.sh, SECONDS) tells which machine frames the window
# showed and how evenly the presents fell.
#
# Usage: bench/window/latency.sh BUILD_DIR [KEYS [SECONDS]]   (defaults 300 and 10)
#   LATENCY_DISPLAY=:N runs its own Xvfb on display N; without it xvfb-run picks a free one.
#   LATENCY_KEEP=DIR keeps the keys typed and the timings there, for key_latency split/pacing.
set -euo pipefail
build=$(cd "${1:?usage: latency.sh BUILD_DIR [KEYS [SECONDS]]}" && pwd)
keys=${2:-300}
seconds=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
typist=$build/bench/window/key_latency
bare=$build/bench/window/bare_keys
game=$build/vexalune
[[ -x $typist && -x $bare && -x $game && -f $build/run/stars.gif ]] ||
  { echo "latency.sh: build the game, bare_keys and key_latency first" >&2; exit 2; }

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
trap 'kill $wm 2>/dev/null; [[ -n ${LATENCY_KEEP:-} ]] && cp "$work"/*.keys "$work"/*.timings "$LATENCY_KEEP"/; rm -rf "$work"' EXIT
sleep 1

"$bare" 1280 960 2>"$work/bare.err" &
program=$!
"$typist" type bare_keys "$keys" "$work/bare.keys"
wait $program

(cd "$build/run" && SDL_AUDIODRIVER=dummy exec "$game" --no-demo --scale 4 --time 1000 --timings "$work/keys.timings") \
  >"$work/game.out" 2>&1 &
program=$!
"$typist" type Vexalune "$keys" "$work/game.keys"
wait $program
"$typist" split "$work/game.keys" "$work/keys.timings"

"$here/../autopilot.sh" "$build" "$seconds" "$work/play.txt" 2>&1
(cd "$build/run" && SDL_AUDIODRIVER=dummy exec "$game" --scale 4 --script "$work/play.txt" --timings "$work/play.timings") \
  >"$work/play.out" 2>&1
"$typist" pacing "$work/play.timings"
