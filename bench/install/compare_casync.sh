#!/usr/bin/env bash
# compare_casync.sh - one installation run of ours next to casync, on the same
# synthetic ~512 MiB game package (../shared/bench/gen_package.py), served by the
# same nginx on 127.0.0.1, measured in the same run.
#
# USAGE:  bench/install/compare_casync.sh [WORKDIR]   (default ${TMPDIR:-/tmp}/korvane-install-bench)
# ENV:    BUILD=<repo>/build   build tree with korvane-packager and korvane_install_bench
#         RUNS=3               runs per measurement (median wall time reported)
#         SCALE=1.0 SEED=1     package size and seed
#         LEVEL=6              LZMA level of our publish (6 = the release level)
#         MIN_SAVING=25        --min-saving of our publish (25 = the packaging tool's default)
#         SHARED=<repo>/../shared   folder with bench/gen_package.py
# Needs (Debian 12): nginx-light casync python3 time diffutils (scripts/setup.sh).
#
# Scenarios (wall time includes a final sync, like ../shared/bench/peers.sh):
#   korvane fresh            install v2 into an empty folder
#   korvane update           update a copy of v1 to v2 (fast scan with v1's manifest)
#   casync8m fresh           casync, --chunk-size=2M:8M:15M, default zstd
#   casync8mxz fresh         casync, 8 MiB chunks, --compression=xz (LZMA, like ours)
#   casync64k update         casync, default 64 KiB chunks, extract over a copy of v1
#   casync8m update          casync, 8 MiB chunks, extract over a copy of v1
# bytes = nginx body bytes sent during the run; rss = peak RSS (GNU time %M).
# Publishing (cached under WORKDIR) takes long at level 6: minutes per version.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
W=$(realpath -m "${1:-${TMPDIR:-/tmp}/korvane-install-bench}")
BUILD=${BUILD:-$ROOT/build}
RUNS=${RUNS:-3}
SCALE=${SCALE:-1.0}
SEED=${SEED:-1}
LEVEL=${LEVEL:-6}
MIN_SAVING=${MIN_SAVING:-25}
KPUB=korvane-level$LEVEL-ms$MIN_SAVING
SHARED=${SHARED:-$ROOT/../shared}
PACKAGER=$BUILD/tools/packager/korvane-packager
BENCH=$BUILD/bench/install/korvane_install_bench

for b in "$PACKAGER" "$BENCH"; do [[ -x "$b" ]] || { echo "missing $b (build first)" >&2; exit 1; }; done
for b in casync nginx python3 /usr/bin/time diff; do
  command -v "$b" >/dev/null || { echo "missing prerequisite: $b (scripts/setup.sh)" >&2; exit 1; }
done

mkdir -p "$W"/{pkg,www,run,nginx/tmp,client}
PKG=$W/pkg; WWW=$W/www; RUN=$W/run; D=$W/client/dest
RES=$RUN/runs.tsv; : > "$RES"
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

