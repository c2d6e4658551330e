#!/usr/bin/env bash
# Checks the naming rule (.clang-tidy: T for classes, E for enumerations,
# camelCase for functions and methods) over the launcher's and the tools'
# sources, with clang-tidy's identifier-naming check.
#
#   scripts/check-naming.sh [BUILD_DIR]     # default build/ (needs a configured build)
#
# It reads the compile commands of a configured build, so run it after
# scripts/build.sh or scripts/test.sh; generated files (moc, resources) are not
# checked.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${KORVANE_BUILD_DIR:-$ROOT/build}}
TIDY=${CLANG_TIDY:-clang-tidy}
command -v "$TIDY" >/dev/null || { echo "check-naming: $TIDY not found (scripts/setup.sh installs it)" >&2; exit 2; }
[ -f "$BUILD_DIR/compile_commands.json" ] || { echo "check-naming: no $BUILD_DIR/compile_commands.json; build first (scripts/build.sh)" >&2; exit 2; }

cd "$ROOT"
# Only what this build compiles (the macOS sources are not built here).
mapfile -t files < <(python3 - "$BUILD_DIR/compile_commands.json" "$ROOT" <<'PY'
import json, sys
root = sys.argv[2].rstrip("/") + "/"
paths = {entry["file"] for entry in json.load(open(sys.argv[1]))}
for path in sorted(paths):
    if path.startswith(root + "launcher/src/") or path.startswith(root + "tools/"):
        print(path[len(root):])
PY
)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One clang-tidy per core; each prints only its own findings.
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 "$TIDY" -p "$BUILD_DIR" --quiet >"$log" 2>/dev/null || true
findings=$(grep -E 'warning:|error:' "$log" | sed -E "s|^.*/(launcher/src/\|tools/)|\1|" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings" >&2
  echo "check-naming: $(echo "$findings" | wc -l) names break the rule (see .clang-tidy and CONTRIBUTING.md)" >&2
  exit 1
fi
echo "check-naming: ${#files[@]} files follow the naming rule"
