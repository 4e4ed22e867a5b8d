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
rm -f "$script"
$sudo dpkg -r vexalune >/dev/null
left=0
while IFS= read -r path; do
  # Folders the package shares with others (/usr/share/icons/...) stay; its own files go.
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "check-package: left behind: $path" >&2; left=1; fi
done <<<"$installed"
for dir in /usr/share/vexalune /usr/share/doc/vexalune; do
  if [ -e "$dir" ]; then echo "check-package: left behind: $dir" >&2; left=1; fi
done
[ $left -eq 0 ] && echo "check-package: installed, ran from /, removed without a trace"
exit $left
