#!/usr/bin/env bash
# Builds the launcher and runs its main job on a local demo, in a throw-away home
# folder so a player's own launcher data is never touched:
#   1. the sample game package (made by the packaging tool during the build) is
#      served by nginx on 127.0.0.1, on a free port;
#   2. one installation run installs it from there into the launcher's packages
#      folder, then the installed sample client is started;
#   3. the launcher itself starts for a few seconds and its log is shown.
# Without a display everything runs on Qt's offscreen platform.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BUILD_DIR:-$ROOT/build}
DEMO_SECONDS=${DEMO_SECONDS:-5}

bash "$ROOT/scripts/build.sh"

DEMO_HOME=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
export HOME="$DEMO_HOME"
export XDG_DATA_HOME="$DEMO_HOME/.local/share" XDG_CONFIG_HOME="$DEMO_HOME/.config"
APP_DATA="$XDG_DATA_HOME/Halvrin GmbH/Korvane Online"
mkdir -p "$APP_DATA" "$XDG_CONFIG_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

# --- content server -----------------------------------------------------------
PACKAGE_ROOT="$BUILD_DIR/samplepackage"
NGINX_DIR="$DEMO_HOME/nginx"
mkdir -p "$NGINX_DIR/tmp"
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
NGINX_USER=""
[ "$(id -u)" -eq 0 ] && NGINX_USER="user root;"
cat > "$NGINX_DIR/nginx.conf" <<CONF
$NGINX_USER
daemon off;
worker_processes 1;
pid $NGINX_DIR/nginx.pid;
error_log $NGINX_DIR/error.log warn;
events { worker_connections 256; }
http {
  default_type application/octet-stream;
  access_log $NGINX_DIR/access.log;
  client_body_temp_path $NGINX_DIR/tmp/body; proxy_temp_path $NGINX_DIR/tmp/proxy;
  fastcgi_temp_path $NGINX_DIR/tmp/fastcgi; uwsgi_temp_path $NGINX_DIR/tmp/uwsgi;
  scgi_temp_path $NGINX_DIR/tmp/scgi;
  server { listen 127.0.0.1:$PORT; root $PACKAGE_ROOT; location / { } }
}
CONF
nginx -p "$NGINX_DIR/" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log" &
NGINX_PID=$!
trap 'kill "$NGINX_PID" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done
echo "demo: content server on http://127.0.0.1:$PORT/ serving $PACKAGE_ROOT"

# --- install the sample package -----------------------------------------------
INSTALL_DIR="$APP_DATA/packages/KorvaneOnlineClient.app"
echo "demo: installing the sample package into $INSTALL_DIR"
"$BUILD_DIR/bench/install/korvane_install_bench" \
  --manifest "http://127.0.0.1:$PORT/package.json" --dir "$INSTALL_DIR"

EXECUTABLE=$(sed -n 's/^    "executable": "\(.*\)",$/\1/p' "$PACKAGE_ROOT/package.json" | head -n 1)
echo "demo: starting the installed client $EXECUTABLE"
# As the launcher starts it: the manifest's parameters, then the up-to-date flag.
mapfile -t PARAMETERS < <(sed -n '/^    "parameters": \[/,/^    \]/s/^        "\(.*\)",\{0,1\}$/\1/p' "$PACKAGE_ROOT/package.json")
KORVANE_SAMPLECLIENT_REPORT="$DEMO_HOME/client-report.json" \
  "$INSTALL_DIR/$EXECUTABLE" "${PARAMETERS[@]}" --package-is-up-to-date

# --- the launcher -------------------------------------------------------------
echo "demo: starting the launcher for ${DEMO_SECONDS}s (home: $DEMO_HOME)"
status=0
timeout "$DEMO_SECONDS" "$BUILD_DIR/bin/korvane-launcher" "$@" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
  echo "demo: the launcher ended with exit code $status" >&2
  exit "$status"
fi
echo "demo: launcher log:"
cat "$APP_DATA/korvane-launcher.log"
