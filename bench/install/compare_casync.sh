#!/usr/bin/env bash
# compare_casync.sh - installation runs of ours, in several publishing variants,
# next to casync, on the same synthetic ~512 MiB game package
# (../shared/bench/gen_package.py), served by the same nginx on 127.0.0.1,
# measured in the same run.
#
# USAGE:  bench/install/compare_casync.sh [WORKDIR]   (default ${TMPDIR:-/tmp}/korvane-install-bench)
# ENV:    BUILD=<repo>/build   build tree with korvane-packager and korvane_install_bench
#         RUNS=3               rounds (median wall time and bytes reported; rounds interleave tools)
#         SCALE=1.0 SEED=1     package size and seed
#         VARIANTS="lzma8m zstd8m lzma1m zstd1m lzma512k zstd512k"   our publishing variants
#                              (codec lzma|zstd, average 8m|1m|512k; release level of each codec)
#         BASELINE_BENCH=path  a korvane_install_bench built from an older revision: also measures
#                              its fresh install of lzma8m ("baseline"), the figure of "today"
#         CASYNC="ca64k ca8m ca8mxz"   casync configurations (64 KiB; 8 MiB zstd; 8 MiB xz)
#         CONCURRENCY="2 6"    also install k-zstd8m with these maxConcurrentDownloads (the
#                              launcher's default is 10; Qt opens at most 6 connections per host)
#         REPUBLISH=0          1 = publish everything again (publish times are those of this run)
#         SHARED=<repo>/../shared   folder with bench/gen_package.py
# Needs (Debian 12): nginx-light casync python3 time diffutils xz-utils tar (scripts/setup.sh).
#
# Scenarios (wall time includes a final sync, like ../shared/bench/peers.sh):
#   k-<variant> fresh        ours: install v2 into an empty folder
#   k-<variant> update       ours: update a copy of v1 to v2 (fast scan with v1's manifest)
#   casync8m fresh|update    casync, --chunk-size=2M:8M:15M, default zstd
#   casync8mxz fresh         casync, 8 MiB chunks, --compression=xz (LZMA, like ours)
#   casync64k fresh|update   casync, default 64 KiB chunks (update: extract over a copy of v1)
# bytes = nginx body bytes sent during the run; rss = peak RSS (GNU time %M);
# cpu = user + system seconds of the tool's process (GNU time %U + %S), which a
# busy machine distorts less than wall time (nginx's share is in neither).
# Publishing is cached under WORKDIR with its wall time, peak RSS and the load
# average of the moment; `tar | xz -T2 -6` of v1 is timed as the reference.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
W=$(realpath -m "${1:-${TMPDIR:-/tmp}/korvane-install-bench}")
BUILD=${BUILD:-$ROOT/build}
RUNS=${RUNS:-3}
SCALE=${SCALE:-1.0}
SEED=${SEED:-1}
VARIANTS=${VARIANTS:-"lzma8m zstd8m lzma1m zstd1m lzma512k zstd512k"}
BASELINE_BENCH=${BASELINE_BENCH:-}
REPUBLISH=${REPUBLISH:-0}
CONCURRENCY=${CONCURRENCY:-}
CASYNC=${CASYNC:-"ca64k ca8m ca8mxz"}
has_casync() { [[ " $CASYNC " == *" $1 "* ]]; }
SHARED=${SHARED:-$ROOT/../shared}
PACKAGER=$BUILD/tools/packager/korvane-packager
BENCH=$BUILD/bench/install/korvane_install_bench

