#!/usr/bin/env bash
# The mix's headroom in busy play: the autopilot (bench/autopilot.sh) plays SECONDS of the real
# game, shooting as fast as the game lets it, the script replays it headless into a capture,
# and the capture's figures come out: the samples at full scale (which the output's limiter
# must keep at zero), the peak and the loudness (sox).
#
# Usage: bench/sound/headroom.sh BUILD_DIR [SECONDS] [BOOT_TIME]   (default 120 s, seed 5000)
set -euo pipefail
build=$(cd "${1:?usage: headroom.sh BUILD_DIR [SECONDS] [BOOT_TIME]}" && pwd)
seconds=${2:-120}
boot=${3:-5000}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/autopilot.sh" "$build" "$seconds" "$work/play.txt" "$boot"
VEXALUNE_HOST=headless VEXALUNE_CLOCK=fast VEXALUNE_CONFIG="$work/none.ini" \
  VEXALUNE_SCRIPT="$work/play.txt" VEXALUNE_AUDIO="$work/mix.wav" "$build/vexalune" >/dev/null
full=$(sox "$work/mix.wav" -t s16 - | od -An -v -td2 -w2 |
       awk '$1 >= 32767 || $1 <= -32767 { n++ } END { print n + 0 }')
echo "headroom: $seconds s of play, $full samples at full scale"
sox "$work/mix.wav" -n stats 2>&1 | grep -E '^(Pk lev dB|RMS lev dB|Max level|Min level)'
