#!/usr/bin/env bash
# compare_manyfiles.sh - ours next to casync (64 KiB) and a plain tar.zst stream
# on a game-like tree of many small files (../shared/bench/gen_manyfiles.py),
# all served by the same nginx on 127.0.0.1 and measured in the same run, at
# one or more tree sizes (files per tree).
#
# USAGE:  bench/install/compare_manyfiles.sh [--files N]... [--publish-only | --summary-only] [WORKDIR]
#         (default --files 20000 --files 80000, WORKDIR ${TMPDIR:-/tmp}/manyfiles-bench;
#         --publish-only generates and publishes into the cache, and measures nothing;
#         --summary-only summarizes the runs the last (perhaps stopped) run of each size
#         recorded in WORKDIR/n<N>/run/runs.tsv, under LABEL)
# ENV:    BUILD=<repo>/build   build tree with korvane-packager and korvane-launcher-cli
#         RUNS=3               rounds per size (medians; rounds interleave the tools)
#         RUNS_<N>=R           rounds for the size N only, e.g. RUNS_80000=1
#         SEED=1               generator seed
#         LABEL=<git describe> names the build in the summary (rows are kept per label)
#         SCENARIOS="fresh update scan start"   the scenarios to measure
#         REPUBLISH=0          1: publish everything again into empty stores
#         TIMEOUT=0            seconds after which a run of ours is stopped and counted as
#                              timed out (its time is then a lower bound); 0: none
#         VERIFY=first         compare the tree with the source after the first round's
#                              runs (first), after every run (all) or never (none)
#         SHARED=<repo>/../shared   folder with bench/gen_manyfiles.py
# Needs (Debian 12): nginx-light casync zstd curl tar python3 time diffutils
# (scripts/setup.sh installs most of them).
#
# Scenarios, per size:
#   fresh   ours: `korvane-launcher-cli install` of v2 into an empty data folder;
#           casync: `casync extract` of v2 into an empty folder;
#           tar.zst: `curl | zstd -d | tar x` of `tar | zstd -3 -T2` of v2
#   update  ours: `korvane-launcher-cli update` of a data folder holding v1 (installed
#           by the command line once per run, copied before each round);
#           casync: `casync extract` of v2 over a copy of v1
#   scan    full scan of an unchanged install of v2: ours `korvane-launcher-cli verify`
#           (configuration and manifest downloads included); peer: `sha256sum` over
#           the same files, two processes at once (xargs -P2), as ours uses both cores
#   start1, start2   ours: `korvane-launcher-cli status` on the updated install, the
#           network part of a launcher start with unchanged manifests (configuration
#           document and manifest); start1 is the first one after the update, start2
#           the one after it
# Every run of ours has a data folder and a HOME of its own (the player's settings);
# the update and the starts keep those of the install they follow.
# Columns: wall = seconds including a final sync; cpu = user + system seconds of the
# tool's processes (GNU time %U + %S; nginx's share is in neither); bytes = nginx
# body bytes sent during the run; requests = nginx access-log lines of the run;
# rss = peak RSS of the largest single process (GNU time %M).
# Generated trees and published packages are cached under WORKDIR/n<N>; when
# korvane-packager changes, both versions are published again into the same store,
# which keeps the chunks it holds (REPUBLISH=1 starts from an empty store). The v1
# install of ours is made again in every run. Our package is published with `--codec zstd --average 524288`;
# the settings are the built-in launchersettings.ini, with longer configuration
# time-outs (the manifest of 80,000 files is large).
# Output: a table per size, the ratios of our figures between the largest and the
# smallest size measured with this commit (in this run or an earlier one), and
# WORKDIR/summary.tsv and WORKDIR/summary.json (one row per commit, size, tool and
# scenario; a run replaces the rows of its commit and sizes, and keeps the others).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage() { sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
SIZES=()
W=
PUBLISH_ONLY=0
SUMMARY_ONLY=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --files) [[ $# -ge 2 && $2 =~ ^[0-9]+$ && $2 -ge 100 ]] || usage; SIZES+=("$2"); shift 2 ;;
    --publish-only) PUBLISH_ONLY=1; shift ;;
    --summary-only) SUMMARY_ONLY=1; shift ;;
    -h | --help) usage ;;
    -*) usage ;;
    *) [[ -z $W ]] || usage; W=$1; shift ;;
  esac
