#!/usr/bin/env bash
# Builds with clang's sanitizers into folders of their own and runs the tests:
#
#   scripts/sanitize.sh [asan|tsan|all] [ctest arguments...]
#
# asan: AddressSanitizer + UndefinedBehaviorSanitizer (with leak detection) over
#       the whole suite, in build-asan/ ($KORVANE_ASAN_BUILD_DIR). The folder
#       also holds the fuzz targets (same instrumentation), so the suite includes
#       their short runs.
# tsan: ThreadSanitizer over the engine's suites (shared, installation,
#       end-to-end), in build-tsan/ ($KORVANE_TSAN_BUILD_DIR).
# all (default): both. Prints how long each build and run took. Any finding
# fails the test it happened in; the exit status is non-zero when a test failed.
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
status=0

if [ "$mode" = asan ] || [ "$mode" = all ]; then
  dir=${KORVANE_ASAN_BUILD_DIR:-$ROOT/build-asan}
  start=$(date +%s)
  configure "$dir" -DKORVANE_BUILD_FUZZERS=ON
  cmake --build "$dir" --parallel "$(nproc)"
  built=$(date +%s)
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@" || status=1
  done_at=$(date +%s)
  echo "sanitize: asan+ubsan build $((built - start)) s, tests $((done_at - built)) s"
fi

if [ "$mode" = tsan ] || [ "$mode" = all ]; then
  dir=${KORVANE_TSAN_BUILD_DIR:-$ROOT/build-tsan}
  start=$(date +%s)
  configure "$dir" -DKORVANE_SANITIZE=thread
  targets=$(cmake --build "$dir" --target help | sed -n 's/^\(tst_[a-z_]*_\(shared\|installation\|endtoend\)\):.*/\1/p')
  # shellcheck disable=SC2086 # one target per word
  cmake --build "$dir" --parallel "$(nproc)" --target $targets korvane-packager korvane_install_bench
  built=$(date +%s)
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp \
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -R '^(shared|installation|endtoend)/' "$@" || status=1
  done_at=$(date +%s)
  echo "sanitize: tsan build $((built - start)) s, tests $((done_at - built)) s"
fi
exit "$status"
