#!/usr/bin/env bash
# Configures and builds the project into build/ (or $KORVANE_BUILD_DIR).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# With Ninja, AUTOMOC re-runs only when a header it already knew changed, so a
# Q_OBJECT header that arrives with a pull would never be moc'ed in an existing
# build tree. Dropping the stamps makes it look again; moc itself still runs only
# for what changed.
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
