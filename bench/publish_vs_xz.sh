#!/usr/bin/env bash
# Publishing speed and size of the packaging tool against xz on the same tree,
# in the same run: the ~512 MiB version 1 of gen_package.py is published with
# korvane-packager (release level, all cores) and, as the reference, packed as
# `tar | xz -T2 -6`. Then version 2 is published into version 1's store, to show
# the incremental cost. Prints wall times, sizes and whether the goals hold:
# publish wall time <= xz wall time, total compressed size within 5 % of xz's.
#
# usage: bench/publish_vs_xz.sh [WORKDIR]     (default ${TMPDIR:-/tmp}/korvane-publish-bench; ~3 GiB)
# env:   PACKAGER=path of korvane-packager    (default build/tools/packager/korvane-packager)
#        SCALE=1.0 SEED=1                     generator settings (0.05 for a quick smoke run)
#        LEVEL=6                              packager compression level
#        PUBLISH_FIRST=1                      publish before running xz (default: xz first)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${KORVANE_SHARED_DIR:-$ROOT/../shared}
WORK=$(realpath -m "${1:-${TMPDIR:-/tmp}/korvane-publish-bench}")
PACKAGER=${PACKAGER:-$ROOT/build/tools/packager/korvane-packager}
SCALE=${SCALE:-1.0}
SEED=${SEED:-1}
LEVEL=${LEVEL:-6}

if [ ! -f "$SHARED/bench/gen_package.py" ]; then
  echo "publish_vs_xz.sh: skipped: $SHARED/bench is missing (it holds gen_package.py; KORVANE_SHARED_DIR moves it)" >&2
  exit 77
fi
[ -x "$PACKAGER" ] || { echo "no packager at $PACKAGER; build the korvane-packager target first" >&2; exit 1; }
mkdir -p "$WORK"
MARK="$WORK/trees-seed$SEED-scale$SCALE"
if [ ! -e "$MARK" ]; then
  python3 "$SHARED/bench/gen_package.py" --v1 "$WORK/v1" --v2 "$WORK/v2" --seed "$SEED" --scale "$SCALE" --force >/dev/null
  touch "$MARK"
fi

# Both contenders read from the page cache.
cat $(find "$WORK/v1" "$WORK/v2" -type f) > /dev/null

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
tree_bytes() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }

run_xz() {
  rm -f "$WORK/v1.tar.xz"
  local start=$(now)
  tar -C "$WORK/v1" -cf - . | xz -T2 -6 > "$WORK/v1.tar.xz"
  xz_wall=$(elapsed "$start" "$(now)")
  xz_size=$(stat -c %s "$WORK/v1.tar.xz")
}

run_publish() {
  rm -rf "$WORK/out"
  local start=$(now)
  "$PACKAGER" publish "$WORK/v1" "$WORK/out" --version 1 --executable bin/game_x64 --level "$LEVEL" --quiet \
    > "$WORK/publish-v1.txt"
  publish_wall=$(elapsed "$start" "$(now)")
  publish_size=$(tree_bytes "$WORK/out")
  cp "$WORK/out/package.json" "$WORK/package-v1.json"
}

# The order can be swapped to see how much a busy machine favours either side.
if [ "${PUBLISH_FIRST:-0}" = 1 ]; then run_publish; run_xz; else run_xz; run_publish; fi

start=$(now)
"$PACKAGER" publish "$WORK/v2" "$WORK/out" --version 2 --executable bin/game_x64 --level "$LEVEL" --quiet \
  > "$WORK/publish-v2.txt"
v2_wall=$(elapsed "$start" "$(now)")

input=$(tree_bytes "$WORK/v1")
echo "input (v1):          $input bytes, $(find "$WORK/v1" -type f | wc -l) files"
printf 'xz -T2 -6 of tar:    wall %8.2f s   size %11d bytes\n' "$xz_wall" "$xz_size"
printf 'korvane-packager:    wall %8.2f s   size %11d bytes (chunks and manifest, level %s)\n' \
  "$publish_wall" "$publish_size" "$LEVEL"
awk -v pw="$publish_wall" -v xw="$xz_wall" -v ps="$publish_size" -v xs="$xz_size" 'BEGIN {
  printf "ratios packager/xz:  wall %.3f   size %.4f\n", pw / xw, ps / xs;
  printf "goal wall time <= xz:        %s\n", (pw <= xw) ? "met" : "NOT met";
  printf "goal size within 5 %% of xz:  %s\n", (ps <= xs * 1.05) ? "met" : "NOT met" }'
printf 'v2 into v1 store:    wall %8.2f s\n' "$v2_wall"
sed 's/^/  /' "$WORK/publish-v2.txt"
