#!/usr/bin/env bash
# Fault harness: installs a generated package with the headless command line from
# a loopback server that answers its chunks (or its manifest) with one kind of
# fault, and checks how each run ends.
#
#   tests/harness/faults.sh --cli PATH --packager PATH --faultserver PATH
#       [--size-mib S] [--average BYTES] [--retries R] [--timeout-ms T]
#       [--downloads N] [--only REGEX] [--keep]
#
# Every fault is tried twice: on every request ("always": the run must fail
# with exit code 1 and a reason, after as many attempts per file as the settings
# give), and on the first request of each file only ("once": the run must
# succeed, byte-identical, unless the fault is one a run does not retry). After each run, nothing may have been written
# outside the package folder beyond what a clean run writes (the launcher's own
# files in its data folder), no temporary file may be left behind, and a run
# against the healthy server must then end byte-identical.
#
# Prints one line per run with its time and the peak memory (RSS) of the
# command line; exits 0 when every run ended as expected, 1 otherwise.
# Defaults (2 MiB, 64 KiB chunks, 2 retries, 1 s time-outs, 16 downloads) keep
# the whole table within a few minutes; --timeout-ms 10000 --downloads 10
# --retries 5 are the launcher's shipped settings.
set -euo pipefail

. "$(dirname "$0")/harnesslib.sh"
CLI= PACKAGER= FAULTSERVER= SIZE_MIB=2 AVERAGE=65536 RETRIES=2 TIMEOUT_MS=1000 DOWNLOADS=16 ONLY= KEEP=0
harness_parse_options faults.sh --cli=CLI --packager=PACKAGER --faultserver=FAULTSERVER --size-mib=SIZE_MIB \
    --average=AVERAGE --retries=RETRIES --timeout-ms=TIMEOUT_MS --downloads=DOWNLOADS --only=ONLY --keep=KEEP! \
    -- "$@"
