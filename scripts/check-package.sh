#!/usr/bin/env bash
# The Debian package end to end, as CI runs it: make it (scripts/package.sh, lintian
# included), install it with dpkg, start the installed game from another directory, remove
# it, and check that every file it installed has gone. Needs root, or sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
"$root/scripts/package.sh" "$@"
deb=$(ls "${BUILD_DIR:-$root/build-package}"/vexalune_*.deb)
echo "check-package: $deb ($(du -k "$deb" | cut -f1) KB)"
$sudo dpkg -i "$deb" >/dev/null
installed=$(dpkg -L vexalune)
(cd / && /usr/games/vexalune --version)
# A short game headless: it loads every data file from /usr/share/vexalune, then leaves on Esc.
script=$(mktemp)
printf '300 press Esc\n400 release Esc\n' >"$script"
(cd / && timeout 60 /usr/games/vexalune --host headless --clock fast --script "$script" >/dev/null) ||
  { echo "check-package: the installed game did not play (status $?)" >&2; rm -f "$script"; exit 1; }
# Its video export, through the encoder module the package installs beside the game.
video=$(mktemp -d)
printf 'time 1000\n@500000 close\n' >"$video/short.txt"
(cd / && timeout 60 /usr/games/vexalune --script "$video/short.txt" --export "$video/short.mp4" --size 320x240 \
   >/dev/null) && [ -s "$video/short.mp4" ] ||
  { echo "check-package: the installed game made no video (status $?)" >&2; rm -rf "$video" "$script"; exit 1; }
rm -rf "$video" "$script"
$sudo dpkg -r vexalune >/dev/null
left=0
while IFS= read -r path; do
  # Folders the package shares with others (/usr/share/icons/...) stay; its own files go.
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "check-package: left behind: $path" >&2; left=1; fi
done <<<"$installed"
for dir in /usr/share/vexalune /usr/share/doc/vexalune /usr/lib/vexalune /usr/lib/*/vexalune; do
  if [ -e "$dir" ]; then echo "check-package: left behind: $dir" >&2; left=1; fi
done
[ $left -eq 0 ] && echo "check-package: installed, ran from /, removed without a trace"
exit $left
