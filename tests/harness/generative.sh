#!/usr/bin/env bash
# Generative update harness: for each seed, a random package tree in version 1
# and a version 2 derived from it (files added, removed, edited in place, grown,
# shrunk, renamed, moved, a file becoming a folder and a folder becoming a file,
# empty files, deep and non-ASCII paths, executable bits changed, many small
# files, big files sharing content), both published with the packaging tool and
# served by nginx on 127.0.0.1. Through the headless command line, each of these
# must end with exactly version 2 (the same files, bytes and executable bits,
# nothing else beside the launcher's markers):
#   fresh        a fresh install of version 2;
#   update       an install of version 1, then the update to version 2;
#   self-update  the launcher's own update of a folder holding version 1;
# and, for every --kill-every'th seed, the update and the self-update killed
# with SIGKILL at a random moment (one self-update kill within its swap) and
# run again.
#
#   tests/harness/generative.sh --cli PATH --packager PATH [--seeds N] [--first S]
#       [--seed S] [--files N] [--kill on|off] [--kill-every K] [--without KINDS]
#       [--average BYTES] [--keep]
#
# Seeds run from --first (default 1); --seed S replays one seed with its kill
# rows. --files is the number of files of version 1 (default 40). --without
# exec-bit,type-change leaves those kinds of change out of version 2. Prints one
# line per seed, then each failure with its seed, row, what differs and the
# command that replays it; exits 0 when every row ended with version 2, 1
# otherwise, 77 when nginx is missing (CTest counts that as skipped).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

. "$HERE/harnesslib.sh"
CLI= PACKAGER= SEEDS=10 FIRST=1 ONE= FILES=40 KILL=on KILL_EVERY=4 WITHOUT= AVERAGE=65536 KEEP=0
harness_parse_options generative.sh --cli=CLI --packager=PACKAGER --seeds=SEEDS --first=FIRST --seed=ONE \
    --files=FILES --kill=KILL --kill-every=KILL_EVERY --without=WITHOUT --average=AVERAGE --keep=KEEP! -- "$@"
for number in "$SEEDS" "$FIRST" "$FILES" "$KILL_EVERY" "$AVERAGE" ${ONE:+"$ONE"}; do
    if ! [[ $number =~ ^[0-9]+$ ]] || [ "$KILL_EVERY" = 0 ]; then
        echo "generative.sh: --seeds, --first, --seed, --files, --kill-every and --average take whole numbers" >&2
        exit 2
    fi
done
if [ "$KILL" != on ] && [ "$KILL" != off ]; then
    echo "generative.sh: --kill takes on or off" >&2
    exit 2
fi
harness_require_tools generative.sh CLI PACKAGER
harness_require_nginx generative.sh
# For selfupdate_killer and the launcher's executable name.
. "$HERE/selfupdatescenario.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-generative.XXXXXX")
cleanup() {
    harness_stop_nginx
    if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

ARCHITECTURE=$(uname -m | sed 's/^i[3-6]86$/i386/')
MARKERS=(--allow partial-package.json --allow assets.json --allow default)
harness_settings "$WORK/launchersettings.ini" 2 10000 4 30000
harness_start_nginx "$WORK/nginx" "$WORK"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The replay of one seed, as printed with a failure.
replay() {
    echo "tests/harness/generative.sh --cli $CLI --packager $PACKAGER --seed $1 --files $FILES" \
        "--average $AVERAGE --kill $KILL${WITHOUT:+ --without $WITHOUT} --keep"
}

FAILURES=$WORK/failures
: >"$FAILURES"
# fail SEED ROW PROBLEM...: records a failure (the first line of PROBLEM names its class).
fail() {
    local seed=$1 row=$2
    shift 2
    SEED_FAILED=1
    {
        echo "seed $seed, $row: $1"
        shift
        for line in "$@"; do
            if [ -n "$line" ]; then echo "$line" | sed 's/^/    /'; fi
        done
    } | tee -a "$FAILURES"
}

# last_words FILE...: the last lines a failed run printed, on one line.
last_words() {
    cat "$@" | grep -v '^ *$' | tail -3 | tr '\n' ' ' | sed "s|$WORK/||g"
}

# cli ROOT COMMAND VERSION: one command-line run against this seed's server.
cli() {
    "$CLI" "$2" --root "$1" --settings "$WORK/launchersettings.ini" --config "$URL/config$3.json"
}

NOTES=$WORK/notes
: >"$NOTES"
# same_as_v2 SEED ROW FOLDER COMPARE_OPTION...: FOLDER holds exactly version 2.
# Empty folders left behind do not fail a row; they are counted as notes.
same_as_v2() {
    local seed=$1 row=$2 folder=$3
    shift 3
    if ! python3 "$HERE/generativetree.py" compare "$S/v2" "$folder" "$@" >"$S/diff"; then
        fail "$seed" "$row" "$(head -1 "$S/diff")" "$(sed -n '2,6p' "$S/diff")" \
            "kinds: $(sed 's/: .*//' "$S/diff" | sort | uniq -c | awk '{$1 = $1; print}' | paste -sd ';' |
                sed 's/;/; /g')"
        return 1
    fi
    sed "s/^note: /seed $seed, $row: /" "$S/diff" >>"$NOTES"
}

