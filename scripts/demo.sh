#!/usr/bin/env bash
# Builds the launcher and runs it against a local demo, in a throw-away home
# folder so a player's own launcher data is never touched. Without a display the
# launcher runs on Qt's offscreen platform.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BUILD_DIR:-$ROOT/build}
DEMO_SECONDS=${DEMO_SECONDS:-5}

bash "$ROOT/scripts/build.sh"

DEMO_HOME=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
export HOME="$DEMO_HOME"
export XDG_DATA_HOME="$DEMO_HOME/.local/share" XDG_CONFIG_HOME="$DEMO_HOME/.config"
mkdir -p "$XDG_DATA_HOME/Halvrin GmbH" "$XDG_CONFIG_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

echo "demo: starting the launcher for ${DEMO_SECONDS}s (home: $DEMO_HOME)"
status=0
timeout "$DEMO_SECONDS" "$BUILD_DIR/launcher/src/main/korvane-launcher" "$@" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
  echo "demo: the launcher ended with exit code $status" >&2
  exit "$status"
fi
echo "demo: launcher log:"
cat "$XDG_DATA_HOME/Halvrin GmbH/Korvane Online/korvane-launcher.log"
