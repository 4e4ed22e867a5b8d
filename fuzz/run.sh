#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 60), all at once, on a copy of its kept corpus.
#   fuzz/run.sh [SECONDS] [PATTERN] [CMAKE-OPTION...]
# PATTERN picks the targets whose name contains it, or whose room it is (fuzz/run.sh 60 host);
# one that picks none is an error.
# A target is an executable named fuzz_<what> built under fuzz/<room>/; its seeds live in
# fuzz/<room>/corpus/<what>/. Findings are written to build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
pattern=${2:-}
shift $(( $# < 2 ? $# : 2 ))
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
. "$root/scripts/steps.sh"
steps_begin fuzz/run.sh
LOG_DIR=$build/logs "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ step "configuring ${build#"$root"/} (CMake, clang)" "$build/logs/configure.log" \
  cmake -S "$root" -B "$build" -G Ninja -DVEXALUNE_FUZZ=ON -DVEXALUNE_TESTS=OFF \
  -DVEXALUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
step "building the fuzz targets" "$build/logs/build.log" cmake --build "$build"
mkdir -p "$build/findings" "$build/corpus"
pids=()
names=()
while IFS= read -r exe; do
  name=$(basename "$exe")           # fuzz_<what>
  what=${name#fuzz_}
  room=$(basename "$(dirname "$exe")")
  [ -n "$pattern" ] && [[ "$name" != *$pattern* && "$room" != "$pattern" ]] && continue
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds="$root/fuzz/$room/corpus/$what"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  (cd "$build/findings" && "$exe" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$name-" >"$build/findings/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done < <(find "$build/fuzz" -type f -executable -name 'fuzz_*' | sort)
codes=()
wait_all() {
  local i
  for i in "${!pids[@]}"; do
    codes[i]=0
    wait "${pids[$i]}" || codes[i]=$?
  done
}
[ ${#pids[@]} -eq 0 ] || step "fuzzing ${#pids[@]} targets for $seconds s, all at once" "$build/logs/fuzz.log" wait_all
status=0
for i in "${!pids[@]}"; do
  if [ "${codes[$i]}" -eq 0 ]; then
    echo "${names[$i]}: $(grep -E '^Done|^#[0-9]+.*DONE' "$build/findings/${names[$i]}.log" | tail -n 1)"
  else
    echo "${names[$i]}: FAILED (see $build/findings/${names[$i]}.log)"
    tail -n 30 "$build/findings/${names[$i]}.log"
    status=1
  fi
done
if [ ${#pids[@]} -eq 0 ]; then
  if [ -n "$pattern" ]; then
    steps_summary "no fuzz target's name or room matches \"$pattern\"" >&2
  else
    steps_summary "no fuzz targets built" >&2
  fi
  exit 2
elif [ $status -eq 0 ]; then
  steps_summary "${#pids[@]} targets ran for $seconds s each without a finding"
else
  steps_summary "a target failed; the findings and logs are in $build/findings/"
fi
exit $status
