#!/usr/bin/env bash
# Patch day with and without a pre-load, and a second package that shares 90 %
# of the first one's data installed with and without reuse, through
# korvane-launcher-cli against nginx on 127.0.0.1 (bytes from its access log).
#
#   BUILD=<repo>/build SCALE=0.1 bash bench/install/preload_reuse.sh [WORKDIR]
#
# ENV:    BUILD=<repo>/build   build tree with korvane-packager and korvane-launcher-cli
#         SCALE=0.1            scale of ../shared/bench/gen_package.py (1.0: ~512 MiB); 0.02 is a quick form
#         SEED=1               generator seed
#         KORVANE_SHARED_DIR   folder holding bench/gen_package.py (default /work/shared)
# Scenarios (each in a fresh data folder; wall time of the command, bytes nginx sent for it):
#   update          version 1 installed, the configuration makes version 2 current: the update
#   preload         version 1 installed, version 2 announced: the pre-load (ahead of the release)
#   update-after    then version 2 made current: the update that takes the pre-loaded chunks
#   other-fresh     the second package installed on an empty machine (no reuse possible)
#   other-reuse     the second package installed with version 1 of the first already there
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}
SCALE=${SCALE:-0.1}
SEED=${SEED:-1}
SHARED=${KORVANE_SHARED_DIR:-/work/shared}
W=${1:-$(mktemp -d "${TMPDIR:-/tmp}/korvane-preload.XXXXXX")}
PACKAGER=$BUILD/tools/packager/korvane-packager
CLI=$BUILD/tools/cli/korvane-launcher-cli
for tool in "$PACKAGER" "$CLI"; do
  [[ -x $tool ]] || { echo "preload_reuse.sh: build $tool first" >&2; exit 1; }
done
[[ -f $SHARED/bench/gen_package.py ]] || { echo "preload_reuse.sh: skipped: $SHARED/bench/gen_package.py is missing" >&2; exit 0; }
mkdir -p "$W"/{pkg,www,run}
PKG=$W/pkg; WWW=$W/www; RUN=$W/run
log() { echo "[$(date +%H:%M:%S)] $*" >&2; }

