#!/usr/bin/env bash
# A headless, fast game loads neither SDL2 nor FFmpeg's libraries (they are loaded on first
# use: the window, the sound card, a key name; a video export), and --version neither; a
# video export does load FFmpeg's. Read from the dynamic loader's own account (LD_DEBUG).
#   headless_libraries_test.sh VEXALUNE
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '8 snap first\n50 close\n' >"$work/s.txt"
loaded() {  # what the run loaded, one file a line
  (cd "$work" && LD_DEBUG=files "$@" 2>&1 >/dev/null) | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}
fail=0
for run in "--version" "--host headless --clock fast --snapshots $work --script $work/s.txt"; do
  # shellcheck disable=SC2086
  libs=$(loaded "$bin" $run)
  if grep -E 'libSDL2|libavcodec|libavformat' <<<"$libs"; then
    echo "vexalune $run loaded the libraries above" >&2
    fail=1
  fi
done
[ -s "$work/first.png" ] || { echo "the headless game wrote no snapshot" >&2; fail=1; }
libs=$(loaded "$bin" --script "$work/s.txt" --export "$work/v.mp4" --size 64x48)
grep -q libavcodec <<<"$libs" || { echo "a video export did not load FFmpeg's libraries" >&2; fail=1; }
[ -s "$work/v.mp4" ] || { echo "the video export wrote nothing" >&2; fail=1; }
[ $fail -eq 0 ] && echo "headless and --version: no SDL2, no FFmpeg; a video export: FFmpeg"
exit $fail