done
[[ ${#SIZES[@]} -gt 0 ]] || SIZES=(20000 80000)
W=$(realpath -m "${W:-${TMPDIR:-/tmp}/manyfiles-bench}")
BUILD=${BUILD:-$ROOT/build}
RUNS=${RUNS:-3}
SEED=${SEED:-1}
VERIFY=${VERIFY:-first}
SCENARIOS=${SCENARIOS:-fresh update scan start}
TIMEOUT=${TIMEOUT:-0}
want() { [[ " $SCENARIOS " == *" $1 "* ]]; }
SHARED=${SHARED:-$ROOT/../shared}
PACKAGER=$BUILD/tools/packager/korvane-packager
CLI=$BUILD/tools/cli/korvane-launcher-cli
GEN=$SHARED/bench/gen_manyfiles.py
PACKAGE=ManyFiles

if [[ ! -f $GEN ]]; then
  echo "compare_manyfiles.sh: skipped: $GEN is missing (SHARED moves it)" >&2
  exit 77
fi
for b in "$PACKAGER" "$CLI"; do [[ -x $b ]] || { echo "missing $b (build first)" >&2; exit 1; }; done
for b in casync nginx zstd curl tar python3 /usr/bin/time diff sha256sum xargs; do
  command -v "$b" >/dev/null || [[ $b == nginx && -x /usr/sbin/nginx ]] ||
    { echo "compare_manyfiles.sh: missing prerequisite: $b (apt-get install casync nginx-light zstd curl time)" >&2; exit 1; }
done

mkdir -p "$W"
log() { echo "[$(date +%H:%M:%S)] $*" >&2; }
COMMIT=${LABEL:-$(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)}

NGINX_PID=""
stop_nginx() {
  if [[ -n $NGINX_PID ]] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -QUIT "$NGINX_PID"
    for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  NGINX_PID=""
}
trap stop_nginx EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------- per size
# prepare N: generates and publishes (cached), starts nginx; sets the globals below.
prepare() {
  local n=$1 stamp
  S=$W/n$n; PKG=$S/pkg; WWW=$S/www; RUN=$S/run; CL=$S/client
  mkdir -p "$PKG" "$WWW" "$RUN" "$CL"
  [[ ${REPUBLISH:-0} == 0 ]] || rm -rf "${WWW:?}"/* "$WWW"/.pub.*
  RES=$RUN/runs.tsv; : > "$RES"
  stamp="files=$n seed=$SEED gen=$(sha256sum "$GEN" | cut -c1-16)"
  if [[ "$(cat "$PKG/.stamp" 2>/dev/null)" != "$stamp" ]]; then
    log "generating $n files ($stamp)"
    rm -rf "${WWW:?}"/* "$WWW"/.pub.*
    python3 "$GEN" --v1 "$PKG/v1" --v2 "$PKG/v2" --files "$n" --seed "$SEED" --force > "$PKG/gen.txt" || exit 1
    echo "$stamp" > "$PKG/.stamp"
  fi
  # Our package is published again whenever the packaging tool changed, into the
  # same store: the chunks it holds are kept (they are named by their content),
  # only the manifests and what the tool writes beside them are new.
  stamp=$(sha256sum "$PACKAGER" | cut -c1-16)
  if [[ "$(cat "$WWW/.pub.k.stamp" 2>/dev/null)" != "$stamp" ]]; then
    rm -f "$WWW"/.pub.k_*
    echo "$stamp" > "$WWW/.pub.k.stamp"
  fi
  local v f
  mkdir -p "$WWW/k" "$WWW/ca64k" "$WWW/tar"
  for v in 1 2; do
    # v<N>.json (and whatever the tool writes beside package.json) name the versions.
    publish_step "k_v$v" "'$PACKAGER' publish '$PKG/v$v' '$WWW/k' --version $v --executable bin/game --quiet \
      --codec zstd --average 524288 && for f in '$WWW/k'/package.json*; do cp -p \"\$f\" '$WWW/k/v$v.json'\"\${f#'$WWW/k'/package.json}\"; done"
    publish_step "ca64k_v$v" "casync make --store='$WWW/ca64k/default.castr' '$WWW/ca64k/v$v.caidx' '$PKG/v$v'"
    cat > "$WWW/config$v.json" <<JSON
{"packages": [{"name": "$PACKAGE", "directoryname": "$PACKAGE", "installautomatically": true,
  "builds": [{"os": "linux", "architecture": "$(uname -m | sed 's/^i[3-6]86$/i386/')", "url": "k/v$v.json"}]}]}
JSON
  done
  publish_step tar_v2 "tar -C '$PKG/v2' -cf - . | zstd -q -3 -T2 > '$WWW/tar/v2.tar.zst'"
  mkdir -p "$S/settings"
  sed -e 's/^configurationTransportTimeOut=.*/configurationTransportTimeOut=60000/' \
    "$ROOT/launcher/resources/settings/launchersettings.ini" > "$S/settings/launchersettings.ini"
  SETTINGS=$S/settings/launchersettings.ini
  [[ $PUBLISH_ONLY == 0 ]] || return 0

  local port
  port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
  rm -f "$S/nginx/access.log"
  bash "$ROOT/tools/nginx/make_conf.sh" --workers 2 --run "$S/nginx" "$WWW" "$port" &
  NGINX_PID=$!
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx failed (see $S/nginx/error.log)" >&2; exit 1; }
  BASE="http://127.0.0.1:$port"
  ACCESS=$S/nginx/access.log; touch "$ACCESS"
  log "$n files: nginx pid $NGINX_PID on $BASE"
}

publish_step() { # NAME CMD: runs CMD once per work folder, keeps its wall time and peak RSS
  local name=$1; shift
  [[ -s "$WWW/.pub.$name" ]] && return 0
  log "publish $name"
  /usr/bin/time -f '%e %M' -o "$RUN/pub.time" bash -c "$*" > "$RUN/pub.$name.out" 2>&1 || {
    echo "publish $name failed" >&2; tail -5 "$RUN/pub.$name.out" >&2; exit 1; }
  echo "$(cat "$RUN/pub.time") $(cut -d' ' -f1 /proc/loadavg)" > "$WWW/.pub.$name"
}

# cli PLAYER COMMAND VERSION: the command line as a player with the folder PLAYER
# (under timeout, whose exit status 124 tells that it stopped the run; its CPU time
# is still counted, since the shell waits for it).
cli() {
  echo "HOME='$1/home' XDG_CONFIG_HOME='$1/home/.config' XDG_DATA_HOME='$1/home/.local/share'" \
    "XDG_CACHE_HOME='$1/home/.cache' $([[ $TIMEOUT == 0 ]] || echo "timeout $TIMEOUT")" \
    "'$CLI' $2 --root '$1/data' --settings '$SETTINGS' --config '$BASE/config$3.json'"
}

# same_tree EXPECTED ACTUAL: the same files, bytes and executable bit of bin/game;
# files in ACTUAL's top folder that EXPECTED lacks are the launcher's own.
same_tree() {
  # Folders emptied by moves are not part of the comparison (the trees have none).
  find "$2" -mindepth 1 -type d -empty -delete
  diff -r -q --no-dereference "$1" "$2" 2>&1 | grep -v "^Only in $2: " > "$RUN/verify.out"
  [[ ! -s "$RUN/verify.out" ]] || { echo "VERIFY FAILED ($2):" >&2; head -5 "$RUN/verify.out" >&2; return 1; }
  [[ -x "$2/bin/game" ]] || { echo "VERIFY FAILED: executable bit of bin/game lost in $2" >&2; return 1; }
}

# measure TOOL SCENARIO ROUND PREP CMD [TREE]: one run; TREE is compared with v2.
# Returns 1 when the run failed, 2 when TIMEOUT stopped a run of ours.
measure() {
  local tool=$1 scen=$2 round=$3 prep=$4 cmd=$5 tree=${6:-}
  bash -c "$prep" || { echo "prep of $tool $scen failed" >&2; return 1; }
  sync
  local off; off=$(stat -c %s "$ACCESS")
  /usr/bin/time -f '%e %M %U %S' -o "$RUN/time.txt" bash -c "$cmd; rc=\$?; sync; exit \$rc" \
    > "$RUN/$tool.$scen.$round.out" 2>&1
  local rc=$? wall rss user sys timed_out=0
  read -r wall rss user sys < <(grep -v '^Command' "$RUN/time.txt")
  if (( rc == 124 )) && [[ $tool == ours && $TIMEOUT != 0 ]]; then
    timed_out=1
  elif (( rc != 0 )); then
    echo "FAILED: $tool $scen (see $RUN/$tool.$scen.$round.out)" >&2; tail -5 "$RUN/$tool.$scen.$round.out" >&2; return 1
  fi
  local bytes requests
  read -r bytes requests < <(tail -c +$((off + 1)) "$ACCESS" | awk '{s += $NF} END {print s + 0, NR}')
  if [[ -n $tree && $timed_out == 0 ]] && [[ $VERIFY == all || ($VERIFY == first && $round == 1) ]]; then
    same_tree "$PKG/v2" "$tree" || return 1
  fi
  local cpu; cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$scen" "$wall" "$cpu" "$bytes" "$requests" "$rss" "$timed_out" >> "$RES"
  log "$tool $scen round $round: wall=${wall}s cpu=${cpu}s bytes=$bytes requests=$requests rss=${rss}KB$( ((timed_out)) && echo ' TIMED OUT')"
  return $((timed_out * 2))
}

run_size() {
  local n=$1 runs_var="RUNS_$1" runs round
  runs=${!runs_var:-$RUNS}
  if [[ $SUMMARY_ONLY == 1 ]]; then
    PKG=$W/n$n/pkg RES=$W/n$n/run/runs.tsv
    [[ -s $RES ]] || { echo "no runs in $RES" >&2; exit 1; }
    summarize "$n"
    return 0
  fi
  prepare "$n"
  [[ $PUBLISH_ONLY == 0 ]] || return 0
  local V1=$CL/v1player K=$CL/player D=$CL/dest
  local KD=$K/data/packages/$PACKAGE.app
  local installed=0 rc
  if want update || want scan || want start; then
    log "$n files: v1 install of ours (not measured)"
    rm -rf "$V1"
    bash -c "$(cli "$V1" install 1)" > "$RUN/v1install.out" 2>&1
    rc=$?
    if (( rc == 124 )) && [[ $TIMEOUT != 0 ]]; then
      log "$n files: the v1 install of ours timed out: no update, scan or start of ours"
    elif (( rc != 0 )); then
      echo "the v1 install failed (see $RUN/v1install.out)" >&2; tail -5 "$RUN/v1install.out" >&2; exit 1
    else
      [[ -d $V1/data/packages/$PACKAGE.app ]] || { echo "no $V1/data/packages/$PACKAGE.app after the v1 install" >&2; exit 1; }
      installed=1
    fi
  fi
  echo "# $n files, load before measuring: $(cut -d' ' -f1-3 /proc/loadavg)" > "$RUN/load.txt"
  local scan="cd '$D' && find . -type f -print0 | xargs -0 -P2 -n 256 sha256sum > /dev/null"
  for round in $(seq 1 "$runs"); do
    if want fresh; then
      measure ours fresh "$round" "rm -rf '$K'" "$(cli "$K" install 2)" "$KD"; (( $? != 1 )) || exit 1
      measure casync64k fresh "$round" "rm -rf '$D'" "casync extract '$BASE/ca64k/v2.caidx' '$D'" "$D" || exit 1
      measure tar.zst fresh "$round" "rm -rf '$D' && mkdir -p '$D'" \
        "curl -sS --fail '$BASE/tar/v2.tar.zst' | zstd -d -q | tar -x -C '$D'" "$D" || exit 1
    fi
    # The scan and the starts need an updated install of ours, and casync's update for the peer's scan.
    rc=2
    if (( installed )) && { want update || want scan || want start; }; then
      measure ours update "$round" "rm -rf '$K' && cp -a '$V1' '$K'" "$(cli "$K" update 2)" "$KD"; rc=$?
      (( rc != 1 )) || exit 1
    fi
    if want update || want scan; then
      measure casync64k update "$round" "rm -rf '$D' && cp -a '$PKG/v1' '$D'" \
        "casync extract '$BASE/ca64k/v2.caidx' '$D'" "$D" || exit 1
    fi
    if want scan; then
      if (( rc == 0 )); then measure ours scan "$round" true "$(cli "$K" verify 2)"; (( $? != 1 )) || exit 1; fi
      measure sha256sum scan "$round" true "$scan" || exit 1
    fi
    if want start && (( rc == 0 )); then
      measure ours start1 "$round" true "$(cli "$K" status 2)"; (( $? != 1 )) || exit 1
      measure ours start2 "$round" true "$(cli "$K" status 2)"; (( $? != 1 )) || exit 1
      grep -q "$PACKAGE: UpToDate" "$RUN/ours.start2.$round.out" ||
        { echo "the install is not up to date after the update: $(cat "$RUN/ours.start2.$round.out")" >&2; exit 1; }
    fi
    echo "# load after round $round: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$RUN/load.txt"
  done
  stop_nginx
  rm -rf "$D" "$K" "$V1"
  summarize "$n"
}

# ---------------------------------------------------------------- summary
median() {
  sort -g | awk '{a[NR] = $1} END {if (NR % 2) {print a[(NR + 1) / 2]; exit}
    m = (a[NR / 2] + a[NR / 2 + 1]) / 2; if (m == int(m)) printf "%d\n", m; else printf "%.2f\n", m}'
}
ROWS=("ours fresh" "casync64k fresh" "tar.zst fresh" "ours update" "casync64k update"
      "ours scan" "sha256sum scan" "ours start1" "ours start2")
SUMMARY=$W/summary.tsv
summarize() { # N: appends the medians (rss: the maximum) of every row to SUMMARY
  local n=$1 ts tool scen col values=()
  for ts in "${ROWS[@]}"; do
    read -r tool scen <<< "$ts"
    values=()
    for col in 3 4 5 6; do
      values+=("$(awk -F'\t' -v t="$tool" -v s="$scen" -v c="$col" '$1 == t && $2 == s {print $c}' "$RES" | median)")
    done
    values+=("$(awk -F'\t' -v t="$tool" -v s="$scen" '$1 == t && $2 == s && $7 > m {m = $7} END {print m + 0}' "$RES")")
    values+=("$(awk -F'\t' -v t="$tool" -v s="$scen" '$1 == t && $2 == s' "$RES" | wc -l)")
    [[ ${values[5]} != 0 ]] || continue
    values+=("$(awk -F'\t' -v t="$tool" -v s="$scen" '$1 == t && $2 == s && $8 == 1' "$RES" | wc -l)")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$COMMIT" "$n" "$tool" "$scen" "${values[@]}" >> "$SUMMARY"
  done
}
get() { # N TOOL SCEN COLUMN(wall|cpu|bytes|requests|rss)
  local c; case $4 in wall) c=5 ;; cpu) c=6 ;; bytes) c=7 ;; requests) c=8 ;; rss) c=9 ;; esac
  awk -F'\t' -v k="$COMMIT" -v n="$1" -v t="$2" -v s="$3" -v c="$c" \
    '$1 == k && $2 == n && $3 == t && $4 == s {v = $c} END {print v}' "$SUMMARY"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b > 0) printf "%.2f", a / b; else printf "-"}'; }

