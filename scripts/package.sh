#!/usr/bin/env bash
# Makes the Debian package in build-package/ (or $BUILD_DIR): a Release build of the game and
# its data, installed under /usr with the game in /usr/games as Debian keeps games, packed by
# CPack with its dependencies from dpkg-shlibdeps; then lintian, which must report no error.
# One line per step (the tools' output in $BUILD_DIR/logs/); prints the package's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
. "$root/scripts/steps.sh"
steps_begin package.sh
LOG_DIR=$build/logs "$root/scripts/install-deps.sh" package
step "configuring ${build#"$root"/} (CMake, Release)" "$build/logs/configure.log" \
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXALUNE_TESTS=OFF -DVEXALUNE_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games "$@"
step "building ${build#"$root"/}" "$build/logs/build.log" cmake --build "$build"
pack() (cd "$build" && rm -f ./*.deb && cpack -G DEB)
step "packing the .deb (CPack)" "$build/logs/cpack.log" pack
deb=$(ls "$build"/vexalune_*.deb)
# lintian exits non-zero on an error; its warnings are shown but pass.
step "checking the package (lintian)" "$build/logs/lintian.log" lintian --fail-on error "$deb"
sed 's/^/  lintian: /' "$build/logs/lintian.log" >&2
echo "$deb"