for b in "$PACKAGER" "$BENCH" ${BASELINE_BENCH:+"$BASELINE_BENCH"}; do [[ -x "$b" ]] || { echo "missing $b (build first)" >&2; exit 1; }; done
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
[[ $REPUBLISH == 1 ]] && rm -rf "$WWW"/* "$WWW"/.pub.*
published() { [[ -s "$WWW/.pub.$1" ]]; }
publish_step() { # NAME CMD...
  local name=$1; shift
  published "$name" && return 0
  log "publish $name"
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  /usr/bin/time -f '%e %M' -o "$RUN/pub.time" bash -c "$*" > "$RUN/pub.$name.out" 2>&1 || {
    echo "publish $name failed" >&2; tail -5 "$RUN/pub.$name.out" >&2; exit 1; }
  echo "$(cat "$RUN/pub.time") $load" > "$WWW/.pub.$name"
}
variant_options() { # VARIANT -> packager options
  local codec=${1%%[0-9]*} average=${1#lzma}; average=${average#zstd}
  case $average in
    8m) echo "--codec $codec" ;;
    1m) echo "--codec $codec --average 1048576" ;;
    512k) echo "--codec $codec --average 524288" ;;
    *) echo "unknown variant $1" >&2; exit 1 ;;
  esac
}
publish_step xz_v1 "tar -C '$PKG/v1' -cf - . | xz -T2 -6 > '$WWW/v1.tar.xz'"
for v in $VARIANTS; do
  opt="--executable bin/game_x64 --quiet $(variant_options "$v")"
  mkdir -p "$WWW/k-$v"
  publish_step "k-${v}_v1" "'$PACKAGER' publish '$PKG/v1' '$WWW/k-$v' --version 1 $opt && cp '$WWW/k-$v/package.json' '$WWW/k-$v/v1.json'"
  publish_step "k-${v}_v2" "'$PACKAGER' publish '$PKG/v2' '$WWW/k-$v' --version 2 $opt"
done
for cfg in $CASYNC; do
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
    /usr/bin/time -f '%e %M %U %S' -o "$RUN/time.txt" bash -c "$cmd; rc=\$?; sync; exit \$rc" > "$RUN/$tool.$scen.$r.out" 2>&1
    local rc=$?
    local wall rss user sys; read -r wall rss user sys < "$RUN/time.txt"
    (( rc == 0 )) || { echo "FAILED: $tool $scen (see $RUN/$tool.$scen.$r.out)" >&2; tail -5 "$RUN/$tool.$scen.$r.out" >&2; return 1; }
    local bytes; bytes=$(tail -c +$((off + 1)) "$ACCESS" | awk '{s+=$NF} END{print s+0}')
    verify_tree || return 1
    local cpu; cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$scen" "$wall" "$bytes" "$rss" "$cpu" >> "$RES"
    log "$tool $scen run $r: wall=${wall}s cpu=${cpu}s bytes=$bytes rss=${rss}KB"
  done
}
for c in $CONCURRENCY; do
  mkdir -p "$W/settings-c$c"
  sed "s/^maxConcurrentDownloads=.*/maxConcurrentDownloads=$c/" "$ROOT/launcher/resources/settings/launchersettings.ini" \
    > "$W/settings-c$c/launchersettings.ini"
done
echo "# load before measuring: $(uptime)" > "$RUN/load.txt"
# Interleaved, so that a change of machine load hits every tool alike.
FRESH="rm -rf '$D'"
OLD="rm -rf '$D' && cp -a '$PKG/v1' '$D'"
for round in $(seq 1 "$RUNS"); do
  RUNS_SAVED=$RUNS; RUNS=1
  for v in $VARIANTS; do
    measure "k-$v" fresh "$FRESH" "'$BENCH' --manifest '$BASE/k-$v/package.json' --dir '$D'" || exit 1
  done
  for c in $CONCURRENCY; do
    measure "k-zstd8m-c$c" fresh "$FRESH" \
      "'$BENCH' --manifest '$BASE/k-zstd8m/package.json' --dir '$D' --settings '$W/settings-c$c/launchersettings.ini'" || exit 1
  done
  if [[ -n $BASELINE_BENCH ]]; then
    measure baseline fresh "$FRESH" "'$BASELINE_BENCH' --manifest '$BASE/k-lzma8m/package.json' --dir '$D'" || exit 1
  fi
  if has_casync ca8m; then measure casync8m fresh "$FRESH" "casync extract '$BASE/ca8m/v2.caidx' '$D'" || exit 1; fi
  if has_casync ca8mxz; then measure casync8mxz fresh "$FRESH" "casync extract '$BASE/ca8mxz/v2.caidx' '$D'" || exit 1; fi
  if has_casync ca64k; then measure casync64k fresh "$FRESH" "casync extract '$BASE/ca64k/v2.caidx' '$D'" || exit 1; fi
  for v in $VARIANTS; do
    measure "k-$v" update "$OLD" \
      "'$BENCH' --manifest '$BASE/k-$v/package.json' --dir '$D' --installed-manifest '$WWW/k-$v/v1.json'" || exit 1
  done
  if has_casync ca64k; then measure casync64k update "$OLD" "casync extract '$BASE/ca64k/v2.caidx' '$D'" || exit 1; fi
  if has_casync ca8m; then measure casync8m update "$OLD" "casync extract '$BASE/ca8m/v2.caidx' '$D'" || exit 1; fi
  RUNS=$RUNS_SAVED
  echo "# load after round $round: $(uptime)" >> "$RUN/load.txt"