# Rows of other commits and sizes stay, so that sizes measured in separate runs
# of one build can be compared.
HEADER=$'commit\tfiles\ttool\tscenario\twall_s\tcpu_s\tbytes\trequests\tpeak_rss_kb\truns\ttimed_out'
if [[ $PUBLISH_ONLY == 0 ]]; then
  { echo "$HEADER"
    awk -F'\t' -v c="$COMMIT" -v sizes=" ${SIZES[*]} " 'NR > 1 && !($1 == c && index(sizes, " " $2 " "))' \
      "$SUMMARY" 2>/dev/null; } > "$SUMMARY.new"
  mv "$SUMMARY.new" "$SUMMARY"
fi
for n in "${SIZES[@]}"; do run_size "$n"; done
[[ $PUBLISH_ONLY == 0 ]] || exit 0

{
  echo "# commit $COMMIT, $(nproc) cores"
  for n in "${SIZES[@]}"; do
    S=$W/n$n
    echo
    echo "## $n files: $(grep '^JSON' "$S/pkg/gen.txt" | cut -c6-)"
    cat "$S/run/load.txt"
    printf '%-10s %-8s %8s %8s %13s %9s %12s %5s %s\n' tool scenario wall_s cpu_s bytes requests peak_rss_kb runs note
    awk -F'\t' -v k="$COMMIT" -v n="$n" '$1 == k && $2 == n {
      printf "%-10s %-8s %8s %8s %13s %9s %12s %5s %s\n", $3, $4, $5, $6, $7, $8, $9, $10, ($11 > 0 ? $11 " timed out (lower bounds)" : "")}' "$SUMMARY"
    kf=$(get "$n" ours fresh wall); cf=$(get "$n" casync64k fresh wall); tf=$(get "$n" tar.zst fresh wall)
    echo "fresh ours / casync64k: time $(ratio "$kf" "$cf") (goal <= 0.5); ours / tar.zst: $(ratio "$kf" "$tf") (goal <= 2)"
    echo "scan ours / sha256sum -P2: time $(ratio "$(get "$n" ours scan wall)" "$(get "$n" sha256sum scan wall)") (goal <= 1)"
    echo "peak rss of ours: $(for s in fresh update scan start1 start2; do get "$n" ours "$s" rss; done | sort -g | tail -1) KB"
    m=$(stat -c %s "$S/www/k/v2.json")
    gz=$( (cat "$S/www/k/v2.json.gz" 2>/dev/null || gzip -6 -c "$S/www/k/v2.json") | wc -c)
    echo "manifest v2.json: $m bytes, $gz gzipped ($(test -f "$S/www/k/v2.json.gz" && echo served || echo 'gzip -6, not served'))"
    echo "start with unchanged manifests: start2 $(get "$n" ours start2 bytes) bytes in $(get "$n" ours start2 requests) requests" \
      "= $(ratio "$(get "$n" ours start2 bytes)" "$m") of the manifest (goal <= 0.01)"
    echo "publish (wall_s peak_rss_kb load): $(for f in "$S"/www/.pub.*_*; do printf '%s: %s; ' "${f##*/.pub.}" "$(cat "$f")"; done)"
    echo "served bytes: ours store $(du -sb "$S/www/k" | cut -f1), casync store $(du -sb "$S/www/ca64k" | cut -f1)," \
      "v2.tar.zst $(stat -c %s "$S/www/tar/v2.tar.zst")"
  done
  # The smallest and the largest size of this build, from this run or an earlier one.
  read -r small large < <(awk -F'\t' -v k="$COMMIT" '$1 == k {print $2}' "$SUMMARY" | sort -g | sed -n '1p;$p' | xargs)
  if [[ -n ${large:-} && $large != "$small" ]]; then
    echo
    echo "## $large / $small files, ours, commit $COMMIT (files x$(ratio "$large" "$small"); goal: at most 1.1 x that)"
    for s in fresh update scan start2; do
      echo "$s: time $(ratio "$(get "$large" ours $s wall)" "$(get "$small" ours $s wall)")," \
        "cpu $(ratio "$(get "$large" ours $s cpu)" "$(get "$small" ours $s cpu)")," \
        "peak rss $(ratio "$(get "$large" ours $s rss)" "$(get "$small" ours $s rss)")"
    done
  fi
} | tee "$W/summary.txt"
python3 - "$SUMMARY" "$W/summary.json" <<'PY'
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
for r in rows:
    for k in ("files", "bytes", "requests", "peak_rss_kb", "runs", "timed_out"):
        r[k] = int(float(r[k] or 0))
    for k in ("wall_s", "cpu_s"):
        r[k] = float(r[k] or 0)
json.dump(rows, open(sys.argv[2], "w"), indent=1)
PY
echo "summary: $W/summary.txt, $W/summary.tsv, $W/summary.json" >&2
