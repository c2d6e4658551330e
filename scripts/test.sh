#!/usr/bin/env bash
# Builds everything and runs every test suite through CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