# same_package SEED ROW ROOT: ROOT's package folder holds exactly version 2.
same_package() {
    same_as_v2 "$1" "$2" "$3/packages/Harness.app" "${MARKERS[@]}" --same package.json="$S/www/pkg/v2.json"
}

# same_launcher SEED ROW: the launcher folder holds exactly version 2, its
# settings untouched, no staging, lock or backup left.
same_launcher() {
    same_as_v2 "$1" "$2" "$S/launcher" --same package.json="$S/www/pkg/v2.json" \
        --same launchersettings.ini="$WORK/launchersettings.ini"
}

# update_from_v1 SEED ROW: the update of a copy of the installed version 1 in
# $S/update; with KILL_DELAY set, the first run is killed after that many ms
# and the same command runs again.
update_from_v1() {
    local root=$S/update status=0 outcome
    rm -rf "$root"
    cp -a "$S/installed-v1" "$root"
    if [ -n "${KILL_DELAY:-}" ]; then
        outcome=$(selfupdate_killer time "$KILL_DELAY" "$root" "$S/killed.err" -- \
            "$CLI" update --root "$root" --settings "$WORK/launchersettings.ini" --config "$URL/config2.json")
        ROW="$2 ($outcome after $KILL_DELAY ms)"
    fi
    UPDATE_MS=$(now_ms)
    cli "$root" update 2 >"$S/out" 2>"$S/err" || status=$?
    UPDATE_MS=$(($(now_ms) - UPDATE_MS))
    if [ "$status" != 0 ] || ! grep -qx 'Harness: UpToDate' "$S/out"; then
        fail "$1" "${ROW:-$2}" "run ended with $status: $(last_words "$S/out" "$S/err")"
        return 1
    fi
    same_package "$1" "${ROW:-$2}" "$root"
}

