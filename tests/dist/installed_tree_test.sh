#!/usr/bin/env bash
# The installed game against the build tree's: installed into a temporary DESTDIR, the tree
# moved somewhere else, started from /, an autopilot game must give the same snapshots, the
# same sound and the same status as the build tree's game; README's snapshot example, run
# from a player's own folder, writes its picture there; and the moved tree's video export
# finds its encoder module in the tree's own lib/vexalune.
#   installed_tree_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/vexalune >/dev/null
mkdir -p "$work/elsewhere"
mv "$work/stage/opt/vexalune" "$work/elsewhere/moved"
rm -rf "$work/stage"
[ ! -e "$work/elsewhere/moved/bin/vexalune" ] && { echo "no bin/vexalune in the install" >&2; exit 1; }

# Four arrow codes right, four left, a shot every twentieth step, snapshots on the way.
awk 'BEGIN {
  t = 10
  for (i = 0; t < 3000; i++) {
    printf "%d key e0 %s\n", t, (i % 8 < 4 ? "4d" : "4b")
    if (i % 20 == 0) printf "%d press Space\n", t + 5
    if (t % 500 == 0) printf "%d snap at%d\n", t + 1, t
    t += 10
  }
  print "3000 snap end"
  print "3010 press Esc"
}' >"$work/script.txt"

play() {  # exe, output folder
  mkdir -p "$2"
  local status=0
  (cd / && timeout 120 "$1" --host headless --clock fast --time 1000 --script "$work/script.txt" \
     --snapshots "$2" --audio "$2/sound.wav" >"$2/stdout" 2>"$2/stderr") || status=$?
  echo "$status" >"$2/status"
}
play "$build/vexalune" "$work/built"
play "$work/elsewhere/moved/bin/vexalune" "$work/installed"

# README's own example, from a folder of the player's, with the installed game, as a player
# would run it (root could write even into the data folder): the picture lands in that folder.
player="$work/player"
mkdir -p "$player"
printf '100 press Space\n101 release Space\n400 snap shot\n500 press Esc\n' >"$player/s.txt"
chmod -R a-w "$work/elsewhere/moved/share"
as_player=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  chown -R 65534:65534 "$player"
  as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
example=0
(cd "$player" && HOME="$player" timeout 60 "${as_player[@]}" "$work/elsewhere/moved/bin/vexalune" --host headless \
   --clock fast --script s.txt >/dev/null 2>"$work/example.err") || example=$?

# Half a second of play as a video, through the moved tree's own encoder module.
printf 'time 1000\n@500000 close\n' >"$work/short.txt"
video=0
(cd / && timeout 60 "$work/elsewhere/moved/bin/vexalune" --script "$work/short.txt" --export "$work/moved.mp4" \
   --size 320x240 >/dev/null 2>"$work/video.err") || video=$?

fail=0
[ "$video" = 0 ] && [ -s "$work/moved.mp4" ] ||
  { echo "the moved install's video export: status $video" >&2; cat "$work/video.err" >&2; fail=1; }
[ "$example" = 0 ] && [ -f "$player/shot.png" ] ||
  { echo "README's example from a player's folder: status $example, $(ls "$player")" >&2; cat "$work/example.err" >&2; fail=1; }
[ ! -e "$work/elsewhere/moved/share/vexalune/shot.png" ] || { echo "the example wrote into the data folder" >&2; fail=1; }
chmod -R u+w "$work/elsewhere/moved/share"
[ "$(cat "$work/built/status")" = 0 ] || { echo "the build tree's game: status $(cat "$work/built/status")" >&2; cat "$work/built/stderr" >&2; fail=1; }
shots=$(cd "$work/built" && ls ./*.png | wc -l)
[ "$shots" -ge 6 ] || { echo "the build tree's game wrote $shots snapshots" >&2; fail=1; }
for f in status stdout stderr sound.wav $(cd "$work/built" && ls ./*.png); do
  cmp -s "$work/built/$f" "$work/installed/$f" || { echo "the moved install differs: $f" >&2; fail=1; }
done
[ $fail -eq 0 ] && echo "the moved install played the same $shots snapshots, sound and status, and made a video"
exit $fail
