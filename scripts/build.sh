#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR): the game, its data files, the
# tests and the benchmarks (CMake options given here come after, and win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DVEXALUNE_TESTS=ON -DVEXALUNE_BENCH=ON "$@" >/dev/null
cmake --build "$build"
