#!/usr/bin/env bash
# Builds with clang's sanitizers into folders of their own and runs the tests:
#
#   scripts/sanitize.sh [asan|tsan|all] [ctest arguments...]
#
# asan: AddressSanitizer + UndefinedBehaviorSanitizer (with leak detection) over
#       the whole suite, in build-asan/ ($KORVANE_ASAN_BUILD_DIR). The folder
#       also holds the fuzz targets (same instrumentation), so the suite includes
#       their short runs.
# tsan: ThreadSanitizer over the suites that neither open a window nor start
#       programs (shared, configuration, installation, tools, system survey;
#       see below for the few left out), in build-tsan/ ($KORVANE_TSAN_BUILD_DIR).
# all (default): both. Prints how long each build and run took and the machine's
# load. Any finding fails the test it happened in (also one in a program a test
# starts: its exit status changes); the exit status is non-zero when a test
# failed.
#
# KORVANE_SANITIZE_JOBS (default: the number of cores) sets how many compilers
# and tests run at once. ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS given by
# the caller are added after the script's own, so they win (for example
# TSAN_OPTIONS=log_path=/tmp/tsan to collect the reports in files).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
[ $# -gt 0 ] && shift
case "$mode" in
  asan|tsan|all) ;;
  *) echo "usage: $0 [asan|tsan|all] [ctest arguments...]" >&2; exit 2 ;;
esac

bash "$ROOT/scripts/setup.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure() {
  local dir=$1; shift
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" "$@" >/dev/null
  # See scripts/build.sh: lets AUTOMOC notice Q_OBJECT headers new to the tree.
  find "$dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
}

export QT_QPA_PLATFORM=offscreen
SUPPRESSIONS=$ROOT/scripts/sanitizers
jobs=${KORVANE_SANITIZE_JOBS:-$(nproc)}
status=0

load() { cut -d' ' -f1-3 /proc/loadavg; }

if [ "$mode" = asan ] || [ "$mode" = all ]; then
  dir=${KORVANE_ASAN_BUILD_DIR:-$ROOT/build-asan}
  start=$(date +%s)
  configure "$dir" -DKORVANE_BUILD_FUZZERS=ON
  cmake --build "$dir" --parallel "$jobs"
  built=$(date +%s)
  built_load=$(load)
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:${ASAN_OPTIONS:-} \
  LSAN_OPTIONS=suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-} \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-} \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=1
  done_at=$(date +%s)
  echo "sanitize: asan+ubsan build $((built - start)) s (load then $built_load), tests $((done_at - built)) s (load then $(load))"
fi

if [ "$mode" = tsan ] || [ "$mode" = all ]; then
  dir=${KORVANE_TSAN_BUILD_DIR:-$ROOT/build-tsan}
  start=$(date +%s)
  configure "$dir" -DKORVANE_SANITIZE=thread
  # The suites without a window; each test target depends on the programs it runs.
  suites='shared|configuration|installation|tools|systemsurvey'
  # Left out: suites that start programs. clang 14's ThreadSanitizer aborts the
  # parent ("CHECK failed: ... thr->slot") when Qt 6.4's QProcess starts a child
  # with clone(CLONE_VM | CLONE_VFORK). endtoend/ starts nginx or our programs
  # in every case; these start the packager, the sample client or openssl.
  skipped='shared/tst_launcherutils|tools/tst_packagercli|tools/tst_sampleclient'
  skipped_targets=$(echo "$skipped" | sed -E 's#([a-z]+)/(tst_[a-z0-9_]+)#\2_\1#g')
  targets=$(cmake --build "$dir" --target help |
    sed -En "s/^(tst_[a-z0-9_]*_($suites)):.*/\1/p" | grep -Ev "^($skipped_targets)$")
  # shellcheck disable=SC2086 # one target per word
  cmake --build "$dir" --parallel "$jobs" --target $targets korvane_tsan_qthandoffs
  built=$(date +%s)
  built_load=$(load)
  # Qt is not built with ThreadSanitizer: qthandoffs.cpp (preloaded into every
  # program the tests start) tells it the order Qt's thread pool and futures
  # guarantee, and ignore_noninstrumented_modules keeps it from checking the
  # memory Qt's own code touches. Our code is checked in full.
  # halt_on_error=0: every report of a run is printed, and the program still
  # exits with TSan's status 66 when there was one.
  LD_PRELOAD=$dir/sanitizers/libkorvane_tsan_qthandoffs.so${LD_PRELOAD:+:$LD_PRELOAD} \
  TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$SUPPRESSIONS/tsan.supp:${TSAN_OPTIONS:-} \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R "^($suites)/" -E "^($skipped)$" "$@" ||
    status=1
  done_at=$(date +%s)
  echo "sanitize: tsan build $((built - start)) s (load then $built_load), tests $((done_at - built)) s (load then $(load))"
fi
exit "$status"
