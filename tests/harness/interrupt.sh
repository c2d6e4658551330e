#!/usr/bin/env bash
# Interruption harness: kills the headless command line with SIGKILL at random
# moments of a fresh install, of an update and of the launcher's own update, runs
# it again and compares every installed file with the published version, byte
# for byte.
#
#   tests/harness/interrupt.sh --cli PATH --packager PATH [--kills N] [--size-mib S]
#                              [--average BYTES] [--rate-kib K] [--seed N]
#                              [--only install|update|selfupdate|move] [--keep]
#
# Publishes two versions of a generated package (S MiB, default 8) with the
# packaging tool, serves them with nginx on 127.0.0.1, and prints per scenario
# "N/N byte-identical". --rate-kib limits each download connection (KiB/s), so
# that a small package still takes long enough to be caught in every phase.
# The self-update scenario publishes two versions of a launcher folder (a few
# MiB: executable stand-in, libraries, plug-ins, translations, many small
# resources) and kills `self-update --launcher` at random moments of the whole
# run and, for every third kill, at a random moment of the swap itself; the
# launcher's next start must leave the folder whole (old or new version) and
# end at the new one, with nothing left over and nothing touched outside.
# The move scenario moves a whole installation to a library on another file
# system (a tmpfs) and kills the move at random moments: the next start must end
# with exactly one whole installation, in either library, that status finds.
# --only runs one scenario (two long runs can then share a machine's cores).
# Exits 0 only when every restart ended byte-identical,
# 1 otherwise, 77 when nginx is missing (CTest counts that as skipped).
set -euo pipefail

. "$(dirname "$0")/harnesslib.sh"
CLI= PACKAGER= KILLS=5 SIZE_MIB=8 AVERAGE= RATE_KIB=0 SEED=$$ ONLY= KEEP=0
harness_parse_options interrupt.sh --cli=CLI --packager=PACKAGER --kills=KILLS --size-mib=SIZE_MIB \
    --average=AVERAGE --rate-kib=RATE_KIB --seed=SEED --only=ONLY --keep=KEEP! -- "$@"
