#!/usr/bin/env bash
# Builds the libFuzzer targets into their own clang build folder and runs each
# for a time or a number of executions, then prints executions and crashes.
#
#   tests/fuzz/run_fuzzers.sh [--seconds N | --runs M] [--timeout S] [--run-only] [NAME...]
#
# NAME is a target without its prefix (compression, packagemanifest, ...);
# without names every target runs. Defaults: 10 s each. The corpus grows in
# <build>/fuzz/corpus/NAME (kept between runs); crashing inputs land in
# <build>/fuzz/artifacts/NAME/. The build folder is $KORVANE_FUZZ_BUILD_DIR,
# default build-asan/, which scripts/sanitize.sh shares (same instrumentation).
# --run-only skips configure and build (the test suite's short runs use it).
# --timeout: seconds one input may take before it counts as a hang (default 25).
# libFuzzer measures wall-clock time, so a long run at low priority beside a
# busy build wants a larger one: starved of CPU, a 5 ms input once took 25 s.
# Exit status 1 when any target crashed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${KORVANE_FUZZ_BUILD_DIR:-$ROOT/build-asan}
SHARED_DIR=${KORVANE_SHARED_DIR:-$ROOT/../shared}

seconds=10
runs=""
timeout=25
build=1
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --run-only) build=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "run_fuzzers: unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [ ${#names[@]} -eq 0 ]; then
  for source in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name#fuzz_}")
  done
fi

if [ "$build" -eq 1 ]; then
  bash "$ROOT/scripts/setup.sh"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVANE_BUILD_FUZZERS=ON "${launcher[@]}" >/dev/null
  fi
  targets=()
  for name in "${names[@]}"; do targets+=("korvane_fuzz_$name"); done
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"
fi

# Where each target's seeds come from besides tests/fuzz/seeds/NAME: shared
# test data and the files the product itself ships or reads.
extra_seeds() {
  case "$1" in
    compression) echo "$SHARED_DIR/testdata/containers" ;;
    settings) echo "$ROOT/launcher/resources/settings" ;;
    macdisplays) echo "$ROOT/tests/systemsurvey/data" ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
# Debian's Qt keeps no frame pointers, so the stacks ASan records for each
# allocation run into garbage past the first frame inside Qt. It stores every
# new stack for good: over a long run memory grew, and looking stacks up took
# a third of the settings target's time. Two frames still name the allocating
# function; replay a finding without this option for longer allocation stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:malloc_context_size=2}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=0
printf '%-22s %12s %8s %s\n' target executions crashes result
for name in "${names[@]}"; do
  program="$BUILD_DIR/tests/fuzz/korvane_fuzz_$name"
  if [ ! -x "$program" ]; then
    echo "run_fuzzers: $program is not built" >&2
    exit 2
  fi
  corpus="$BUILD_DIR/fuzz/corpus/$name"
  artifacts="$BUILD_DIR/fuzz/artifacts/$name"
  log="$BUILD_DIR/fuzz/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  seeds=()
  for dir in "$ROOT/tests/fuzz/seeds/$name" $(extra_seeds "$name"); do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  before=$(find "$artifacts" -type f | wc -l)
  status=0
  # Inputs of up to 64 KiB: enough for every format's structure, small enough
  # that a seed container does not turn each execution into a 5 MB decode.
  "$program" "$corpus" "${seeds[@]}" "${limit[@]}" -max_len=65536 -timeout="$timeout" -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=$(( $(find "$artifacts" -type f | wc -l) - before ))
  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status, see $log)"
    failed=1
  fi
  printf '%-22s %12s %8s %s\n' "$name" "${executions:-?}" "$crashes" "$result"
done
exit "$failed"
