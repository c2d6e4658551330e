#!/usr/bin/env bash
# mirror_failover.sh - what losing a mirror half-way costs an install: a fresh
# install of the synthetic game package (../shared/bench/gen_package.py, ~256
# MiB at the default scale) by korvane-launcher-cli from three nginx mirrors on
# 127.0.0.1 that the configuration document names, once with all three healthy
# and once with one of them (chosen at random) stopped at a random moment of
# the install (between 10 % and 90 % of the healthy install's time), in the
# same round (the order of the two alternates between rounds, each starts after
# a sync, and the stop moments come from the latest healthy time). Every
# install is compared with the package byte for byte.
#
# USAGE:  bench/install/mirror_failover.sh [--quick] [WORKDIR]   (default ${TMPDIR:-/tmp}/korvane-mirror-bench)
#         --quick: one round of a ~16 MiB package (SCALE=0.03 RUNS=1), for CI
# ENV:    BUILD=<repo>/build   build tree with korvane-packager and korvane-launcher-cli
#         RUNS=3               rounds (each: healthy, then failover; medians reported)
#         SCALE=0.5 SEED=1     package size (0.5: ~256 MiB) and seed
#         CODEC=zstd LEVEL=3 AVERAGE=1048576   how the package is published
#         SHARED=<repo>/../shared   folder with bench/gen_package.py
# Prints per round: wall seconds of both installs and their ratio, the command
# line's CPU seconds (user + system, which a busy machine distorts less), which mirror stopped when,
# bytes each mirror sent (complete responses, from its access log), and the
# bytes fetched twice: the chunks whose transfer the stopped mirror broke off
# and that another mirror sent again (the launcher logs each move to another
# mirror), counted at their full size (an upper bound: nginx logs no response
# it was stopped in the middle of), plus any chunk two mirrors sent whole.
# Exits 0 when every install ended byte-identical, 1 otherwise, 77 without
# gen_package.py or nginx.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
QUICK=0
if [[ "${1:-}" == --quick ]]; then QUICK=1; shift; fi
W=$(realpath -m "${1:-${TMPDIR:-/tmp}/korvane-mirror-bench}")
BUILD=${BUILD:-$ROOT/build}
if [[ $QUICK == 1 ]]; then RUNS=${RUNS:-1}; SCALE=${SCALE:-0.03}; else RUNS=${RUNS:-3}; SCALE=${SCALE:-0.5}; fi
SEED=${SEED:-1}
CODEC=${CODEC:-zstd}
LEVEL=${LEVEL:-3}
AVERAGE=${AVERAGE:-1048576}
SHARED=${SHARED:-$ROOT/../shared}
PACKAGER=$BUILD/tools/packager/korvane-packager
CLI=$BUILD/tools/cli/korvane-launcher-cli
MAKE_CONF=$ROOT/tools/nginx/make_conf.sh

if [[ ! -f "$SHARED/bench/gen_package.py" ]]; then
  echo "mirror_failover.sh: skipped: $SHARED/bench is missing (it holds gen_package.py; SHARED moves it)" >&2
  exit 77
fi
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "mirror_failover.sh: skipped: no nginx" >&2; exit 77; }
for b in "$PACKAGER" "$CLI"; do [[ -x "$b" ]] || { echo "missing $b (build first)" >&2; exit 1; }; done

log() { echo "[$(date +%H:%M:%S)] $*" >&2; }
PKG=$W/pkg; WWW=$W/www; CFG=$W/cfg; RUN=$W/run
mkdir -p "$PKG" "$WWW" "$CFG" "$RUN"