done
rm -rf "$D"

# ---------------------------------------------------------------- summary
median() { sort -g | awk '{a[NR]=$1} END{ if(NR%2){print a[(NR+1)/2]} else {printf "%.2f\n",(a[NR/2]+a[NR/2+1])/2} }'; }
summary() { # TOOL SCEN -> "wall bytes rss cpu"
  local w b r c
  w=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s {print $3}' "$RES" | median)
  b=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s {print $4}' "$RES" | median)
  r=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s && $5>m {m=$5} END{print m+0}' "$RES")
  c=$(awk -F'\t' -v t="$1" -v s="$2" '$1==t && $2==s {print $6}' "$RES" | median)
  echo "$w $b $r $c"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else printf "-" }'; }
{
  echo "# $(grep '^JSON' "$PKG/gen.txt" | cut -c6-)"
  cat "$RUN/load.txt"
  printf '%-16s %-8s %9s %7s %12s %8s %10s\n' tool scenario wall_s cpu_s bytes MiB peak_rss_kb
  rows=()
  for v in $VARIANTS; do rows+=("k-$v fresh"); done
  for c in $CONCURRENCY; do rows+=("k-zstd8m-c$c fresh"); done
  [[ -n $BASELINE_BENCH ]] && rows+=("baseline fresh")
  has_casync ca8m && rows+=("casync8m fresh")
  has_casync ca8mxz && rows+=("casync8mxz fresh")
  has_casync ca64k && rows+=("casync64k fresh")
  for v in $VARIANTS; do rows+=("k-$v update"); done
  has_casync ca64k && rows+=("casync64k update")
  has_casync ca8m && rows+=("casync8m update")
  maxrss=0
  for ts in "${rows[@]}"; do
    read -r w b r c < <(summary $ts)
    printf '%-16s %-8s %9s %7s %12s %8.1f %10s\n' $ts "$w" "$c" "$b" "$(awk -v b="$b" 'BEGIN{print b/1048576}')" "$r"
    [[ $ts == k-* ]] && (( r > maxrss )) && maxrss=$r
  done
  read -r zf zb _ zc < <(summary casync8m fresh)
  read -r xf _ _ < <(summary casync8mxz fresh)
  read -r cu cb _ < <(summary casync64k update)
  echo "# goals (ratios of this run)"
  for v in $VARIANTS; do
    read -r kf kb _ kc < <(summary "k-$v" fresh)
    read -r ku kub _ < <(summary "k-$v" update)
    case $v in
      zstd8m) echo "fresh $v / casync8m zstd: time $(ratio "$kf" "$zf") (goal <= 0.70), cpu $(ratio "$kc" "$zc"), bytes $(ratio "$kb" "$zb") (goal <= 1.05)" ;;
      lzma8m) echo "fresh $v / casync8m xz: time $(ratio "$kf" "$xf")" ;;
    esac
    case $v in
      *1m|*512k) echo "update $v / casync64k: time $(ratio "$ku" "$cu") (goal <= 0.50), bytes $(ratio "$kub" "$cb") (goal <= 1.50)" ;;
    esac
  done
  if [[ -n $BASELINE_BENCH ]]; then
    read -r kf _ _ < <(summary k-lzma8m fresh); read -r bf _ _ < <(summary baseline fresh)
    echo "fresh lzma8m / baseline (today): time $(ratio "$kf" "$bf") (goal <= 1)"
  fi
  echo "peak rss of ours, any case: $maxrss KB (goal < 409600)"
  echo "# publish: name wall_s peak_rss_kb load1_at_start (v2 publishes pack only new chunks)"
  for f in "$WWW"/.pub.*; do echo "${f##*/.pub.} $(cat "$f")"; done
  echo "# published bytes: name bytes"
  for d in "$WWW"/k-* "$WWW"/ca*; do echo "${d##*/} $(du -sb "$d" | cut -f1)"; done
  echo "v1.tar.xz $(stat -c %s "$WWW/v1.tar.xz")"
} | tee "$RUN/summary.txt"
