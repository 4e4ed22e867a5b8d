#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR): the game, its data files, the
# tests and the benchmarks (CMake options given here come after, and win). One line per step;
# CMake's and the compiler's output go to $BUILD_DIR/logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/steps.sh"
steps_begin build.sh
LOG_DIR=$build/logs "$root/scripts/install-deps.sh"
step "configuring ${build#"$root"/} (CMake)" "$build/logs/configure.log" \
  cmake -S "$root" -B "$build" -G Ninja -DVEXALUNE_TESTS=ON -DVEXALUNE_BENCH=ON "$@"
step "building ${build#"$root"/}" "$build/logs/build.log" cmake --build "$build"
warnings=$(grep -c 'warning:' "$build/logs/build.log" || true)
[ "$warnings" -eq 0 ] || echo "build.sh: $warnings compiler warnings; they are in $build/logs/build.log"