declare -A PIDS PORTS PREFIXES
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
start_server() { # name root
  local name=$1 root=$2
  [[ -n "${PORTS[$name]:-}" ]] || PORTS[$name]=$(free_port)
  PREFIXES[$name]=$(mktemp -d "$RUN/nginx-$name.XXXXXX")
  bash "$MAKE_CONF" --workers 1 --run "${PREFIXES[$name]}" "$root" "${PORTS[$name]}" 2>>"$RUN/nginx.err" &
  PIDS[$name]=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/${PORTS[$name]}") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nginx $name did not start" >&2; return 1
}
stop_server() { # name
  local pid=${PIDS[$1]:-}
  [[ -n "$pid" ]] || return 0
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  PIDS[$1]=""
}
cleanup() { for name in "${!PIDS[@]}"; do stop_server "$name"; done; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------- package
STAMP="seed=$SEED scale=$SCALE codec=$CODEC level=$LEVEL average=$AVERAGE"
if [[ "$(cat "$WWW/.stamp" 2>/dev/null)" != "$STAMP" ]]; then
  log "generating and publishing the package ($STAMP)"
  rm -rf "${WWW:?}"/* "$PKG"/*
  python3 "$SHARED/bench/gen_package.py" --v1 "$PKG/v1" --v2 "$PKG/v2" --seed "$SEED" --scale "$SCALE" --force \
    | grep -v '^JSON ' >&2 || exit 1
  "$PACKAGER" publish "$PKG/v1" "$WWW/game" --version 1 --executable bin/game_x64 --codec "$CODEC" \
    --level "$LEVEL" --average "$AVERAGE" --jobs 2 >&2 || exit 1
  echo "$STAMP" > "$WWW/.stamp"
fi
PACKAGE_BYTES=$(find "$WWW/game/chunks" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
CHUNKS=$(find "$WWW/game/chunks" -type f | wc -l)
log "package: $(du -sb "$PKG/v1" | cut -f1) bytes in files, $PACKAGE_BYTES bytes in $CHUNKS chunks"

# ---------------------------------------------------------------- servers
MIRRORS="m1 m2 m3"
for name in $MIRRORS; do start_server "$name" "$WWW" || exit 1; done
ARCH=$(uname -m)
cat > "$RUN/description.json" <<JSON
{"packages": [{"name": "Game", "directoryname": "Game", "installautomatically": true,
  "builds": [{"os": "linux", "architecture": "$ARCH", "url": "game/package.json"}]}]}
JSON
MIRROR_ARGS=()
for name in $MIRRORS; do MIRROR_ARGS+=(--mirror "http://127.0.0.1:${PORTS[$name]}/"); done
"$PACKAGER" configuration "$RUN/description.json" "$CFG/hlvmetadata.json" "${MIRROR_ARGS[@]}" >/dev/null || exit 1
start_server cfg "$CFG" || exit 1
# The shipped settings, but for the configuration URL and no IPv4 probes.
mkdir -p "$RUN/settings"
cat > "$RUN/settings/launchersettings.ini" <<INI
[URLS]
launcherConfiguration=http://127.0.0.1:${PORTS[cfg]}/hlvmetadata.json
[DIRECTORIES]
packages=packages
settingsTarget=Client_Data/Settings
[FILES]
packageFile=package.json
partialPackageFile=partial-package.json
assetFile=assets.json
accountGroupFile=accountgroup.json
[OPTIONS]
maxConcurrentDownloads=10
skipVerification=true
fastScan=true
ipV4Mode=false
configurationTransportTimeOut=2000
chunkTransportTimeOut=120000
retries=5
INI

now() { date +%s.%N; }
# Body bytes a mirror sent for chunks in complete responses (its current log).
chunk_bytes() { awk '$1 ~ /\/chunks\// && $2 == 200 {s+=$3} END {print s+0}' "${PREFIXES[$1]}/access.log"; }
# Chunks sent whole by more than one mirror, as bytes beyond one copy each.
twice_whole() {
  local logs=()
  for name in $MIRRORS; do logs+=("${PREFIXES[$name]}/access.log"); done
  awk '$1 ~ /\/chunks\// && $2 == 200 {n[$1]++; b[$1]=$3} END {for (u in n) if (n[u] > 1) s += (n[u]-1)*b[u]; print s+0}' \
    "${logs[@]}"
}
fresh_logs() { for name in $MIRRORS; do stop_server "$name"; start_server "$name" "$WWW" || exit 1; done; }
rm -f "$RUN/failed"
install() { # tag -> prints wall seconds; log in $RUN/<tag>.log
  local tag=$1 dest=$RUN/root-$1
  rm -rf "$RUN"/root-*
  # The previous install's writes are on the disk before this one starts.
  sync
  local start; start=$(now)
  /usr/bin/time -f '%U %S' -o "$RUN/$tag.time" \
    "$CLI" install --verbose --root "$dest" --settings "$RUN/settings/launchersettings.ini" \
    >"$RUN/$tag.out" 2>"$RUN/$tag.log"
  local rc=$? end; end=$(now)
  if [[ $rc != 0 ]] || ! diff -rq "$PKG/v1" "$dest/packages/Game.app" -x package.json -x partial-package.json \
       -x default >/dev/null; then
    echo "install $tag: exit $rc or files differ (see $RUN/$tag.log)" >&2
    echo "$tag" >> "$RUN/failed"
  fi
  # wall and CPU (user + system) seconds of the command line
  echo "$start $end $(cat "$RUN/$tag.time")" | awk '{printf "%.2f %.2f", $2-$1, $3+$4}'
}

# ---------------------------------------------------------------- rounds
printf '%-6s %9s %9s %6s %8s %8s %6s %8s %10s %12s %12s %12s %10s\n' round healthy_s failover_s ratio \
  h_cpu_s f_cpu_s ratio stopped stopped_at sent_m1 sent_m2 sent_m3 twice_b
RATIOS=(); CPU_RATIOS=(); TWICE=()
# An untimed install first: the stop moments are drawn from the latest healthy time.
fresh_logs
read -r last_healthy _ < <(install warm-up)
healthy_round() {
  fresh_logs
  read -r healthy healthy_cpu < <(install "healthy-$round")
  last_healthy=$healthy
}
failover_round() {
  fresh_logs
  victim=m$((RANDOM % 3 + 1))
  delay=$(awk -v t="$last_healthy" -v r="$RANDOM" 'BEGIN {printf "%.2f", t * (0.1 + 0.8 * r / 32767)}')
  ( sleep "$delay"; kill -TERM "${PIDS[$victim]}" 2>/dev/null ) &
  killer=$!
  read -r failover failover_cpu < <(install "failover-$round")
  wait "$killer"
  wait "${PIDS[$victim]}" 2>/dev/null
  PIDS[$victim]=""
  # The chunks moved to another mirror after a failed transfer, at full size.
  moved=$(grep -o 'Trying .*/chunks/[0-9a-f]\{2\}/[0-9a-f]\{64\}' "$RUN/failover-$round.log" \
    | grep -o 'chunks/[0-9a-f]\{2\}/[0-9a-f]\{64\}' | sort -u \
    | while read -r chunk; do stat -c %s "$WWW/game/$chunk"; done | awk '{s+=$1} END {print s+0}')
  twice=$((moved + $(twice_whole)))
  sent=()
  for name in $MIRRORS; do sent+=("$(chunk_bytes "$name")"); done
  grep -h 'Setting the mirror' "$RUN/failover-$round.log" | sed 's/^/        /' >&2
  start_server "$victim" "$WWW" || exit 1
}
for round in $(seq "$RUNS"); do
  # Alternate which install comes first, so that neither always follows the other's writes.
  if (( round % 2 )); then healthy_round; failover_round; else failover_round; healthy_round; fi
  ratio=$(awk -v a="$failover" -v b="$healthy" 'BEGIN {printf "%.3f", a/b}')
  cpu_ratio=$(awk -v a="$failover_cpu" -v b="$healthy_cpu" 'BEGIN {printf "%.3f", a/b}')
  printf '%-6s %9s %9s %6s %8s %8s %6s %8s %9ss %12s %12s %12s %10s\n' "$round" "$healthy" "$failover" "$ratio" \
    "$healthy_cpu" "$failover_cpu" "$cpu_ratio" "$victim" "$delay" "${sent[0]}" "${sent[1]}" "${sent[2]}" "$twice"
  RATIOS+=("$ratio"); CPU_RATIOS+=("$cpu_ratio"); TWICE+=("$twice")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mr=$(median "${RATIOS[@]}"); mc=$(median "${CPU_RATIOS[@]}"); mt=$(median "${TWICE[@]}")
maxt=$(printf '%s\n' "${TWICE[@]}" | sort -g | tail -1)
echo "package $PACKAGE_BYTES bytes in $CHUNKS chunks ($CODEC level $LEVEL, average $AVERAGE), $RUNS round(s), load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v r="$mr" -v c="$mc" -v t="$mt" -v m="$maxt" -v p="$PACKAGE_BYTES" 'BEGIN {
  printf "median of the rounds: one mirror stopped / all healthy = %.3fx wall, %.3fx CPU; fetched twice %d bytes (%.2f %% of the package), at most %d\n",
         r, c, t, 100*t/p, m }'
[[ ! -s "$RUN/failed" ]]
