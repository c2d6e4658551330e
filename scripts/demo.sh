#!/usr/bin/env bash
# The launcher on a local stage, without internet and without a manual step:
#   1. builds the launcher, the packaging tool and the sample game client;
#   2. installs the launcher (cmake --install) into a throw-away folder and
#      publishes it as the launcher package at its running version, and the
#      sample client as a client package installed automatically;
#   3. writes the configuration document with the packaging tool, its funnel and
#      survey endpoints pointing at a small local receiver (scripts/demo_receiver.py);
#   4. serves everything with nginx on 127.0.0.1 and puts a launchersettings.ini
#      next to the launcher that points at it;
#   5. starts the launcher with --first-launch in a throw-away home: it installs
#      the sample client with its window showing progress, starts it and ends.
# With --update it then publishes version 2 of the sample client and lets the
# launcher update it (started with --patch, as the game would ask for it): only
# the changed chunks are downloaded.
# The window shows on the display if there is one, else under Xvfb when
# installed, else on Qt's offscreen platform.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BUILD_DIR:-$ROOT/build}
UPDATE=0
for argument in "$@"; do
  case "$argument" in
    --update) UPDATE=1 ;;
    *) echo "usage: $0 [--update]" >&2; exit 2 ;;
  esac
done

# --- build (only what the demo needs; the tests are not required) -------------
bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$BUILD_DIR" --parallel "$(nproc)" \
  --target korvane-launcher korvane_translations korvane-packager korvane_sampleclient
PACKAGER="$BUILD_DIR/tools/packager/korvane-packager"
SAMPLE_CLIENT="$BUILD_DIR/tools/sampleclient/KorvaneOnlineClient"

DEMO_HOME=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
export HOME="$DEMO_HOME"
export XDG_DATA_HOME="$DEMO_HOME/.local/share" XDG_CONFIG_HOME="$DEMO_HOME/.config"
APP_DATA="$XDG_DATA_HOME/Halvrin GmbH/Korvane Online"
mkdir -p "$(dirname "$APP_DATA")" "$XDG_CONFIG_HOME"
WWW="$DEMO_HOME/www"
RECORD="$DEMO_HOME/received.txt"
REPORT="$DEMO_HOME/client-report.json"
export KORVANE_SAMPLECLIENT_REPORT="$REPORT"
PIDS=()
cleanup() { for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for_port() {
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done
  echo "demo: nothing listens on port $1" >&2; return 1
}

# --- the launcher, installed as a player would have it ------------------------
PREFIX="$DEMO_HOME/opt"
cmake --install "$BUILD_DIR" --component launcher --prefix "$PREFIX" >/dev/null
LAUNCHER_FOLDER="$PREFIX/lib/korvane-launcher"
LAUNCHER="$LAUNCHER_FOLDER/Contents/MacOS/korvane-launcher"
# The version CMake generated the launcher with (project() in CMakeLists.txt).
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
echo "demo: launcher $VERSION installed into $LAUNCHER_FOLDER"

# --- receiver for the funnel events and the survey ------------------------------
python3 "$ROOT/scripts/demo_receiver.py" "$DEMO_HOME/receiver.port" "$RECORD" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$DEMO_HOME/receiver.port" ] && break; sleep 0.1; done
RECEIVER_PORT=$(cat "$DEMO_HOME/receiver.port")

# --- content: launcher package, sample client, configuration ------------------
PORT=$(free_port)
BASE="http://127.0.0.1:$PORT"
mkdir -p "$WWW"
"$PACKAGER" publish "$LAUNCHER_FOLDER" "$WWW/launcher" --version "$VERSION" \
  --executable Contents/MacOS/korvane-launcher --level 1 >/dev/null
"$PACKAGER" sample-package "$SAMPLE_CLIENT" "$WWW/client" --version 1 --level 1 >/dev/null
case "$(uname -m)" in i?86) ARCH=i386 ;; *) ARCH=x86_64 ;; esac
cat > "$DEMO_HOME/description.json" <<JSON
{
  "launcher": {"name": "Korvane Launcher", "directoryname": "KorvaneLauncher",
               "builds": [{"os": "linux", "architecture": "$ARCH", "url": "launcher/package.json"}]},
  "packages": [
    {"name": "Korvane Online", "directoryname": "KorvaneOnline", "installautomatically": true,
     "builds": [{"os": "linux", "architecture": "$ARCH", "url": "client/package.json"}]}
  ],
  "funnel": "http://127.0.0.1:$RECEIVER_PORT/funnel",
  "hardwaresurvey": "http://127.0.0.1:$RECEIVER_PORT/survey"
}
JSON
"$PACKAGER" configuration "$DEMO_HOME/description.json" "$WWW/hlvmetadata.json" >/dev/null