# ---------------------------------------------------------------- package
STAMP="seed=$SEED scale=$SCALE gen=$(sha256sum "$SHARED/bench/gen_package.py" | cut -c1-16)"
if [[ "$(cat "$PKG/.stamp" 2>/dev/null)" != "$STAMP" ]]; then
  log "generating package ($STAMP)"
  rm -rf "$WWW"/*
  python3 "$SHARED/bench/gen_package.py" --v1 "$PKG/v1" --v2 "$PKG/v2" --seed "$SEED" --scale "$SCALE" --force \
    > "$PKG/gen.txt" || exit 1
  echo "$STAMP" > "$PKG/.stamp"
fi

# ---------------------------------------------------------------- publish (cached)
published() { [[ -s "$WWW/.pub.$1" ]]; }
publish_step() { # NAME CMD...
  local name=$1; shift
  published "$name" && return 0
  log "publish $name"
  /usr/bin/time -f '%e %M' -o "$RUN/pub.time" bash -c "$*" > "$RUN/pub.$name.out" 2>&1 || {
    echo "publish $name failed" >&2; tail -5 "$RUN/pub.$name.out" >&2; exit 1; }
  echo "$(cat "$RUN/pub.time") $(du -sb "$WWW" | cut -f1)" > "$WWW/.pub.$name"
}
PUBLISH_OPTIONS="--executable bin/game_x64 --level $LEVEL --min-saving $MIN_SAVING --quiet"
publish_step "${KPUB}_v1" "'$PACKAGER' publish '$PKG/v1' '$WWW/$KPUB' --version 1 $PUBLISH_OPTIONS && cp '$WWW/$KPUB/package.json' '$WWW/$KPUB/v1.json'"
publish_step "${KPUB}_v2" "'$PACKAGER' publish '$PKG/v2' '$WWW/$KPUB' --version 2 $PUBLISH_OPTIONS"
for cfg in ca64k ca8m ca8mxz; do
  case $cfg in
    ca64k)  opt="" ;;
    ca8m)   opt="--chunk-size=2M:8M:15M" ;;
    ca8mxz) opt="--chunk-size=2M:8M:15M --compression=xz" ;;
  esac
  mkdir -p "$WWW/$cfg"
  # Only fresh installs are measured with xz, which publishes slowly (one thread).
  [[ $cfg == ca8mxz ]] || publish_step "${cfg}_v1" "casync make $opt --store='$WWW/$cfg/default.castr' '$WWW/$cfg/v1.caidx' '$PKG/v1'"
  publish_step "${cfg}_v2" "casync make $opt --store='$WWW/$cfg/default.castr' '$WWW/$cfg/v2.caidx' '$PKG/v2'"
done

# ---------------------------------------------------------------- nginx
PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
USER_LINE=""; [[ $(id -u) == 0 ]] && USER_LINE="user root;"
cat > "$W/nginx/nginx.conf" <<CONF
$USER_LINE
worker_processes 2;
pid $W/nginx/nginx.pid;
error_log $W/nginx/error.log warn;
events { worker_connections 1024; }
http {
  default_type application/octet-stream;
  log_format bench '\$msec \$connection "\$request" \$status \$body_bytes_sent';
  access_log $W/nginx/access.log bench;
  client_body_temp_path $W/nginx/tmp;
  sendfile on; tcp_nopush on;
  keepalive_timeout 65; keepalive_requests 1000000;
  server { listen 127.0.0.1:$PORT; root $WWW; location / { } }
}
CONF
rm -f "$W/nginx/nginx.pid"
nginx -p "$W/nginx/" -c "$W/nginx/nginx.conf" -e "$W/nginx/error.log" || { echo "nginx failed" >&2; exit 1; }
for _ in $(seq 50); do [[ -s "$W/nginx/nginx.pid" ]] && break; sleep 0.1; done
NGINX_PID=$(cat "$W/nginx/nginx.pid")
BASE="http://127.0.0.1:$PORT"
ACCESS=$W/nginx/access.log; touch "$ACCESS"
log "nginx pid $NGINX_PID on $BASE"

# ---------------------------------------------------------------- measure
verify_tree() {
  # The launcher deletes obsolete files, not the folders they leave empty; the
  # generated trees have no empty folders, so these are not part of the comparison.
  find "$D" -mindepth 1 -type d -empty -delete
  diff -r -q --no-dereference "$PKG/v2" "$D" > "$RUN/verify.out" 2>&1 || { echo "VERIFY FAILED:" >&2; head -5 "$RUN/verify.out" >&2; return 1; }
  [[ -x "$D/bin/game_x64" ]] || { echo "VERIFY FAILED: executable bit lost" >&2; return 1; }
}
measure() { # TOOL SCENARIO PREP CMD
  local tool=$1 scen=$2 prep=$3 cmd=$4 r
  for r in $(seq 1 "$RUNS"); do
    bash -c "$prep" || { echo "prep failed" >&2; return 1; }
    sync
    local off; off=$(stat -c %s "$ACCESS")
    /usr/bin/time -f '%e %M' -o "$RUN/time.txt" bash -c "$cmd; rc=\$?; sync; exit \$rc" > "$RUN/$tool.$scen.$r.out" 2>&1
    local rc=$?
    local wall rss; read -r wall rss < "$RUN/time.txt"
    (( rc == 0 )) || { echo "FAILED: $tool $scen (see $RUN/$tool.$scen.$r.out)" >&2; tail -5 "$RUN/$tool.$scen.$r.out" >&2; return 1; }
    local bytes; bytes=$(tail -c +$((off + 1)) "$ACCESS" | awk '{s+=$NF} END{print s+0}')
    verify_tree || return 1
    printf '%s\t%s\t%s\t%s\t%s\n' "$tool" "$scen" "$wall" "$bytes" "$rss" >> "$RES"
    log "$tool $scen run $r: wall=${wall}s bytes=$bytes rss=${rss}KB"
  done
}
# Interleaved, so that a change of machine load hits every tool alike.
for round in $(seq 1 "$RUNS"); do
  RUNS_SAVED=$RUNS; RUNS=1
  measure korvane fresh "rm -rf '$D'" "'$BENCH' --manifest '$BASE/$KPUB/package.json' --dir '$D'" || exit 1
  measure casync8m fresh "rm -rf '$D'" "casync extract '$BASE/ca8m/v2.caidx' '$D'" || exit 1
  measure casync8mxz fresh "rm -rf '$D'" "casync extract '$BASE/ca8mxz/v2.caidx' '$D'" || exit 1
  measure korvane update "rm -rf '$D' && cp -a '$PKG/v1' '$D'" \
    "'$BENCH' --manifest '$BASE/$KPUB/package.json' --dir '$D' --installed-manifest '$WWW/$KPUB/v1.json'" || exit 1
  measure casync64k update "rm -rf '$D' && cp -a '$PKG/v1' '$D'" "casync extract '$BASE/ca64k/v2.caidx' '$D'" || exit 1
  measure casync8m update "rm -rf '$D' && cp -a '$PKG/v1' '$D'" "casync extract '$BASE/ca8m/v2.caidx' '$D'" || exit 1
  RUNS=$RUNS_SAVED
done
rm -rf "$D"

# ---------------------------------------------------------------- summary
median() { sort -g | awk '{a[NR]=$1} END{ if(NR%2){print a[(NR+1)/2]} else {printf "%.2f\n",(a[NR/2]+a[NR/2+1])/2} }'; }
summary() { # TOOL SCEN -> "wall bytes rss"
  local w b r
  w=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s {print $3}' "$RES" | median)
  b=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s {print $4}' "$RES" | median)
  r=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s && $5>m {m=$5} END{print m+0}' "$RES")
  echo "$w $b $r"
}
{
  echo "# $(grep '^JSON' "$PKG/gen.txt" | cut -c6-)"
  printf '%-12s %-8s %9s %12s %8s %10s\n' tool scenario wall_s bytes MiB peak_rss_kb
  for ts in "korvane fresh" "casync8m fresh" "casync8mxz fresh" "korvane update" "casync64k update" "casync8m update"; do
    read -r w b r < <(summary $ts)
    printf '%-12s %-8s %9s %12s %8.1f %10s\n' $ts "$w" "$b" "$(awk -v b="$b" 'BEGIN{print b/1048576}')" "$r"
  done
  read -r kf _ _ < <(summary korvane fresh); read -r zf _ _ < <(summary casync8m fresh); read -r xf _ _ < <(summary casync8mxz fresh)
  read -r ku kb kr < <(summary korvane update); read -r cu6 cb6 _ < <(summary casync64k update); read -r cu8 _ _ < <(summary casync8m update)
  fastest=$(awk -v a="$cu6" -v b="$cu8" 'BEGIN{print (a<b)?a:b}')
  awk -v kf="$kf" -v zf="$zf" -v xf="$xf" -v ku="$ku" -v fu="$fastest" -v kb="$kb" -v cb="$cb6" -v kr="$kr" 'BEGIN{
    printf "ratio fresh korvane/casync8mxz  %.2f (goal <= 1)\n", kf/xf
    printf "ratio fresh korvane/casync8m    %.2f (zstd, the figure to approach)\n", kf/zf
    printf "ratio update korvane/fastest casync update  %.2f (goal <= 1)\n", ku/fu
    printf "ratio update bytes korvane/casync64k  %.2f (goal <= 1.5)\n", kb/cb
    printf "korvane update peak rss %d KB (goal < 409600)\n", kr }'
  echo "# publish: name wall_s rss_kb www_bytes_after"
  for f in "$WWW"/.pub.*; do echo "${f##*/.pub.} $(cat "$f")"; done
} | tee "$RUN/summary.txt"
