#!/usr/bin/env bash
# Builds the sound kit's fuzz targets alone (clang, libFuzzer, ASan+UBSan) and runs both at
# once for SECONDS (default 60) on a copy of the kept corpus.
#   fuzz/sound/run.sh [SECONDS]
# Findings and logs go to $FUZZ_BUILD_DIR/findings (default build-fuzz-sound/ at the top).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-sound}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVEXALUNE_FUZZ=ON -DVEXALUNE_TESTS=OFF \
  -DVEXALUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_wave fuzz_module
mkdir -p "$build/findings" "$build/corpus"
pids=()
for what in wave module; do
  work="$build/corpus/$what"
  mkdir -p "$work"
  cp -n "$root/fuzz/sound/corpus/$what"/* "$work"/ 2>/dev/null || true
  (cd "$build/findings" && "$build/fuzz/sound/fuzz_$what" "$work" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$build/findings/fuzz_$what-" >"$build/findings/fuzz_$what.log" 2>&1) &
  pids+=($!)
done
status=0
for i in 0 1; do
  what=$([ $i -eq 0 ] && echo wave || echo module)
  if wait "${pids[$i]}"; then
    echo "fuzz_$what: $(grep -E '^Done' "$build/findings/fuzz_$what.log" | tail -n 1)"
  else
    echo "fuzz_$what: FAILED (see $build/findings/fuzz_$what.log)"
    tail -n 30 "$build/findings/fuzz_$what.log"
    status=1
  fi
done
exit $status