case "$ONLY" in
"" | install | update | selfupdate | move) ;;
*) echo "interrupt.sh: --only takes install, update, selfupdate or move" >&2; exit 2 ;;
esac
harness_require_tools interrupt.sh CLI PACKAGER
harness_require_nginx interrupt.sh
RANDOM=$SEED

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-interrupt.XXXXXX")
MOVE_UNMOUNT= MOVE_REMOVE=
cleanup() {
    harness_stop_nginx
    if [ -n "$MOVE_UNMOUNT" ]; then umount -l "$MOVE_UNMOUNT" 2>/dev/null || true; fi
    if [ -n "$MOVE_REMOVE" ]; then rm -rf "$MOVE_REMOVE"; fi
    if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

ARCHITECTURE=$(uname -m | sed 's/^i[3-6]86$/i386/')
mkdir -p "$WORK/www"
# --- Two versions of a package: v2 keeps one file, edits one in place and with
# bytes inserted, moves one, drops one, adds one, and changes the small files.
publish_package() {
echo "generating two versions of a ${SIZE_MIB} MiB package (seed $SEED)"
python3 - "$WORK" "$SIZE_MIB" "$SEED" <<'PY'
import os, random, sys
work, size, seed = sys.argv[1], int(sys.argv[2]) * 1024 * 1024, int(sys.argv[3])
rng = random.Random(seed)
BLOCK = 64 * 1024
def mixed(n):
    # Alternating noise and text-like blocks, so the chunks compress unevenly.
    out = bytearray()
    while len(out) < n:
        if rng.random() < 0.5:
            out += rng.randbytes(BLOCK)
        else:
            word = rng.randbytes(16).hex().encode()
            out += (word * (BLOCK // len(word) + 1))[:BLOCK]
    return bytes(out[:n])
def write(root, path, data, executable=False):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    if executable:
        os.chmod(full, 0o755)
v1, v2 = os.path.join(work, "v1"), os.path.join(work, "v2")
game = mixed(max(size // 100, 4096))
kept, edited, moved, dropped = (mixed(size * p // 100) for p in (35, 30, 20, 14))
write(v1, "bin/game", game, True)
write(v1, "data/kept.pak", kept)
write(v1, "data/edited.pak", edited)
write(v1, "data/old/moved.pak", moved)
write(v1, "data/dropped.pak", dropped)
write(v1, "config/empty.cfg", b"")
for i in range(8):
    write(v1, "config/small%d.txt" % i, ("setting %d = %d\n" % (i, i) * 50).encode())
e = bytearray(edited)
for _ in range(6):
    at = rng.randrange(len(e))
    e[at:at] = rng.randbytes(rng.randrange(1, 9000))        # bytes inserted: later chunks shift
    at = rng.randrange(len(e) - 5000)
    e[at:at + 5000] = rng.randbytes(5000)                    # bytes changed in place
write(v2, "bin/game", mixed(len(game)), True)
write(v2, "data/kept.pak", kept)
write(v2, "data/edited.pak", bytes(e))
write(v2, "data/new/moved.pak", moved)
write(v2, "data/added.pak", mixed(size * 10 // 100))
write(v2, "config/empty.cfg", b"")
for i in range(1, 9):
    write(v2, "config/small%d.txt" % i, ("setting %d = %d\n" % (i, i * (2 if i == 3 else 1)) * 50).encode())
PY

echo "publishing both versions"
PUBLISH_OPTIONS=(--executable bin/game --level 1 --quiet)
if [ -n "$AVERAGE" ]; then PUBLISH_OPTIONS+=(--average "$AVERAGE"); fi
"$PACKAGER" publish "$WORK/v1" "$WORK/www/pkg" --version 1 "${PUBLISH_OPTIONS[@]}" >/dev/null
cp "$WORK/www/pkg/package.json" "$WORK/www/pkg/v1.json"
"$PACKAGER" publish "$WORK/v2" "$WORK/www/pkg" --version 2 "${PUBLISH_OPTIONS[@]}" >/dev/null
}
if [ "$ONLY" != selfupdate ]; then publish_package; fi

# --- nginx on a free loopback port, in the foreground as our child.
harness_start_nginx "$WORK/nginx" "$WORK/www" $((RATE_KIB * 1024))
URL="http://127.0.0.1:$PORT"

for version in 1 2; do
    manifest=$([ $version = 1 ] && echo pkg/v1.json || echo pkg/package.json)
    cat >"$WORK/www/config$version.json" <<JSON
{"packages": [{"name": "Harness", "directoryname": "Harness", "installautomatically": true,
  "builds": [{"os": "linux", "architecture": "$ARCHITECTURE", "url": "$manifest"}]}]}
JSON
done
harness_settings "$WORK/settings/launchersettings.ini" 2 10000 4 30000

# cli ROOT COMMAND VERSION: runs one command line in the foreground.
cli() {
    "$CLI" "$2" --root "$1" --settings "$WORK/settings/launchersettings.ini" --config "$URL/config$3.json" \
        --progress-interval 20
}

# Every file of the published version, with the same bytes, and no other file
# beside the launcher's markers.
MARKERS='^(package\.json|partial-package\.json|assets\.json|default)$'
same_as() {
    local expected=$1 actual=$2 path
    if ! diff <(cd "$expected" && find . -type f | sort) \
              <(cd "$actual" && find . -type f | grep -Ev "^\./${MARKERS:1}" | sort) >"$WORK/files.diff"; then
        sed 's/^/    /' "$WORK/files.diff" | head -20
        return 1
    fi
    while IFS= read -r path; do
        if ! cmp -s "$expected/$path" "$actual/$path"; then
            echo "    bytes differ: $path"
            return 1
        fi
    done < <(cd "$expected" && find . -type f)
}

FAILED=0
# scenario NAME COMMAND VERSION TEMPLATE: TEMPLATE is the data folder each try
# starts from (empty for none).
scenario() {
    local name=$1 command=$2 version=$3 template=$4
    local root="$WORK/root" start took identical=0 interrupted=0 wrongSuccess=0 i delay pid waiter stage stages=""
    # Two uninterrupted runs: both must end byte-identical, and the faster one
    # bounds the moments of the kills, so that nearly all of them land mid-run.
    took=
    for i in 1 2; do
        rm -rf "$root"; mkdir -p "$root"; [ -n "$template" ] && cp -a "$template/." "$root/"
        start=$(now_ms)
        if ! cli "$root" "$command" "$version" >"$WORK/out" 2>"$WORK/err"; then
            echo "$name: the uninterrupted run failed"; cat "$WORK/out" "$WORK/err"; FAILED=1; return
        fi
        i=$(( $(now_ms) - start ))
        if [ -z "$took" ] || [ "$i" -lt "$took" ]; then took=$i; fi
        if ! same_as "$WORK/v$version" "$root/packages/Harness.app"; then
            echo "$name: the uninterrupted run is not byte-identical"; FAILED=1; return
        fi
    done
    echo "$name: an uninterrupted run takes ${took} ms; killing at random moments within it"
    for i in $(seq "$KILLS"); do
        rm -rf "$root"; mkdir -p "$root"; [ -n "$template" ] && cp -a "$template/." "$root/"
        delay=$(( ((RANDOM << 15) | RANDOM) % (took * 9 / 10 + 1) ))
        # Started from a subshell that reaps it, so that its death by signal is not
        # announced on our standard error.
        rm -f "$WORK/pid"
        ( "$CLI" "$command" --root "$root" --settings "$WORK/settings/launchersettings.ini" \
            --config "$URL/config$version.json" --progress-interval 20 >/dev/null 2>"$WORK/killed.err" &
          echo $! >"$WORK/pid"; wait ) 2>/dev/null &
        waiter=$!
        until [ -s "$WORK/pid" ]; do sleep 0.001; done
        pid=$(cat "$WORK/pid")
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        if kill -KILL "$pid" 2>/dev/null; then
            interrupted=$((interrupted + 1))
            stage=$(grep -Eo 'Harness: [a-z]+' "$WORK/killed.err" | tail -1 | cut -d' ' -f2 || true)
            stages="$stages ${stage:-before-start}"
        else
            stages="$stages finished"
        fi
        wait "$waiter" || true
        if cli "$root" "$command" "$version" >"$WORK/out" 2>"$WORK/err" && grep -qx 'Harness: UpToDate' "$WORK/out"; then
            if same_as "$WORK/v$version" "$root/packages/Harness.app"; then
                identical=$((identical + 1))
                echo "  kill $i/$KILLS after ${delay} ms ($(echo "$stages" | awk '{print $NF}')): byte-identical"
            else
                wrongSuccess=$((wrongSuccess + 1))
                echo "  kill $i after ${delay} ms: the restart reported success with wrong files"
            fi
        else
            echo "  kill $i after ${delay} ms: the restart failed: $(cat "$WORK/out" "$WORK/err" | tail -3 | tr '\n' ' ')"
        fi
    done
    echo "$name: $identical/$KILLS byte-identical ($interrupted killed mid-run; moments:$(echo "$stages" | tr ' ' '\n' | sed '/^$/d' | sort | uniq -c | awk '{printf " %s %s", $2, $1}'))"
    if [ "$wrongSuccess" -gt 0 ]; then
        echo "$name: $wrongSuccess restarts reported success with wrong bytes"
    fi
    if [ "$identical" -ne "$KILLS" ]; then FAILED=1; fi
}

if [ -z "$ONLY" ] || [ "$ONLY" = install ]; then
    scenario "fresh install" install 1 ""
fi
if [ -z "$ONLY" ] || [ "$ONLY" = update ]; then
    # The update starts from a whole installation of version 1.
    mkdir -p "$WORK/installed-v1"
    cli "$WORK/installed-v1" install 1 >/dev/null 2>"$WORK/err" || { cat "$WORK/err"; exit 1; }
    scenario "update" update 2 "$WORK/installed-v1"
fi
if [ -z "$ONLY" ] || [ "$ONLY" = selfupdate ]; then
    . "$(dirname "$0")/selfupdatescenario.sh"
    selfupdate_scenario
fi
if [ -z "$ONLY" ] || [ "$ONLY" = move ]; then
    . "$(dirname "$0")/movescenario.sh"
    move_scenario
fi
exit "$FAILED"