NGINX_DIR="$DEMO_HOME/nginx"
bash "$ROOT/tools/nginx/make_conf.sh" --run "$NGINX_DIR" "$WWW" "$PORT" &
PIDS+=($!)
wait_for_port "$PORT"
echo "demo: nginx serves $WWW on $BASE/; funnel and survey go to 127.0.0.1:$RECEIVER_PORT"

# The deployment settings next to the launcher replace the compiled-in ones.
sed "s|^launcherConfiguration=.*|launcherConfiguration=$BASE/hlvmetadata.json|" \
  "$ROOT/launcher/resources/settings/launchersettings.ini" > "$LAUNCHER_FOLDER/Contents/MacOS/launchersettings.ini"

# --- where the window shows ------------------------------------------------------
RUN=()
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: the window shows on your display"
elif command -v xvfb-run >/dev/null 2>&1; then
  RUN=(xvfb-run -a -s "-screen 0 1280x800x24")
  echo "demo: no display: the window shows on a virtual X server (Xvfb)"
else
  export QT_QPA_PLATFORM=offscreen
  echo "demo: no display and no Xvfb: the window is drawn offscreen"
fi

run_launcher() {
  echo "demo: starting: korvane-launcher $*"
  status=0
  timeout 300 "${RUN[@]}" "$LAUNCHER" "$@" || status=$?
  echo "demo: the launcher ended with exit code $status"
  [ "$status" -eq 0 ] || { echo "demo: log $APP_DATA/korvane-launcher.log:" >&2; tail -n 40 "$APP_DATA/korvane-launcher.log" >&2; exit "$status"; }
}

show_report() {
  echo "demo: the sample client reported:"
  if [ -f "$REPORT" ]; then python3 -m json.tool "$REPORT" | sed 's/^/    /'; else echo "    (no report: the client did not start)"; fi
}

chunk_bytes() { awk '$1 ~ /^\/client\/chunks\// { n++; bytes += $3 } END { printf "%d chunks, %d bytes\n", n, bytes }' "$1"; }

# --- first launch ------------------------------------------------------------------
# The launcher saves one picture of its window while the installation shows its
# progress (KORVANE_WINDOW_SNAPSHOT), on whichever platform draws it. The
# download speed limit (the player's own setting) keeps the installation on
# screen for a few seconds rather than a blink.
SNAPSHOT="$DEMO_HOME/window-during-installation.png"
mkdir -p "$XDG_CONFIG_HOME/Halvrin"
printf '[General]\ndownloadRateLimit=%s\n' "${KORVANE_DEMO_RATE_LIMIT:-200000}" \
  > "$XDG_CONFIG_HOME/Halvrin/KorvaneOnlineLauncher.conf"
KORVANE_WINDOW_SNAPSHOT="$SNAPSHOT" run_launcher --first-launch
if [ -s "$SNAPSHOT" ]; then
  echo "demo: the window during the installation: $SNAPSHOT"
else
  echo "demo: no picture of the window was taken (the installation showed no progress)" >&2
fi
show_report
echo "demo: funnel steps received, in order:"
sed -n 's|^/funnel ||p' "$RECORD" | python3 -c '
import json, sys
for line in sys.stdin:
    event = json.loads(line)
    print("    %-20s first=%s id=%s" % (event["step"], str(event["first"]).lower(), event["id"]))'
echo "demo: survey received ($(grep -c '^/survey ' "$RECORD" || true) time(s)):"
grep -m1 '^/survey ' "$RECORD" | sed 's|^/survey ||' | python3 -m json.tool | sed 's/^/    /' | head -n 40
echo "demo: client chunks downloaded: $(chunk_bytes "$NGINX_DIR/access.log")"

if [ "$UPDATE" -eq 1 ]; then
  cp "$NGINX_DIR/access.log" "$DEMO_HOME/access-first.log"
  : > "$NGINX_DIR/access.log"
  kill -USR1 "$(cat "$NGINX_DIR/nginx.pid")" 2>/dev/null || true
  rm -f "$REPORT"
  "$PACKAGER" sample-package "$SAMPLE_CLIENT" "$WWW/client" --version 2 --level 1 | sed 's/^/demo: publish v2: /'
  CLIENT_EXECUTABLE="$APP_DATA/packages/KorvaneOnline.app/KorvaneOnlineClient"
  run_launcher --patch "$CLIENT_EXECUTABLE"
  show_report
  echo "demo: update downloaded: $(chunk_bytes "$NGINX_DIR/access.log") (first install: $(chunk_bytes "$DEMO_HOME/access-first.log"))"
  echo "demo: installed version: $(cat "$APP_DATA/packages/KorvaneOnline.app/KorvaneOnlineClient_Data/Data/version.txt")"
fi

echo "demo: launcher log: $APP_DATA/korvane-launcher.log"
echo "demo: throw-away home: $DEMO_HOME"
