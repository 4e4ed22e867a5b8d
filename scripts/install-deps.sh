#!/usr/bin/env bash
# Installs the Debian packages Vexalune needs, by what they are for:
#   scripts/install-deps.sh play      building and playing the game (scripts/play.sh)
#   scripts/install-deps.sh test      ... and running every test, benchmark and fuzz target
#   scripts/install-deps.sh package   ... and making and checking the Debian package
#   scripts/install-deps.sh [all]     all of these (scripts/test.sh, .ci/run)
# Packages already installed are not asked for again; with nothing missing it changes nothing
# and says nothing. apt's own output goes to $LOG_DIR/install-deps.log (default build/logs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/steps.sh"
steps_begin install-deps.sh
play=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libopenmpt-dev libpng-dev libgif-dev libcli11-dev scdoc
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
)
test=(
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
  xvfb xdotool x11-utils libx11-dev libxfixes-dev libxtst-dev libxdamage-dev desktop-file-utils
  appstream openbox sox time ffmpeg
)
package=(dpkg-dev fakeroot file lintian desktop-file-utils appstream)
case "${1:-all}" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  package) packages=("${play[@]}" "${package[@]}") ;;
  all) packages=("${play[@]}" "${test[@]}" "${package[@]}") ;;
  *) echo "usage: $0 [play|test|package|all]" >&2; exit 2 ;;
esac
# One dpkg-query for them all: a second run of play.sh spends its time here.
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p:installed "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || { sudo="sudo"; sudo -v; }  # a password asked for here, not in the log
export DEBIAN_FRONTEND=noninteractive
log=${LOG_DIR:-$root/build/logs}/install-deps.log
STEP_PROGRESS=step_apt step "reading Debian's package lists" "$log" $sudo apt-get update -q
STEP_PROGRESS=step_apt step "installing ${#missing[@]} Debian packages" "${log%.log}-install.log" \
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