harness_require_tools faults.sh CLI PACKAGER FAULTSERVER

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-faults.XXXXXX")
cleanup() {
    harness_stop_server
    if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

harness_generate "$WORK" "$SIZE_MIB"
rm -rf "$WORK/v2"
harness_publish "$WORK" "$AVERAGE"
harness_settings "$WORK/settings/launchersettings.ini" "$RETRIES" "$TIMEOUT_MS" "$DOWNLOADS"

# The command line runs in a sandbox: its data folder, and a home, a current
# folder and a temporary folder of its own, so that any write outside the
# package folder shows.
SANDBOX=$WORK/sandbox
ROOT=$SANDBOX/root
PACKAGE=$ROOT/packages/Harness.app
fresh_sandbox() {
    rm -rf "$SANDBOX"
    mkdir -p "$ROOT" "$SANDBOX/home" "$SANDBOX/cwd" "$SANDBOX/tmp"
}
# Every path in the sandbox outside the package folder.
outside_package() {
    (cd "$SANDBOX" && find . -mindepth 1 | grep -v '^\./root/packages/Harness\.app/' | sort)
}

# run_cli PORT LIMIT_SECONDS: one install; leaves "seconds peak-KiB" in $WORK/measure.
run_cli() {
    (cd "$SANDBOX/cwd" && HOME="$SANDBOX/home" XDG_CONFIG_HOME="$SANDBOX/home/.config" \
        XDG_DATA_HOME="$SANDBOX/home/.local/share" XDG_CACHE_HOME="$SANDBOX/home/.cache" TMPDIR="$SANDBOX/tmp" \
        python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
try:
    code = subprocess.call(sys.argv[3:], timeout=float(sys.argv[2]))
except subprocess.TimeoutExpired:
    code = 124
with open(sys.argv[1], "w") as out:
    out.write("%.2f %d\n" % (time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(code)' "$WORK/measure" "$2" "$CLI" install --root "$ROOT" --settings "$WORK/settings/launchersettings.ini" \
        --config "http://127.0.0.1:$1/config1.json" --progress-interval 1000 >"$WORK/out" 2>"$WORK/err")
}

# --- A clean run: what it writes outside the package folder is the launcher's
# own (its saved configuration, the folder lock); nothing else may appear later.
fresh_sandbox
harness_start_server none chunks 0
if ! run_cli "$PORT" 120 || ! harness_identical "$WORK/v1" "$PACKAGE"; then
    echo "faults.sh: the run against the healthy server failed:"; cat "$WORK/out" "$WORK/err"; exit 1
fi
harness_stop_server
outside_package >"$WORK/allowed"
read -r CLEAN_SECONDS CLEAN_KIB <"$WORK/measure"
CHUNKS=$(find "$WORK/www/pkg/chunks" -type f | wc -l)
echo "package: $(du -sk "$WORK/v1" | cut -f1) KiB in $CHUNKS chunks; retries=$RETRIES, time-outs ${TIMEOUT_MS} ms," \
     "$DOWNLOADS downloads at once"
printf '%-17s %-8s %-6s %-8s %-5s %-9s %8s %9s  %s\n' fault target mode outcome exit attempts seconds "peak MiB" \
    "status line"
printf '%-17s %-8s %-6s %-8s %-5s %-9s %8s %9s  %s\n' none - - ok 0 - "$CLEAN_SECONDS" "$((CLEAN_KIB / 1024))" \
    "$(tail -1 "$WORK/out")"

# fault, target, tries of one file when it always fails ("pool": one and the
# retries of the settings; "closed": each of those may reach the server up to
# three times, as Qt sends a request again, twice at most, when its connection
# broke before Qt had read the answer's first line (a reset also drops what
# the client had not read yet);
# "refetch": the four fetches of a chunk whose bytes were wrong; "refetch+":
# at least those, more when the bytes left behind on a connection break the
# next reply on it; "one": no second try; "some": any number past the
# retries, as each try follows its redirects), and how a run that meets the
# fault once ends ("ok" or "fail": a manifest that does not parse is not
# fetched again within the run).
TABLE="
corrupt          chunks   refetch ok
cut-short        chunks   closed  ok
reset            chunks   closed  ok
503              chunks   pool    ok
404              chunks   pool    ok
slow-headers     chunks   pool    ok
drip             chunks   pool    ok
endless          chunks   pool    ok
long-length      chunks   pool    ok
short-length     chunks   refetch+ ok
redirect-loop    chunks   some    ok
container-size   chunks   refetch ok
container-stream chunks   refetch ok
corrupt          manifest one     fail
cut-short        manifest closed  ok
503              manifest pool    ok
slow-headers     manifest pool    ok
endless          manifest pool    ok
redirect-loop    manifest some    ok
"
FAILED=0
while read -r fault target attempts once; do
    [ -n "$fault" ] || continue
    if [ -n "$ONLY" ] && ! [[ "$fault $target" =~ $ONLY ]]; then continue; fi
    for mode in always once; do
        fresh_sandbox
        harness_start_server "$fault" "$target" "$([ $mode = always ] && echo 0 || echo 1)"
        code=0
        run_cli "$PORT" 600 || code=$?
        sleep 0.1 # the server's counts catch up
        most=$(awk '$1 == "most" {print $2}' "$WORK/counts" 2>/dev/null || echo 0)
        harness_stop_server
        read -r seconds kib <"$WORK/measure"
        status=$(grep -E '^Harness: ' "$WORK/out" | tail -1 || true)
        [ -n "$status" ] || status=$(tail -1 "$WORK/err")
        problems=()
        if [ "$code" = 124 ]; then
            problems+=("did not end within 600 s")
        elif [ $mode = once ] && [ "$once" = ok ]; then
            if [ "$code" != 0 ] || [ "$status" != "Harness: UpToDate" ]; then problems+=("did not recover"); fi
            if ! harness_identical "$WORK/v1" "$PACKAGE"; then problems+=("not byte-identical"); fi
        else
            if [ "$code" != 1 ]; then problems+=("exit code $code, not 1"); fi
            # A clear failure: the package's status with the reason, or the
            # command line's own error line.
            if ! grep -qE '^Harness: [A-Za-z]+ \(.+\)$' "$WORK/out" && ! grep -q '^korvane-launcher-cli: ' "$WORK/err"
            then
                problems+=("no reason given")
            fi
            # The tries of one file the run may make, from fewest to most_allowed
            # (no upper bound when empty).
            fewest=0 most_allowed=
            case $mode/$attempts in
            always/pool) fewest=$((RETRIES + 1)) most_allowed=$((RETRIES + 1)) ;;
            always/closed) fewest=$((RETRIES + 1)) most_allowed=$((3 * (RETRIES + 1))) ;;
            always/refetch) fewest=4 most_allowed=4 ;;
            always/refetch+) fewest=4 ;;
            always/some) fewest=$((RETRIES + 1)) ;;
            */one) fewest=1 most_allowed=1 ;;
            esac
            if [ "$most" -lt "$fewest" ] || { [ -n "$most_allowed" ] && [ "$most" -gt "$most_allowed" ]; }; then
                if [ -z "$most_allowed" ]; then allowed="$fewest or more"
                elif [ "$most_allowed" = "$fewest" ]; then allowed=$fewest
                else allowed="$fewest to $most_allowed"
                fi
                problems+=("$most tries of one file, not $allowed")
            fi
        fi
        if [ -n "$(find "$SANDBOX/tmp" -mindepth 1)" ]; then problems+=("left temporary files behind"); fi
        if [ -d "$PACKAGE" ]; then
            while IFS= read -r stray; do
                problems+=("wrote $stray")
            done < <(cd "$PACKAGE" && find . -type f | grep -Ev "$HARNESS_MARKERS" \
                        | grep -vxF -f <(cd "$WORK/v1" && find . -type f) || true)
        fi
        while IFS= read -r stray; do
            problems+=("wrote ${stray#./} outside the package folder")
        done < <(outside_package | grep -vxF -f "$WORK/allowed" || true)
        if [ "$code" != 0 ]; then
            # The failed run's leftovers must not stand in the way of the next run.
            harness_start_server none chunks 0
            if ! run_cli "$PORT" 120 || ! harness_identical "$WORK/v1" "$PACKAGE"; then
                problems+=("the next healthy run did not end byte-identical")
            fi
            harness_stop_server
        fi
        outcome=$([ "$code" = 0 ] && echo success || echo failure)
        printf '%-17s %-8s %-6s %-8s %-5s %-9s %8s %9s  %s\n' "$fault" "$target" "$mode" "$outcome" "$code" "$most" \
            "$seconds" "$((kib / 1024))" "$status"
        if [ ${#problems[@]} -gt 0 ]; then
            FAILED=1
            printf '    unexpected: %s\n' "${problems[@]}"
        fi
    done
done <<<"$TABLE"
exit "$FAILED"
