#!/usr/bin/env bash
# Makes the Debian package in build-package/ (or $BUILD_DIR): a Release build of the game and
# its data, installed under /usr with the game in /usr/games as Debian keeps games, packed by
# CPack with its dependencies from dpkg-shlibdeps; then lintian, which must report no error.
# Prints the package's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
"$root/scripts/install-deps.sh" package
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXALUNE_TESTS=OFF -DVEXALUNE_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games "$@" >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vexalune_*.deb)
# lintian exits non-zero on an error; its warnings are printed but pass.
lintian --fail-on error "$deb" >&2
echo "$deb"