# self_update SEED ROW [MODE DELAY]: the launcher folder $S/launcher set back to
# version 1 and updated; with MODE (time or swap) the first run is killed as
# selfupdate_killer does. Then the launcher's next starts, until one finds
# nothing to update.
self_update() {
    local folder=$S/launcher runs=0 status outcome
    rm -rf "$folder" "$S/sudata"
    cp -a "$S/v1" "$folder"
    cp "$S/www/pkg/v1.json" "$folder/package.json"
    cp "$WORK/launchersettings.ini" "$folder/"
    su_command "$folder"
    if [ $# -gt 2 ]; then
        outcome=$(selfupdate_killer "$3" "$4" "$folder" "$S/killed.err" -- "${SU_COMMAND[@]}")
        ROW="$2 ($outcome after $4 ms of the $3)"
    fi
    while :; do
        runs=$((runs + 1)) status=0
        "${SU_COMMAND[@]}" >"$S/out" 2>"$S/err" || status=$?
        if [ "$status" != 0 ]; then
            # A failed update must leave the folder as it was.
            local kept="the folder still holds version 1"
            if ! python3 "$HERE/generativetree.py" compare "$S/v1" "$folder" --same package.json="$S/www/pkg/v1.json" \
                --same launchersettings.ini="$WORK/launchersettings.ini" >"$S/diff"; then
                kept="and the folder is not version 1: $(head -3 "$S/diff" | paste -sd ';' | sed 's/;/; /g')"
            fi
            fail "$1" "${ROW:-$2}" "start $runs ended with $status: $(last_words "$S/out" "$S/err")" "$kept"
            return 1
        elif grep -qx 'Launcher: UpToDate' "$S/out"; then
            break
        elif ! grep -q '^Launcher: Updated' "$S/out" || [ "$runs" -ge 3 ]; then
            fail "$1" "${ROW:-$2}" "start $runs: $(last_words "$S/out")"
            return 1
        fi
    done
    same_launcher "$1" "${ROW:-$2}"
}

# draw N: sets DRAW to a number in [0, N) (not in a subshell, which would draw
# from another sequence than the seed's).
draw() { DRAW=$(((((RANDOM << 15) | RANDOM)) % $1)); }

# su_command FOLDER: sets SU_COMMAND to the launcher's start as the command line
# does it for a launcher folder, with a home and a data folder of this seed.
su_command() {
    SU_COMMAND=(env HOME="$S/home" "$CLI" self-update --launcher "$1/$SU_EXECUTABLE" --root "$S/sudata"
                --config "$URL/launcher.json")
}

# check_seed SEED WITH_KILLS: every row of one seed; sets SEED_FAILED.
check_seed() {
    local seed=$1 kills=$2 took output run_ms swap_us rows="fresh, update, self-update"
    S=$WORK/s$seed URL="http://127.0.0.1:$PORT/s$seed/www" SEED_FAILED=0 RANDOM=$seed
    rm -rf "$S"
    mkdir -p "$S/home"
    python3 "$HERE/generativetree.py" generate "$S" "$seed" "$FILES" "$WITHOUT"
    if ! harness_publish "$S" "$AVERAGE" "$SU_EXECUTABLE" 2>"$S/err"; then
        fail "$seed" publish "the packaging tool failed: $(last_words "$S/err")"
        return
    fi
    cat >"$S/www/launcher.json" <<JSON
{"launcher": {"name": "Launcher", "directoryname": "Launcher",
  "builds": [{"os": "linux", "architecture": "$ARCHITECTURE", "url": "pkg/v2.json"}]},
 "packages": []}
JSON
    local status=0
    mkdir -p "$S/fresh"
    cli "$S/fresh" install 2 >"$S/out" 2>"$S/err" || status=$?
    if [ "$status" != 0 ]; then
        fail "$seed" fresh "run ended with $status: $(last_words "$S/out" "$S/err")"
    else
        same_package "$seed" fresh "$S/fresh" || true
    fi

    mkdir -p "$S/installed-v1"
    status=0
    cli "$S/installed-v1" install 1 >"$S/out" 2>"$S/err" || status=$?
    if [ "$status" != 0 ]; then
        fail "$seed" "install of version 1" "run ended with $status: $(last_words "$S/out" "$S/err")"
    else
        ROW= KILL_DELAY=
        update_from_v1 "$seed" update || true
        if [ "$kills" = 1 ]; then
            took=$UPDATE_MS
            for _ in 1 2; do
                draw $((took + 1))
                ROW= KILL_DELAY=$DRAW
                update_from_v1 "$seed" "killed update" || true
            done
            KILL_DELAY=
            rows="$rows, 2 killed updates"
        fi
    fi

    ROW=
    self_update "$seed" self-update || true
    if [ "$kills" = 1 ]; then
        # The uninterrupted run's length bounds the moment of the first kill,
        # its swap's the second's.
        rm -rf "$S/launcher" "$S/sudata"
        cp -a "$S/v1" "$S/launcher"
        cp "$S/www/pkg/v1.json" "$S/launcher/package.json"
        cp "$WORK/launchersettings.ini" "$S/launcher/"
        su_command "$S/launcher"
        if output=$(selfupdate_killer measure 0 "$S/launcher" "$S/err" -- "${SU_COMMAND[@]}"); then
            read -r run_ms swap_us <<<"$output"
            draw $((run_ms + 1))
            ROW=
            self_update "$seed" "killed self-update" time "$DRAW" || true
            draw $((swap_us + 1))
            swap_us=$DRAW ROW=
            self_update "$seed" "killed self-update" swap "$((swap_us / 1000)).$(printf %03d $((swap_us % 1000)))" ||
                true
            rows="$rows, 2 killed self-updates"
        fi
    fi
    if [ "$SEED_FAILED" = 0 ]; then
        echo "seed $seed: version 2 after each of $rows ($(wc -l <"$S/changes.txt") changes)"
        [ "$KEEP" = 1 ] || rm -rf "$S"
    else
        echo "    replay: $(replay "$seed")" | tee -a "$FAILURES"
        echo "    changes from version 1 to 2: $S/changes.txt" | tee -a "$FAILURES"
    fi
}

FAILED_SEEDS=0
if [ -n "$ONE" ]; then
    SEED_LIST=$ONE
else
    SEED_LIST=$(seq "$FIRST" $((FIRST + SEEDS - 1)))
fi
COUNT=0
for seed in $SEED_LIST; do
    WITH_KILLS=0
    if [ "$KILL" = on ] && { [ -n "$ONE" ] || [ $(((seed - FIRST) % KILL_EVERY)) = 0 ]; }; then WITH_KILLS=1; fi
    check_seed "$seed" "$WITH_KILLS"
    COUNT=$((COUNT + 1))
    if [ "$SEED_FAILED" = 1 ]; then FAILED_SEEDS=$((FAILED_SEEDS + 1)); fi
done
echo "generative: $COUNT seeds, $((COUNT - FAILED_SEEDS)) ended with version 2 in every row, $FAILED_SEEDS failed"
if [ -s "$FAILURES" ]; then
    echo "failures by row and class:"
    grep '^seed ' "$FAILURES" | sed -E 's/^seed ([0-9]+), ([a-z -]+[a-z0-9])( \([^)]*\))?: /\2: /; s/: [^:]*$//;
        s/"(Failed to [a-z ]+ (file|folder)) [^"]*"/"\1 ..."/' | sort | uniq -c | sort -rn
fi
if [ -s "$NOTES" ]; then
    echo "notes (not failures) by row: $(sed -E 's/^seed [0-9]+, ([a-z -]+[a-z])( \([^)]*\))?: (.*): .*/\1: \3/' "$NOTES" |
        sort | uniq -c | awk '{$1 = $1; print}' | paste -sd ';' | sed 's/;/; /g')"
fi
[ "$FAILED_SEEDS" = 0 ]