NGINX_PID=""
cleanup() {
  if [[ -n "$NGINX_PID" ]] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -QUIT "$NGINX_PID"
    for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

STAMP="seed=$SEED scale=$SCALE gen=$(sha256sum "$SHARED/bench/gen_package.py" | cut -c1-16)"
if [[ "$(cat "$WWW/.stamp" 2>/dev/null)" != "$STAMP" ]]; then
log "generating the package at scale $SCALE"
rm -rf "$PKG"/* "$WWW"/*
python3 "$SHARED/bench/gen_package.py" --v1 "$PKG/v1" --v2 "$PKG/v2" --seed "$SEED" --scale "$SCALE" --force >/dev/null
# The second package: the first's version 1 with a tenth of every file's bytes
# (one stretch per file; small files whole, one in ten) replaced.
python3 - "$PKG/v1" "$PKG/other" "$SEED" <<'PY'
import os, random, shutil, sys
src, dst, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
shutil.rmtree(dst, ignore_errors=True)
shutil.copytree(src, dst, symlinks=True)
rng = random.Random(seed * 7919)
changed = total = 0
for folder, _, files in sorted(os.walk(dst)):
    for name in sorted(files):
        path = os.path.join(folder, name)
        size = os.path.getsize(path)
        total += size
        if size < 256 * 1024:
            if rng.random() < 0.1:
                with open(path, "wb") as f:
                    f.write(rng.randbytes(size))
                changed += size
            continue
        length = size // 10
        start = rng.randrange(0, size - length)
        with open(path, "r+b") as f:
            f.seek(start)
            f.write(rng.randbytes(length))
        changed += length
print(f"other: {changed} of {total} bytes changed ({100.0 * changed / total:.1f} %)", file=sys.stderr)
PY

log "publishing"
opt=(--executable bin/game_x64 --quiet)
"$PACKAGER" publish "$PKG/v1" "$WWW/game" --version 1 "${opt[@]}" >/dev/null
cp "$WWW/game/package.json" "$WWW/game/v1.json"
"$PACKAGER" publish "$PKG/v2" "$WWW/game" --version 2 "${opt[@]}" >/dev/null
cp "$WWW/game/package.json" "$WWW/game/v2.json"
"$PACKAGER" publish "$PKG/other" "$WWW/other" --version 1 "${opt[@]}" >/dev/null
echo "$STAMP" > "$WWW/.stamp"
fi
OS=linux; ARCH=$(uname -m); [[ $ARCH == aarch64 ]] && ARCH=arm64
configuration() { # NAME GAME-MANIFEST [PRELOAD-MANIFEST] [WITH-OTHER]
  local preload="" other=""
  [[ -n ${3:-} ]] && preload=", \"preloadurl\": \"$3\", \"preloadtime\": \"2027-01-01T12:00:00Z\""
  [[ -n ${4:-} ]] && other=", {\"name\": \"Other\", \"directoryname\": \"Other\", \"builds\": [{\"os\": \"$OS\", \"architecture\": \"$ARCH\", \"url\": \"other/package.json\"}]}"
  cat > "$RUN/$1.description.json" <<JSON
{"packages": [{"name": "Game", "directoryname": "Game", "builds": [{"os": "$OS", "architecture": "$ARCH", "url": "$2"$preload}]}$other]}
JSON
  "$PACKAGER" configuration "$RUN/$1.description.json" "$WWW/$1.json" >/dev/null
}
configuration v1 game/v1.json "" other
configuration upcoming game/v1.json game/v2.json other
configuration v2 game/v2.json "" other

PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
bash "$ROOT/tools/nginx/make_conf.sh" --workers 2 --run "$W/nginx" "$WWW" "$PORT" &
NGINX_PID=$!
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done
kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx failed (see $W/nginx/error.log)" >&2; exit 1; }
ACCESS=$W/nginx/access.log; touch "$ACCESS"
printf '[URLS]\nlauncherConfiguration=http://127.0.0.1:%s/v1.json\n[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\nassetFile=assets.json\naccountGroupFile=accountgroup.json\n[OPTIONS]\nmaxConcurrentDownloads=6\nipV4Mode=false\nskipVerification=true\nfastScan=true\nretries=2\nchunkTransportTimeOut=60000\nconfigurationTransportTimeOut=10000\n' \
  "$PORT" > "$RUN/launchersettings.ini"

DATA=""
cli() { # COMMAND CONFIGURATION PACKAGE
  "$CLI" "$1" --package "$3" --root "$DATA" --settings "$RUN/launchersettings.ini" \
    --config "http://127.0.0.1:$PORT/$2.json" > "$RUN/cli.out" 2> "$RUN/cli.err" || {
    echo "FAILED: $1 $3 ($2):" >&2; cat "$RUN/cli.out" "$RUN/cli.err" >&2; exit 1; }
}
RESULTS=$RUN/results.tsv; : > "$RESULTS"
measure() { # SCENARIO COMMAND CONFIGURATION PACKAGE
  sync
  local off; off=$(stat -c %s "$ACCESS")
  local start; start=$(date +%s.%N)
  cli "$2" "$3" "$4"
  local wall; wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{printf "%.2f", e - s}')
  local bytes; bytes=$(tail -c +$((off + 1)) "$ACCESS" | awk '{s+=$NF} END{print s+0}')
  local summary; summary=$(grep -h "bytes from the network" "$RUN/cli.err" | tail -1 | cut -d: -f2-)
  printf '%s\t%s\t%s\t%s\n' "$1" "$wall" "$bytes" "$summary" >> "$RESULTS"
  log "$1: ${wall}s, $bytes bytes served;$summary"
}
same() { find "$2" -mindepth 1 -type d -empty -delete; diff -r -q --no-dereference -x package.json -x assets.json -x default "$1" "$2" >/dev/null || { echo "TREE DIFFERS: $2" >&2; exit 1; }; }

DATA=$W/data-update; rm -rf "$DATA"
cli install v1 Game
measure update update v2 Game
same "$PKG/v2" "$DATA/packages/Game.app"

DATA=$W/data-preload; rm -rf "$DATA"
cli install v1 Game
measure preload preload upcoming Game
measure update-after update v2 Game
same "$PKG/v2" "$DATA/packages/Game.app"
[[ ! -e $DATA/packages/Game.app.preload ]] || { echo "the pre-load cache was left behind" >&2; exit 1; }

DATA=$W/data-fresh; rm -rf "$DATA"
measure other-fresh install v1 Other
same "$PKG/other" "$DATA/packages/Other.app"

DATA=$W/data-reuse; rm -rf "$DATA"
cli install v1 Game
measure other-reuse install v1 Other
same "$PKG/other" "$DATA/packages/Other.app"

echo
echo "scale $SCALE, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| scenario | wall s | bytes served | launcher summary |\n| --- | ---: | ---: | --- |\n'
awk -F'\t' '{printf "| %s | %s | %\047d | %s |\n", $1, $2, $3, $4}' "$RESULTS"
